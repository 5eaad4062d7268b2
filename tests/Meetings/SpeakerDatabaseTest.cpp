// Known voices: the match rule (strictly above the threshold, first of equals, only 256-value
// vectors), updates of the matched entry with time-weighted unit embeddings, unique ids for new
// voices, and the file (compact, reference-date seconds, set aside when unreadable).

#include "Meetings/SpeakerDatabase.h"
#include "Platform/Clock.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QVector<float> axis(int i, float length = 1.0f)
{
    QVector<float> v(SpeakerDatabase::kEmbeddingSize, 0.0f);
    v[i] = length;
    return v;
}

/// cos(angle) * e0 + sin(angle) * e1.
QVector<float> atAngle(double radians, float length = 1.0f)
{
    QVector<float> v(SpeakerDatabase::kEmbeddingSize, 0.0f);
    v[0] = float(std::cos(radians)) * length;
    v[1] = float(std::sin(radians)) * length;
    return v;
}

float length(const QVector<float>& v)
{
    float s = 0;
    for (float f : v)
        s += f * f;
    return std::sqrt(s);
}

class SpeakerDatabaseTest : public ::testing::Test {
protected:
    QString folder() const { return TestSupport::homeFolder() + QStringLiteral("/Halcyra"); }
    QString file() const { return folder() + QStringLiteral("/speaker_database.json"); }
    std::unique_ptr<SpeakerDatabase> open() { return std::make_unique<SpeakerDatabase>(folder(), &m_clock); }
    FakeClock m_clock{QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)};
};

}

TEST_F(SpeakerDatabaseTest, BestMatchTable)
{
    auto db = open();
    db->updateSpeakers({{QStringLiteral("a"), QString(), axis(0), 10},
                        {QStringLiteral("b"), QString(), axis(1), 10},
                        {QStringLiteral("c"), QString(), axis(2), 10}});
    ASSERT_EQ(db->knownSpeakers().size(), 3);

    const QVector<float> between = atAngle(M_PI / 4); // equally close to a and b
    const float similarity = SpeakerDatabase::cosineSimilarity(between, axis(0));
    struct Case {
        const char* name;
        QVector<float> embedding;
        float threshold;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"equal to the threshold is no match", between, similarity, std::nullopt},
        {"one step below the threshold matches", between, std::nextafter(similarity, 0.0f), QStringLiteral("a")},
        {"ties go to the earlier entry", between, 0.5f, QStringLiteral("a")},
        {"the closest wins", atAngle(1.2), 0.1f, QStringLiteral("b")},
        {"length does not matter", axis(2, 7.0f), 0.7f, QStringLiteral("c")},
        {"255 values never match", QVector<float>(255, 1.0f), 0.0f, std::nullopt},
        {"257 values never match", QVector<float>(257, 1.0f), 0.0f, std::nullopt},
        {"zero vector has similarity 0", QVector<float>(256, 0.0f), -0.5f, QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        const auto match = db->findBestMatch(c.embedding, c.threshold);
        EXPECT_EQ(match ? std::optional<QString>(match->id) : std::nullopt, c.expected) << c.name;
    }
}

TEST_F(SpeakerDatabaseTest, StoredVectorsOfTheWrongLengthAreNeverMatched)
{
    QDir().mkpath(folder());
    QJsonArray short_;
    for (int i = 0; i < 255; ++i)
        short_.append(1.0);
    const QJsonObject stored{{"id", "odd"}, {"displayName", "Odd"}, {"embedding", short_}, {"totalDuration", 5},
                             {"meetingCount", 1}, {"lastSeenAt", 0}, {"createdAt", 0}};
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonArray{stored}).toJson());
    f.close();
    auto db = open();
    ASSERT_EQ(db->knownSpeakers().size(), 1);
    EXPECT_FALSE(db->findBestMatch(QVector<float>(256, 1.0f), -1.0f));
}

TEST_F(SpeakerDatabaseTest, NewVoicesAreNumberedAndKeepUniqueIds)
{
    auto db = open();
    db->updateSpeakers({{QStringLiteral("speaker_0"), QString(), axis(0), 30},
                        {QStringLiteral("speaker_1"), QStringLiteral("Ben"), axis(1), 20},
                        {QStringLiteral("speaker_2"), QString(), axis(0, 3.0f), 5}}); // same voice as the first
    ASSERT_EQ(db->knownSpeakers().size(), 2);
    EXPECT_EQ(db->knownSpeakers()[0].displayName, QStringLiteral("Speaker 1"));
    EXPECT_EQ(db->knownSpeakers()[1].displayName, QStringLiteral("Ben"));
    EXPECT_EQ(db->knownSpeakers()[0].meetingCount, 2);

    // The next recording counts its live ids from 0 again: a different person as "speaker_0".
    db->updateSpeakers({{QStringLiteral("speaker_0"), QString(), axis(5), 10}});
    ASSERT_EQ(db->knownSpeakers().size(), 3);
    EXPECT_EQ(db->knownSpeakers()[2].displayName, QStringLiteral("Speaker 3"));
    EXPECT_NE(db->knownSpeakers()[2].id, QStringLiteral("speaker_0"));
    EXPECT_EQ(db->knownSpeakers()[0].embedding, axis(0)) << "the first stored voice keeps its embedding";
}

TEST_F(SpeakerDatabaseTest, AMatchUpdatesThatEntryEvenWhenAnotherSharesItsId)
{
    QDir().mkpath(folder());
    const auto entry = [](const QVector<float>& e) {
        QJsonArray values;
        for (float f : e)
            values.append(double(f));
        return QJsonObject{{"id", "speaker_0"}, {"displayName", "X"}, {"embedding", values}, {"totalDuration", 10},
                           {"meetingCount", 1}, {"lastSeenAt", 0}, {"createdAt", 0}};
    };
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonArray{entry(axis(0)), entry(axis(1))}).toJson());
    f.close();
    auto db = open();
    db->updateSpeakers({{QStringLiteral("speaker_9"), QString(), axis(1), 10}});
    EXPECT_EQ(db->knownSpeakers()[0].meetingCount, 1);
    EXPECT_EQ(db->knownSpeakers()[0].embedding, axis(0));
    EXPECT_EQ(db->knownSpeakers()[1].meetingCount, 2);
}

TEST_F(SpeakerDatabaseTest, TimeWeightedAverageOfUnitEmbeddings)
{
    struct Case {
        const char* name;
        float storedTime;
        float incomingTime;
        float incomingLength;
        double expectedAngle; // of the result, stored at 0 and incoming at 0.6 rad
    };
    const double incomingAngle = 0.6;
    const auto weighted = [&](double D, double d) {
        const double x = D / (d + D) + d / (d + D) * std::cos(incomingAngle);
        const double y = d / (d + D) * std::sin(incomingAngle);
        return std::atan2(y, x);
    };
    const std::vector<Case> cases = {
        {"30 s stored, 10 s incoming weigh 0.75 and 0.25", 30, 10, 1.0f, weighted(30, 10)},
        {"an unnormalised incoming vector weighs the same", 30, 10, 25.0f, weighted(30, 10)},
        {"no time at all keeps the embedding", 0, 0, 1.0f, 0.0},
    };
    for (const Case& c : cases) {
        QFile::remove(file());
        auto db = open();
        db->updateSpeakers({{QStringLiteral("s"), QString(), axis(0), c.storedTime}});
        m_clock.advanceSeconds(60);
        db->updateSpeakers({{QStringLiteral("t"), QString(), atAngle(incomingAngle, c.incomingLength), c.incomingTime}});
        ASSERT_EQ(db->knownSpeakers().size(), 1) << c.name;
        const auto& s = db->knownSpeakers()[0];
        EXPECT_NEAR(std::atan2(s.embedding[1], s.embedding[0]), c.expectedAngle, 1e-5) << c.name;
        EXPECT_NEAR(length(s.embedding), 1.0f, 1e-5) << c.name;
        EXPECT_EQ(s.meetingCount, 2) << c.name;
        EXPECT_EQ(s.totalDuration, c.storedTime + c.incomingTime) << c.name;
        EXPECT_EQ(s.lastSeenAt, m_clock.now()) << c.name;
        EXPECT_EQ(s.id, QStringLiteral("s")) << c.name;
    }
}

TEST_F(SpeakerDatabaseTest, FileIsCompactWithReferenceDatesAndLoadsBack)
{
    {
        auto db = open();
        db->updateSpeakers({{QStringLiteral("speaker_0"), QStringLiteral("Ann"), axis(3), 12.5f}});
        db->updateSpeakers({{QStringLiteral("x"), QString(), QVector<float>(255, 1.0f), 1}}); // skipped, file still written
    }
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonObject o = QJsonDocument::fromJson(bytes).array().at(0).toObject();
    EXPECT_EQ(o.value(QStringLiteral("createdAt")).toDouble(), 788918400.0); // 2026-01-01 in seconds since 2001
    EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    auto reopened = open();
    ASSERT_EQ(reopened->knownSpeakers().size(), 1);
    EXPECT_EQ(reopened->knownSpeakers()[0].displayName, QStringLiteral("Ann"));
    EXPECT_EQ(reopened->knownSpeakers()[0].embedding, axis(3));
    EXPECT_EQ(reopened->knownSpeakers()[0].totalDuration, 12.5f);
    EXPECT_EQ(reopened->knownSpeakersForStreaming().at(0).id, QStringLiteral("speaker_0"));
}

TEST_F(SpeakerDatabaseTest, UnreadableFileIsSetAsideBeforeTheNextSave)
{
    const QJsonObject missingCount{{"id", "a"}, {"displayName", "A"}, {"embedding", QJsonArray{}}, {"totalDuration", 1},
                                   {"lastSeenAt", 0}, {"createdAt", 0}};
    for (const QByteArray& content : {QByteArray("[{"), QJsonDocument(QJsonArray{missingCount}).toJson()}) {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        auto db = open();
        EXPECT_TRUE(db->knownSpeakers().isEmpty());
        ASSERT_TRUE(db->keptAsidePath());
        db->updateSpeakers({{QStringLiteral("n"), QString(), axis(0), 1}});
        QFile aside(*db->keptAsidePath());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), content);
        EXPECT_EQ(open()->knownSpeakers().size(), 1);
    }
}
