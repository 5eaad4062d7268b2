// A note's summary: what the summarizer is asked, how a result is stored with its history
// ("Original" seeded, ten kept, restores nested), and a summarizer that fails.

#include "Base/Icons.h"
#include "Notes/NoteSummaries.h"

#include "NotesTestDoubles.h"
#include "NotesTestWorld.h"

#include <gtest/gtest.h>

namespace {
TranscriptionSummary summary(const QString& overview)
{
    TranscriptionSummary s;
    s.overview = overview;
    s.generatedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    s.modelUsed = "m";
    return s;
}

QStringList labels(const Meeting& note)
{
    QStringList out;
    for (const SummaryVersion& v : note.summaryVersions())
        out << v.sourceLabel + "=" + v.payload.overview;
    return out;
}

MeetingSummary result(const QString& overview)
{
    MeetingSummary s;
    s.overview = overview;
    s.keyPoints = {"k"};
    s.actionItems = {MeetingSummary::ActionItem{QUuid::createUuid(), std::nullopt, "do it", false},
                     MeetingSummary::ActionItem{QUuid::createUuid(), QString("Ana"), "check", true}};
    s.generatedAt = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    s.modelUsed = "tiny";
    return s;
}
}

TEST(NoteSummaries, VersionsKeepTheOriginalTenAtMostAndNestRestores)
{
    Meeting note = NotesTestWorld::note("n");
    // The first summary of a note without one leaves one version.
    NoteSummaries::apply(note, summary("s1"), "Default");
    EXPECT_EQ(labels(note), (QStringList{"Default=s1"}));
    EXPECT_EQ(note.summary()->overview, "s1");

    // A note that holds a summary but no history: the summary in place is kept as "Original".
    Meeting older = NotesTestWorld::note("o");
    older.setSummary(summary("before"));
    NoteSummaries::apply(older, summary("after"), "Default");
    EXPECT_EQ(labels(older), (QStringList{"Default=after", "Original=before"}));

    // Eleven more: never more than ten, newest first.
    for (int i = 2; i <= 12; ++i)
        NoteSummaries::apply(note, summary(QString("s%1").arg(i)), i % 2 ? "Custom lens" : "Default");
    QStringList kept = labels(note);
    ASSERT_EQ(kept.size(), 10);
    EXPECT_EQ(kept.first(), "Default=s12");
    EXPECT_EQ(kept.last(), "Custom lens=s3");

    // Restoring puts the version on top again under "Restored: ", nested for a restored one.
    const SummaryVersion fifth = note.summaryVersions()[7]; // Custom lens=s5
    NoteSummaries::restore(note, fifth);
    EXPECT_EQ(labels(note).first(), "Restored: Custom lens=s5");
    EXPECT_EQ(note.summary()->overview, "s5");
    EXPECT_EQ(note.summary()->generatedAt, fifth.payload.generatedAt) << "a restore keeps the version's own time";
    NoteSummaries::restore(note, note.summaryVersions().first());
    EXPECT_EQ(labels(note).first(), "Restored: Restored: Custom lens=s5");
    EXPECT_EQ(labels(note).size(), 10);
}

TEST(NoteSummaries, PresetsAndThePromptShapeTheRequestRegenerateDoesNot)
{
    EXPECT_EQ(NoteSummaries::allOptions().size(), 5);
    QStringList titles;
    for (SummaryPromptOption o : NoteSummaries::allOptions())
        titles << NoteSummaries::title(o);
    EXPECT_EQ(titles, (QStringList{"Summary", "Action Plan", "Study Notes", "Email Draft", "Diary Entry"}));
    EXPECT_EQ(NoteSummaries::optionFromTitle("Action Plan"), SummaryPromptOption::actionPlan);
    EXPECT_EQ(NoteSummaries::optionFromTitle("action plan"), std::nullopt);

    NotesTestWorld world;
    Meeting n = NotesTestWorld::note("Lecture");
    n.transcriptText = "We talked about budgets.";
    n.duration = 42;
    const qint64 id = world.add(n);
    FakeSummarizer fake;
    NoteSummaryGenerator generator(*world.store, fake.function());

    const struct {
        std::optional<SummaryPromptOption> option;
        std::optional<QString> prompt;
        std::optional<QString> asked;
        const char* label;
    } rows[] = {
        {std::nullopt, std::nullopt, std::nullopt, "Default"},
        {SummaryPromptOption::emailDraft, std::nullopt, NoteSummaries::instruction(SummaryPromptOption::emailDraft), "Custom lens"},
        {std::nullopt, QString("Only the numbers"), QString("Only the numbers"), "Custom lens"},
        {std::nullopt, QString("   "), QString("   "), "Custom lens"},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        generator.generate(id, row.option, row.prompt);
        ASSERT_TRUE(generator.isGenerating(id));
        generator.generate(id, row.option, row.prompt); // one at a time
        ASSERT_EQ(fake.calls.size(), round + 1);
        const auto& call = fake.calls.last();
        EXPECT_EQ(call.instructions, row.asked);
        ASSERT_EQ(call.transcript.segments.size(), 1);
        EXPECT_EQ(call.transcript.segments[0].text, "We talked about budgets.");
        EXPECT_EQ(call.transcript.segments[0].endTime, 42);
        EXPECT_EQ(call.transcript.speakers[0].displayName, "Speaker");
        EXPECT_EQ(call.transcript.durationSeconds, 42);
        call.done(result(QString("r%1").arg(round)));
        EXPECT_FALSE(generator.isGenerating(id));
        const Meeting stored = world.read(id);
        EXPECT_EQ(stored.summaryVersions().first().sourceLabel, row.label);
        ASSERT_TRUE(stored.summary());
        EXPECT_EQ(stored.summary()->overview, QString("r%1").arg(round));
        ++round;
    }
    const TranscriptionSummary stored = *world.read(id).summary();
    ASSERT_EQ(stored.actionItems.size(), 2);
    EXPECT_EQ(stored.actionItems[0].assignee, "") << "an absent assignee is stored empty";
    EXPECT_EQ(stored.actionItems[1].assignee, "Ana");
    EXPECT_NE(stored.actionItems[0].id, stored.actionItems[1].id);
    EXPECT_GT(stored.generatedAt, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)) << "stamped when stored, not by the model";

    // A failure leaves the summary and its versions as they were, and says why.
    const QByteArray before = *world.read(id).summaryVersionsData;
    generator.generate(id, std::nullopt, std::nullopt);
    fake.calls.last().done(std::unexpected(QString("No language model is selected")));
    EXPECT_FALSE(generator.isGenerating(id));
    EXPECT_EQ(*world.read(id).summaryVersionsData, before);
    EXPECT_EQ(generator.lastFailure(id), std::optional<QString>("No language model is selected"));

    // An empty transcript starts nothing.
    world.store->update(id, [](Meeting& m) { m.transcriptText.clear(); });
    const int calls = int(fake.calls.size());
    generator.generate(id, std::nullopt, std::nullopt);
    EXPECT_EQ(fake.calls.size(), calls);
    EXPECT_FALSE(generator.isGenerating(id));
}

TEST(NoteSummaries, TheCustomChipShowsThirtyCharactersAndDots)
{
    EXPECT_EQ(NoteSummaries::customChipTitle("ten chars!"), "Custom: ten chars!...");
    EXPECT_EQ(NoteSummaries::customChipTitle(QString(45, 'x')), "Custom: " + QString(30, 'x') + "...");
    EXPECT_EQ(NoteSummaries::customChipTitle(QString::fromUtf8("é") + QString(40, 'y')), QString::fromUtf8("Custom: é") + QString(29, 'y') + "...");
}

// Every preset chip shows its symbol wherever the Notes screens are built: the symbols are among
// the app's own icons, not in the resources of some other screen that may not be there.
TEST(NoteSummaries, EveryPresetHasItsIcon)
{
    for (SummaryPromptOption option : NoteSummaries::allOptions()) {
        const QString symbol = NoteSummaries::icon(option);
        EXPECT_TRUE(Icons::has(symbol)) << NoteSummaries::title(option).toStdString() << ": " << symbol.toStdString();
        EXPECT_FALSE(Icons::symbol(symbol, Qt::red).isNull()) << NoteSummaries::title(option).toStdString();
    }
    EXPECT_TRUE(Icons::has(QStringLiteral("text.badge.star"))); // the custom prompt's chip
}
