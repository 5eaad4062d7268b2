// Per-speaker transcription and turns: two flite voices taking turns, each speaker segment's
// stretch recognized on its own by the system recognizer (pocketsphinx), short and failed
// stretches left out, speakers by midpoint or one default speaker, clean-up, and the joining
// of one speaker's segments into turns.

#include "DiarizationTestModels.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Meetings/MeetingTranscription.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace MeetingTranscription;

namespace {
SpeakerSegment seg(const QString& id, double start, double end, double confidence = 1.0)
{
    SpeakerSegment s;
    s.speakerId = id;
    s.startTime = start;
    s.endTime = end;
    s.confidence = confidence;
    return s;
}

DiarizedSegment said(const QString& id, const QString& text, double start, double end, double confidence = 1.0)
{
    DiarizedSegment d;
    d.speaker = Speaker(id, std::nullopt, id.right(1).toInt());
    d.text = text;
    d.startTime = start;
    d.endTime = end;
    d.confidence = confidence;
    return d;
}

std::optional<DiarizedTranscript> transcribe(const QString& path, const QList<SpeakerSegment>& segments, const Recognize& recognize,
                                            QStringList* messages = nullptr)
{
    std::optional<DiarizedTranscript> out;
    transcribeSpeakerSegments(path, segments, recognize, [&](const QString& m, double) { if (messages) *messages << m; },
                              [&](std::expected<DiarizedTranscript, QString> t) {
                                  EXPECT_TRUE(t) << t.error().toStdString();
                                  out = t.value_or(DiarizedTranscript{});
                              });
    TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(120));
    return out;
}
}

TEST(MeetingTranscriptionTest, EachSpeakersStretchIsRecognizedOnItsOwn)
{
    ASSERT_TRUE(SystemSpeechRecognizer::shared().isAvailable());
    std::vector<double> borders;
    const QString path = DiarizationTestModels::twoVoiceSpeech(
        {"the weather is nice today", "i will bring the report tomorrow", "thank you very much"}, &borders);
    ASSERT_FALSE(path.isEmpty());

    // kal16, slt, kal16, and a stretch of 0.5 s that is skipped.
    const QList<SpeakerSegment> segments = {seg("speaker_0", 0, borders[0]), seg("speaker_1", borders[0], borders[1]),
                                            seg("speaker_0", borders[1], borders[2]), seg("speaker_2", borders[2], borders[2] + 0.5)};
    QStringList messages;
    const auto t = transcribe(path, segments, [](std::vector<float> samples, std::function<void(std::expected<QString, QString>)> done) {
        SystemSpeechRecognizer::shared().transcribeSamples(std::move(samples), 16000, [done](std::expected<QString, SystemSpeechRecognizer::Error> r) {
            if (r)
                done(*r);
            else
                done(std::unexpected(SystemSpeechRecognizer::description(r.error())));
        });
    }, &messages);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->segments.size(), 3);
    EXPECT_EQ(t->segments[0].speaker.id, "speaker_0");
    EXPECT_EQ(t->segments[1].speaker.id, "speaker_1");
    EXPECT_EQ(t->segments[2].speaker.id, "speaker_0");
    EXPECT_TRUE(t->segments[0].text.toLower().contains("weather")) << t->segments[0].text.toStdString();
    EXPECT_TRUE(t->segments[2].text.toLower().contains("thank")) << t->segments[2].text.toStdString();
    EXPECT_EQ(t->segments[1].startTime, borders[0]);
    ASSERT_EQ(t->speakers.size(), 3); // a speaker whose stretches were all skipped is still listed
    EXPECT_EQ(t->durationSeconds, borders[2] + 0.5);
    EXPECT_EQ(t->audioSourcePath, path);
    EXPECT_EQ(messages.first(), "Transcribing speaker speaker_0...");
    EXPECT_EQ(messages.last(), "Speaker transcription complete");

    // One speaker's two turns stay apart around the other's; a failed stretch is left out.
    const auto failing = transcribe(path, segments, [n = 0](std::vector<float>, std::function<void(std::expected<QString, QString>)> done) mutable {
        if (n++ == 1)
            done(std::unexpected(QStringLiteral("no model")));
        else
            done(QStringLiteral("  words \n"));
    });
    ASSERT_TRUE(failing);
    ASSERT_EQ(failing->segments.size(), 2);
    EXPECT_EQ(failing->segments[0].text, "words");
    EXPECT_EQ(mergeIntoTurns(*failing, 2.0).segments.size(), 2);
}

TEST(MeetingTranscriptionTest, TurnsJoinOneSpeakersCloseSegments)
{
    DiarizedTranscript t;
    t.segments = {said("speaker_0", "a", 0, 1, 1.0), said("speaker_0", "b", 2.9, 4, 0.5), said("speaker_0", "c", 3.5, 5, 0.0),
                  said("speaker_1", "d", 5, 6), said("speaker_0", "e", 6.5, 7), said("speaker_0", "f", 9.0, 10)};
    const auto turns = mergeIntoTurns(t, 2.0);
    ASSERT_EQ(turns.segments.size(), 4);
    EXPECT_EQ(turns.segments[0].text, "a b c"); // 1.9 s apart, then overlapping
    EXPECT_EQ(turns.segments[0].id, t.segments[0].id);
    EXPECT_DOUBLE_EQ(turns.segments[0].confidence, 0.375);
    EXPECT_EQ(turns.segments[0].endTime, 5);
    EXPECT_EQ(turns.segments[2].text, "e");
    EXPECT_EQ(turns.segments[3].text, "f"); // exactly 2.0 s apart: not joined
    EXPECT_EQ(mergeIntoTurns(DiarizedTranscript{}, 2.0).segments.size(), 0);

    const auto cleaned = applyTextCleanup(t, [](const QString& s) { return s == "a" ? QStringLiteral("A") : s; }, false);
    EXPECT_EQ(cleaned.segments[0].text, "A");
    EXPECT_EQ(cleaned.segments[0].id, t.segments[0].id);
    EXPECT_EQ(cleaned.segments[1].text, "b");
}

TEST(MeetingTranscriptionTest, TimedTextGetsSpeakersByMidpointOrOneDefaultSpeaker)
{
    const QList<TimedText> timed = {{"one", 0, 2}, {"two", 2, 6}, {"three", 8, 9}};
    const auto byMidpoint = assignSpeakersByMidpoint(timed, {seg("speaker_2", 0, 3), seg("speaker_10", 3, 5)}, "/a.m4a");
    ASSERT_EQ(byMidpoint.segments.size(), 3);
    EXPECT_EQ(byMidpoint.segments[0].speaker.id, "speaker_2");
    EXPECT_EQ(byMidpoint.segments[1].speaker.id, "speaker_10");
    EXPECT_EQ(byMidpoint.segments[2].speaker.id, "speaker_10"); // nobody at 8.5 s: the first in id order
    EXPECT_EQ(byMidpoint.speakers.first().id, "speaker_10");
    EXPECT_EQ(byMidpoint.durationSeconds, 9);

    const auto single = singleSpeakerTranscript(timed, "/a.m4a");
    ASSERT_EQ(single.speakers.size(), 1);
    EXPECT_EQ(single.speakers[0].displayName, "Speaker");
    EXPECT_EQ(single.segments[2].speaker, defaultSpeaker());
    EXPECT_EQ(single.audioSourcePath, QStringLiteral("/a.m4a"));
}

TEST(MeetingTranscriptionTest, TimedSegmentsAreCutOnlyWhereTheirWordsChangeSpeaker)
{
    const QList<SpeakerSegment> speakers = {seg("A", 0, 3), seg("B", 4, 8)};
    struct Case {
        const char* what;
        TimedSegment segment;
        QStringList pieces; ///< "text@start-end"
    };
    const QList<Case> cases = {
        {"no word times: whole, even over two voices", {"Hello there.", 1, 6, {}}, {"Hello there.@1-6"}},
        {"one voice: its own text, not the words rejoined", {"Hi, you.", 0.5, 2, {{" Hi,", 0.5, 1}, {" you.", 1, 2}}}, {"Hi, you.@0.5-2"}},
        {"two voices: cut between the words",
         {"So yes indeed.", 2, 6, {{"So", 2, 2.5}, {"yes", 4.2, 4.5}, {"indeed.", 4.5, 6}}},
         {"So@2-2.5", "yes indeed.@4.2-6"}},
        {"a word in the pause stays with the words before it",
         {"Well um then.", 2, 5, {{"Well", 2, 2.8}, {"um", 3.2, 3.6}, {"then.", 4.2, 5}}},
         {"Well um@2-3.6", "then.@4.2-5"}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const TimedText& t : piecesBySpeaker({c.segment}, speakers))
            got << QStringLiteral("%1@%2-%3").arg(t.text).arg(t.startTime).arg(t.endTime);
        EXPECT_EQ(got, c.pieces) << c.what << ": " << got.join(" | ").toStdString();
    }
}
