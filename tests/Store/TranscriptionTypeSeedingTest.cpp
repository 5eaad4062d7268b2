#include "Store/ModelContainer.h"
#include "Store/TranscriptionType.h"
#include "Platform/Database.h"
#include "Platform/SettingsStore.h"

#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {
struct Seeding : testing::Test {
    SettingsStore settings{QString()};
    std::unique_ptr<ModelContainer> container =
        std::move(*ModelContainer::build({TestSupport::homeFolder() + "/s/default.store", &settings, [] { return qint64(1); }}));
    RecordStore& ctx = container->mainContext();

    std::vector<TranscriptionType> stored(bool builtInOnly = false)
    {
        FetchDescriptor d;
        if (builtInOnly)
            d.predicate = Predicate::equals("isBuiltIn", true);
        d.sortBy = {{"sortOrder", true}};
        return ctx.fetch<TranscriptionType>(d).value();
    }
    TranscriptionType storedBuiltIn(const QString& name, qint64 sortOrder, const QString& icon = "custom.icon")
    {
        TranscriptionType t = TranscriptionType::make(name, icon, "my prompt", false, true, sortOrder);
        EXPECT_TRUE(ctx.insert(t));
        return t;
    }
};
}

TEST(BuiltInTypes, AreTheFiveListedTypesWithTheirOwnIds)
{
    const auto& types = TranscriptionType::builtInTypes();
    ASSERT_EQ(types.size(), 5);
    const QStringList names{"General", "Note", "Meeting", "Lecture", "Interview"};
    const QStringList icons{"waveform", "note.text", "person.2.wave.2", "graduationcap", "mic.badge.plus"};
    const QList<bool> diarization{true, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(types[i].name, names[i]);
        EXPECT_EQ(types[i].icon, icons[i]);
        EXPECT_EQ(types[i].defaultDiarization, diarization[i]);
        EXPECT_EQ(types[i].sortOrder, i - 1);
        EXPECT_TRUE(types[i].isBuiltIn);
    }
    // Each has a UUID of its own (made when the list is first built, so it differs per launch:
    // what stays is what the store keeps, below).
    QSet<QString> ids;
    for (const auto& t : types) {
        EXPECT_FALSE(QUuid::fromString(t.id).isNull()) << t.id.toStdString();
        ids.insert(t.id);
    }
    EXPECT_EQ(ids.size(), 5);
    EXPECT_EQ(types[4].defaultSummaryPrompt,
              QString("Extract Q&A pairs, key insights from the interviewee, and follow-up questions from this interview."));
}

TEST_F(Seeding, EmptyStoreGetsFiveTypesOnceAndSeedingAgainChangesNothing)
{
    EXPECT_TRUE(TranscriptionType::needsSeeding(ctx));
    TranscriptionType::seedBuiltInTypes(ctx);
    auto first = stored();
    ASSERT_EQ(first.size(), 5u);
    QList<qint64> orders;
    for (const auto& t : first)
        orders << t.sortOrder;
    EXPECT_EQ(orders, (QList<qint64>{-1, 0, 1, 2, 3}));
    EXPECT_FALSE(TranscriptionType::needsSeeding(ctx));

    TranscriptionType::seedBuiltInTypes(ctx);
    auto second = stored();
    ASSERT_EQ(second.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(second[i].recordValues(), first[i].recordValues());

    // The store keeps the ids of the first seeding: a later launch (the store opened again from
    // its file) reads them back and seeding there changes no record.
    QSet<QString> firstIds;
    for (const auto& t : first)
        firstIds.insert(t.id);
    EXPECT_EQ(firstIds.size(), 5);
    container.reset();
    auto reopened = ModelContainer::build({TestSupport::homeFolder() + "/s/default.store", &settings, [] { return qint64(2); }});
    ASSERT_TRUE(reopened.has_value());
    RecordStore& again = (*reopened)->mainContext();
    EXPECT_FALSE(TranscriptionType::needsSeeding(again));
    TranscriptionType::seedBuiltInTypes(again);
    FetchDescriptor byOrder;
    byOrder.sortBy = {{"sortOrder", true}};
    const auto kept = again.fetch<TranscriptionType>(byOrder).value();
    ASSERT_EQ(kept.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(kept[i].id, first[i].id);
        EXPECT_EQ(kept[i].persistentId, first[i].persistentId);
        EXPECT_EQ(kept[i].name, first[i].name);
    }
}

TEST_F(Seeding, RepairsSortOrderOnlyAndKeepsWhatTheUserStored)
{
    for (const auto& b : TranscriptionType::builtInTypes())
        if (b.name != "Meeting")
            storedBuiltIn(b.name, b.sortOrder, b.icon);
    storedBuiltIn("Meeting", 7, "my.meeting.icon");
    EXPECT_FALSE(TranscriptionType::needsSeeding(ctx));
    TranscriptionType::seedBuiltInTypes(ctx);
    auto meeting = ctx.fetch<TranscriptionType>({Predicate::equals("name", "Meeting")}).value();
    ASSERT_EQ(meeting.size(), 1u);
    EXPECT_EQ(meeting[0].sortOrder, 1);
    EXPECT_EQ(meeting[0].icon, QString("my.meeting.icon"));
    EXPECT_EQ(meeting[0].defaultSummaryPrompt, QString("my prompt"));
    EXPECT_EQ(stored().size(), 5u);
}

TEST_F(Seeding, DuplicateBuiltInsStayAndOnlyTheLaterOneIsUpdated)
{
    auto earlier = storedBuiltIn("General", 40);
    auto later = storedBuiltIn("General", 50);
    TranscriptionType::seedBuiltInTypes(ctx);
    auto generals = ctx.fetch<TranscriptionType>({Predicate::equals("name", "General")}).value();
    ASSERT_EQ(generals.size(), 2u);
    EXPECT_EQ(generals[0].persistentId, earlier.persistentId);
    EXPECT_EQ(generals[0].sortOrder, 40);
    EXPECT_EQ(generals[1].sortOrder, -1);
    EXPECT_EQ(stored().size(), 6u); // the four others were inserted
}

TEST_F(Seeding, ATypeOfABuiltInNameThatIsNotBuiltInDoesNotCount)
{
    for (const auto& b : TranscriptionType::builtInTypes())
        if (b.name != "Lecture")
            storedBuiltIn(b.name, b.sortOrder);
    TranscriptionType mine = TranscriptionType::make("Lecture", "book", "", false, false, 2);
    ASSERT_TRUE(ctx.insert(mine));
    EXPECT_TRUE(TranscriptionType::needsSeeding(ctx));
    TranscriptionType::seedBuiltInTypes(ctx);
    auto lectures = ctx.fetch<TranscriptionType>({Predicate::equals("name", "Lecture")}).value();
    ASSERT_EQ(lectures.size(), 2u);
    EXPECT_FALSE(lectures[0].isBuiltIn);
    EXPECT_TRUE(lectures[1].isBuiltIn);
}

TEST_F(Seeding, AFailedFetchCountsAsNothingStored)
{
    TranscriptionType::seedBuiltInTypes(ctx);
    ASSERT_TRUE(container->database().execute("DROP TABLE \"TranscriptionType\""));
    EXPECT_TRUE(TranscriptionType::needsSeeding(ctx));
    TranscriptionType::seedBuiltInTypes(ctx); // inserts fail too; ignored, no crash
}
