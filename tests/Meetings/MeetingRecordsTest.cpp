// Meeting records and diarization results: JSON round trips from golden strings, strict
// decoding, the text renderings and the summary history.

#include "Meetings/DiarizedTranscript.h"
#include "Meetings/MeetingRecording.h"
#include "Meetings/SrtTimestamp.h"

#include <QJsonDocument>
#include <QLocale>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace {

QJsonValue parse(const char* json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A stored meeting with every field, as the store writes it (keys sorted, compact here).
const char* kFullMeeting = R"({"audioURL":"file:///home/u/Meetings/meeting_2026-03-02_14-05-09.m4a","createdAt":"2026-03-02T14:05:09Z","duration":1534.5,"id":"0F8A4C5E-1B2D-4E3F-9A8B-7C6D5E4F3A2B","meetingApp":"Zoom","notes":"bring slides","processingProgress":1,"processingState":"completed","processingStatus":"Done","projectId":"11111111-2222-3333-4444-555555555555","streamingSpeakerSegments":[{"confidence":0.9,"endTime":4.25,"id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","speakerId":"speaker_0","startTime":0.5}],"summary":{"actionItems":[{"assignee":"Ben","id":"12345678-1234-1234-1234-123456789ABC","isCompleted":false,"task":"Send notes"}],"decisions":["Ship it"],"generatedAt":"2026-03-02T15:00:00Z","keyPoints":["Budget","Dates"],"modelUsed":"Qwen 3 4B","overview":"We met."},"summaryVersions":[{"createdAt":"2026-03-02T15:00:00Z","id":"99999999-8888-7777-6666-555555555555","payload":{"actionItems":[],"decisions":[],"generatedAt":"2026-03-02T15:00:00Z","keyPoints":[],"modelUsed":"m","overview":"o"},"sourceLabel":"Default"}],"tags":["team","q3"],"title":"Team sync","transcript":{"audioSourcePath":"/home/u/a.m4a","createdAt":"2026-03-02T14:30:00Z","durationSeconds":1534.5,"id":"DDDDDDDD-0000-1111-2222-333333333333","segments":[{"confidence":0.8,"endTime":2,"id":"CCCCCCCC-0000-1111-2222-333333333333","speaker":{"color":"#3B82F6","displayName":"Anna","id":"speaker_0"},"startTime":0.5,"text":"Hello"}],"speakers":[{"color":"#3B82F6","displayName":"Anna","id":"speaker_0"}]},"transcriptEditedSinceLastSummary":true})";

}

TEST(MeetingRecords, FullMeetingRoundTripsToTheSameJson)
{
    const auto decoded = MeetingRecording::fromJson(parse(kFullMeeting));
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    const MeetingRecording& m = *decoded;
    EXPECT_EQ(m.title, QStringLiteral("Team sync"));
    EXPECT_EQ(m.processingState, MeetingRecording::ProcessingState::completed);
    EXPECT_EQ(m.createdAt, QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9), Qt::UTC));
    ASSERT_TRUE(m.audioURL);
    EXPECT_EQ(m.audioURL->toLocalFile(), QStringLiteral("/home/u/Meetings/meeting_2026-03-02_14-05-09.m4a"));
    ASSERT_TRUE(m.transcript);
    EXPECT_EQ(m.transcript->segments.at(0).speaker.displayName, QStringLiteral("Anna"));
    ASSERT_TRUE(m.summary);
    EXPECT_EQ(m.summary->actionItems.at(0).assignee, std::optional<QString>(QStringLiteral("Ben")));
    EXPECT_EQ(m.streamingSpeakerSegments->at(0).endTime, 4.25);
    EXPECT_EQ(compact(m.toJson()), QByteArray(kFullMeeting));
}

TEST(MeetingRecords, MinimalMeetingLeavesOptionalKeysOutAndNullReadsAsAbsent)
{
    const char* minimal = R"({"createdAt":"2026-03-02T14:05:09Z","duration":0,"id":"0F8A4C5E-1B2D-4E3F-9A8B-7C6D5E4F3A2B","notes":"","processingProgress":0,"processingState":"recording","processingStatus":"","tags":[],"title":"T","transcriptEditedSinceLastSummary":false})";
    const auto m = MeetingRecording::fromJson(parse(minimal));
    ASSERT_TRUE(m) << m.error().toStdString();
    EXPECT_EQ(compact(m->toJson()), QByteArray(minimal));

    QJsonObject withNulls = parse(minimal).toObject();
    withNulls.insert(QStringLiteral("summary"), QJsonValue::Null);
    withNulls.insert(QStringLiteral("audioURL"), QJsonValue::Null);
    const auto n = MeetingRecording::fromJson(withNulls);
    ASSERT_TRUE(n);
    EXPECT_FALSE(n->summary);
    EXPECT_FALSE(n->audioURL);
}

TEST(MeetingRecords, StrictDecodingRejectsBrokenRecords)
{
    const QJsonObject good = parse(kFullMeeting).toObject();
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
    };
    const std::vector<Case> cases = {
        {"missing tags", [](QJsonObject& o) { o.remove(QStringLiteral("tags")); }},
        {"missing edited flag", [](QJsonObject& o) { o.remove(QStringLiteral("transcriptEditedSinceLastSummary")); }},
        {"unknown state", [](QJsonObject& o) { o.insert(QStringLiteral("processingState"), QStringLiteral("Completed")); }},
        {"duration as text", [](QJsonObject& o) { o.insert(QStringLiteral("duration"), QStringLiteral("12")); }},
        {"malformed id", [](QJsonObject& o) { o.insert(QStringLiteral("id"), QStringLiteral("not-a-uuid")); }},
        {"fractional-second date", [](QJsonObject& o) { o.insert(QStringLiteral("createdAt"), QStringLiteral("2026-03-02T14:05:09.250Z")); }},
        {"tag that is a number", [](QJsonObject& o) { o.insert(QStringLiteral("tags"), QJsonArray{1}); }},
        {"transcript without duration", [](QJsonObject& o) {
             QJsonObject t = o.value(QStringLiteral("transcript")).toObject();
             t.remove(QStringLiteral("durationSeconds"));
             o.insert(QStringLiteral("transcript"), t);
         }},
        {"segment speaker without colour", [](QJsonObject& o) {
             QJsonObject t = o.value(QStringLiteral("transcript")).toObject();
             QJsonArray segments = t.value(QStringLiteral("segments")).toArray();
             QJsonObject s = segments[0].toObject();
             QJsonObject sp = s.value(QStringLiteral("speaker")).toObject();
             sp.remove(QStringLiteral("color"));
             s.insert(QStringLiteral("speaker"), sp);
             segments[0] = s;
             t.insert(QStringLiteral("segments"), segments);
             o.insert(QStringLiteral("transcript"), t);
         }},
        {"action item without isCompleted", [](QJsonObject& o) {
             QJsonObject s = o.value(QStringLiteral("summary")).toObject();
             QJsonArray items = s.value(QStringLiteral("actionItems")).toArray();
             QJsonObject item = items[0].toObject();
             item.remove(QStringLiteral("isCompleted"));
             items[0] = item;
             s.insert(QStringLiteral("actionItems"), items);
             o.insert(QStringLiteral("summary"), s);
         }},
    };
    for (const Case& c : cases) {
        QJsonObject broken = good;
        c.change(broken);
        EXPECT_FALSE(MeetingRecording::fromJson(broken)) << c.name;
    }
    ASSERT_TRUE(MeetingRecording::fromJson(good));
}

TEST(MeetingRecords, TranscriptWithoutSourcePathKeepsItOut)
{
    const char* json = R"({"createdAt":"2026-01-01T00:00:00Z","durationSeconds":3,"id":"DDDDDDDD-0000-1111-2222-333333333333","segments":[],"speakers":[]})";
    const auto t = DiarizedTranscript::fromJson(parse(json));
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->audioSourcePath);
    EXPECT_EQ(compact(t->toJson()), QByteArray(json));
}

TEST(MeetingRecords, EqualityAndHashFollowTheIdAlone)
{
    MeetingRecording a;
    a.title = QStringLiteral("one");
    MeetingRecording b = a;
    b.title = QStringLiteral("two");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, MeetingRecording());
}

TEST(MeetingRecords, DurationTexts)
{
    struct Case {
        double seconds;
        const char* clock;
        const char* compact;
    };
    for (const Case& c : {Case{0, "0:00", "0 sec"}, Case{23, "0:23", "23 sec"}, Case{59.9, "0:59", "59 sec"},
                          Case{60, "1:00", "1 min"}, Case{2700, "45:00", "45 min"},
                          Case{3599, "59:59", "59 min"}, Case{3600, "1:00:00", "1h"}, Case{3660, "1:01:00", "1h 1m"},
                          Case{3725, "1:02:05", "1h 2m"}, Case{7200, "2:00:00", "2h"}, Case{7500, "2:05:00", "2h 5m"}}) {
        MeetingRecording m;
        m.duration = c.seconds;
        EXPECT_EQ(m.formattedDuration(), QString::fromLatin1(c.clock)) << c.seconds;
        EXPECT_EQ(m.shortDuration(), QString::fromLatin1(c.compact)) << c.seconds;
    }
}

TEST(MeetingRecords, SummaryHistoryKeepsTheOriginalAndAtMostTenEntries)
{
    MeetingSummary first;
    first.overview = QStringLiteral("first");
    MeetingRecording withSummary;
    withSummary.summary = first;
    MeetingSummary next;
    next.overview = QStringLiteral("next");
    withSummary.addSummaryVersion(next, QStringLiteral("Regenerated"));
    ASSERT_EQ(withSummary.summaryVersions->size(), 2);
    EXPECT_EQ(withSummary.summaryVersions->at(0).sourceLabel, QStringLiteral("Regenerated"));
    EXPECT_EQ(withSummary.summaryVersions->at(1).sourceLabel, QStringLiteral("Original"));
    EXPECT_EQ(withSummary.summaryVersions->at(1).payload, first);
    EXPECT_EQ(withSummary.summary, next);

    MeetingRecording fresh;
    fresh.addSummaryVersion(first, QStringLiteral("Default"));
    EXPECT_EQ(fresh.summaryVersions->size(), 1);
    for (int i = 0; i < 10; ++i) {
        MeetingSummary s;
        s.overview = QString::number(i);
        fresh.addSummaryVersion(s, QStringLiteral("Regenerated"));
    }
    ASSERT_EQ(fresh.summaryVersions->size(), 10);
    EXPECT_EQ(fresh.summaryVersions->front().payload.overview, QStringLiteral("9"));
    EXPECT_EQ(fresh.summaryVersions->back().payload.overview, QStringLiteral("0")) << "the oldest (Default) entry is dropped";
    fresh.transcriptEditedSinceLastSummary = true;
    EXPECT_TRUE(fresh.isSummaryOutdated());
    MeetingRecording noSummary;
    noSummary.transcriptEditedSinceLastSummary = true;
    EXPECT_FALSE(noSummary.isSummaryOutdated());
}

class LocalTimeInUtc : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        if (m_tz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_tz);
        tzset();
        QLocale::setDefault(QLocale::system());
    }
    QByteArray m_tz;
};

TEST_F(LocalTimeInUtc, SummaryMarkdown)
{
    MeetingSummary s;
    s.generatedAt = QDateTime(QDate(2026, 1, 5), QTime(15, 4), Qt::UTC);
    s.overview = QStringLiteral("We met.");
    EXPECT_EQ(s.markdown(), QStringLiteral("# Meeting Summary\n\nGenerated: Jan 5, 2026 at 3:04 PM\n\n## Overview\n\nWe met.\n\n"));

    s.keyPoints = {QStringLiteral("Budget")};
    s.decisions = {QStringLiteral("Ship")};
    MeetingSummary::ActionItem open;
    open.task = QStringLiteral("Write");
    MeetingSummary::ActionItem done;
    done.task = QStringLiteral("Call");
    done.assignee = QStringLiteral("Ben");
    done.isCompleted = true;
    s.actionItems = {open, done};
    EXPECT_EQ(s.markdown(), QStringLiteral("# Meeting Summary\n\nGenerated: Jan 5, 2026 at 3:04 PM\n\n## Overview\n\nWe met.\n\n"
                                           "## Key Points\n\n- Budget\n\n## Decisions\n\n- Ship\n\n"
                                           "## Action Items\n\n- [ ] Write\n- [x] **Ben**: Call\n"));
    EXPECT_EQ(MeetingRecording::defaultTitle(QDateTime(QDate(2026, 1, 5), QTime(15, 4), Qt::UTC)),
              QStringLiteral("Meeting - Jan 5, 2026 at 3:04 PM"));
}

TEST(MeetingRecords, ModelAnswerBecomesASummary)
{
    const auto empty = LLMSummaryResponse::fromJson(parse("{}"));
    ASSERT_TRUE(empty);
    const QDateTime now(QDate(2026, 2, 2), QTime(9, 0), Qt::UTC);
    const MeetingSummary bare = empty->toMeetingSummary(QStringLiteral("Model X"), now);
    EXPECT_TRUE(bare.overview.isEmpty());
    EXPECT_TRUE(bare.keyPoints.isEmpty() && bare.decisions.isEmpty() && bare.actionItems.isEmpty());
    EXPECT_EQ(bare.generatedAt, now);
    EXPECT_EQ(bare.modelUsed, QStringLiteral("Model X"));

    const auto items = LLMSummaryResponse::fromJson(parse(
        R"({"overview":"o","actionItems":[{"assignee":"Ann"},{"task":""},{"assignee":null,"task":"Do it"},{"task":"  "}]})"));
    ASSERT_TRUE(items);
    const MeetingSummary s = items->toMeetingSummary(QStringLiteral("m"));
    ASSERT_EQ(s.actionItems.size(), 2);
    EXPECT_EQ(s.actionItems[0].task, QStringLiteral("Do it"));
    EXPECT_FALSE(s.actionItems[0].assignee);
    EXPECT_EQ(s.actionItems[1].task, QStringLiteral("  "));

    for (const char* bad : {R"({"actionItems":[{"assignee":3,"task":"x"}]})", R"({"keyPoints":"one"})",
                            R"({"actionItems":["x"]})", R"({"overview":5})"})
        EXPECT_FALSE(LLMSummaryResponse::fromJson(parse(bad))) << bad;
}

TEST(DiarizationResults, SpeakerDefaultNamesAndColours)
{
    struct Case {
        const char* id;
        std::optional<QString> name;
        int index;
        const char* expectedName;
        const char* expectedColor;
    };
    const std::vector<Case> cases = {
        {"speaker_0", std::nullopt, 5, "Speaker 1", "#EC4899"},
        {"SPEAKER_2", std::nullopt, 0, "Speaker 3", "#3B82F6"},
        {"S1", std::nullopt, 9, "Speaker 10", "#10B981"},
        {"speaker", std::nullopt, 2, "Speaker 3", "#F59E0B"},
        {"speaker_x1", std::nullopt, 3, "Speaker 4", "#EF4444"},
        {"speaker_99999999999999999999", std::nullopt, 0, "Speaker 1", "#3B82F6"},
        {"speaker_0", QStringLiteral("Anna"), 7, "Anna", "#F97316"},
    };
    for (const Case& c : cases) {
        const Speaker s(QString::fromLatin1(c.id), c.name, c.index);
        EXPECT_EQ(s.displayName, QString::fromLatin1(c.expectedName)) << c.id;
        EXPECT_EQ(s.color, QString::fromLatin1(c.expectedColor)) << c.id;
    }
}

namespace {
DiarizedTranscript transcriptOf(const std::vector<std::tuple<Speaker, const char*, double, double>>& parts)
{
    DiarizedTranscript t;
    for (const auto& [speaker, text, start, end] : parts) {
        DiarizedSegment s;
        s.speaker = speaker;
        s.text = QString::fromUtf8(text);
        s.startTime = start;
        s.endTime = end;
        t.segments.append(s);
        if (!t.speakers.contains(speaker))
            t.speakers.append(speaker);
    }
    return t;
}
}

TEST(DiarizationResults, Renderings)
{
    const Speaker anna(QStringLiteral("A"), QStringLiteral("Anna"), 0);
    const Speaker ben(QStringLiteral("B"), QStringLiteral("Ben"), 1);
    const DiarizedTranscript t = transcriptOf({{anna, "Hello", 0.5, 2.0}, {anna, "there", 2.0, 3.0}, {ben, "Yes", 3661.25, 3662.0},
                                               {anna, "Bye", 3662.0, 3663.0}});
    EXPECT_EQ(t.speakerLabeledText(), QStringLiteral("[Anna]\nHello there \n\n[Ben]\nYes \n\n[Anna]\nBye"));
    EXPECT_EQ(t.plainText(), QStringLiteral("Hello there Yes Bye"));
    EXPECT_EQ(t.srtText(), QStringLiteral("1\n00:00:00,500 --> 00:00:02,000\n[Anna] Hello\n\n"
                                          "2\n00:00:02,000 --> 00:00:03,000\n[Anna] there\n\n"
                                          "3\n01:01:01,250 --> 01:01:02,000\n[Ben] Yes\n\n"
                                          "4\n01:01:02,000 --> 01:01:03,000\n[Anna] Bye\n\n"));
    EXPECT_TRUE(DiarizedTranscript().srtText().isEmpty());
    EXPECT_TRUE(DiarizedTranscript().speakerLabeledText().isEmpty());

    // Same display name, different ids: still two headers.
    const Speaker twin(QStringLiteral("C"), QStringLiteral("Anna"), 2);
    EXPECT_EQ(transcriptOf({{anna, "a", 0, 1}, {twin, "b", 1, 2}}).speakerLabeledText(), QStringLiteral("[Anna]\na \n\n[Anna]\nb"));
}

TEST(DiarizationResults, TimeFormats)
{
    EXPECT_EQ(DiarizedSegment::formatTime(65.5), QStringLiteral("01:05,500"));
    EXPECT_EQ(DiarizedSegment::formatTime(3600), QStringLiteral("01:00:00,000"));
    // Rounded to whole milliseconds before the cut: binary fractions just below do not lose one.
    EXPECT_EQ(DiarizedSegment::formatTime(2.3), QStringLiteral("00:02,300"));
    EXPECT_EQ(DiarizedSegment::formatTime(90000), QStringLiteral("25:00:00,000")) << "hours are not wrapped";
    EXPECT_EQ(srtTimestamp(3661.25), QStringLiteral("01:01:01,250"));
    for (const auto& [seconds, text] : std::vector<std::pair<double, const char*>>{
             {2.57, "00:00:02,570"}, {2.675, "00:00:02,675"}, {1.001, "00:00:01,001"}, {59.9996, "00:01:00,000"},
             {0.0004, "00:00:00,000"}, {360000, "100:00:00,000"}})
        EXPECT_EQ(srtTimestamp(seconds), QString::fromLatin1(text)) << seconds;
    EXPECT_EQ(srtTimestamp(-4), QStringLiteral("00:00:00,000"));
    EXPECT_EQ(srtTimestamp(std::nan("")), QStringLiteral("00:00:00,000"));
}

TEST(DiarizationResults, RenameSpeakerChangesEveryCopyOfThatId)
{
    const Speaker anna(QStringLiteral("A"), QStringLiteral("Anna"), 0);
    const Speaker ben(QStringLiteral("B"), QStringLiteral("Ben"), 1);
    DiarizedTranscript t = transcriptOf({{anna, "x", 0, 1}, {ben, "y", 1, 2}, {anna, "z", 2, 3}});
    const DiarizedTranscript before = t;
    t.renameSpeaker(QStringLiteral("A"), QStringLiteral("Ada"));
    EXPECT_EQ(t.speakers[0].displayName, QStringLiteral("Ada"));
    EXPECT_EQ(t.segments[0].speaker.displayName, QStringLiteral("Ada"));
    EXPECT_EQ(t.segments[2].speaker.displayName, QStringLiteral("Ada"));
    EXPECT_EQ(t.segments[2].speaker.color, anna.color);
    EXPECT_EQ(t.segments[1].speaker, ben);
    EXPECT_EQ(t.segments[0].id, before.segments[0].id);

    DiarizedTranscript orphan = before;
    orphan.speakers.removeFirst();
    orphan.renameSpeaker(QStringLiteral("A"), QStringLiteral("Ada"));
    EXPECT_EQ(orphan.segments[0].speaker.displayName, QStringLiteral("Ada"));
    EXPECT_EQ(orphan.speakers, QList<Speaker>{ben});

    DiarizedTranscript untouched = before;
    untouched.renameSpeaker(QStringLiteral("nobody"), QStringLiteral("X"));
    EXPECT_EQ(untouched, before);
}
