// A long recording's speaker segments heard one by one: each stretch is read from the file
// (AAC in MPEG-4 at the recorder's 48 kHz stereo) a stretch at a time on the work pool, to the
// very samples of the whole decoding, so Stop & Process holds the memory of a short meeting and
// the main thread keeps answering; a file that cannot be read fails the run with its reason.
// An imported long file is copied and measured on the work pool too; one that cannot be
// imported, or whose import is cancelled or left, leaves no meeting and no copy behind.

#include "DiarizationTestModels.h"
#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingStorage.h"
#include "Meetings/MeetingTranscription.h"
#include "PeakMemory.h"
#include "Platform/AacFileWriter.h"
#include "Platform/AudioDecoder.h"
#include "Platform/AudioFile.h"
#include "Platform/WorkPool.h"
#include "TestSupport.h"

#include <QDir>
#include <QThreadPool>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace {
constexpr int kRate = 16000;

/// `seconds` of the diarization tests' scripted voices (a steady level each) taking turns with
/// pauses, under a soft moving tone and a little noise, as the meeting recorder writes it: AAC at
/// 48 kHz stereo, the two channels apart. A recording of that name is made once.
QString recording(double seconds, const QString& name)
{
    // Made once for all the tests of the run: a long one takes seconds to encode.
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quorvel-long-meetings-XXXXXX"));
    const QString path = folder.path() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    auto writer = AacFileWriter::create(path, 48000, 2);
    if (!writer)
        return {};
    // 12 s a round: A 3 s, a pause, B 4 s, a pause, C 2 s, a pause.
    const std::vector<float> round = DiarizationTestModels::script({{1, 3.0}, {0, 1.0}, {2, 4.0}, {0, 0.5}, {3, 2.0}, {0, 1.5}});
    std::vector<float> block(48000 * 2);
    uint32_t noise = 1;
    for (size_t second = 0; double(second) < seconds; ++second) {
        for (size_t i = 0; i < 48000; ++i) {
            const size_t at = second * 48000 + i;
            const float voice = round[(at / 3) % round.size()];
            const double pitch = 200.0 + 40.0 * double((at / 24000) % 11);
            noise = noise * 1664525u + 1013904223u;
            const float hiss = 0.01f * (float(noise >> 8) / float(1u << 24) - 0.5f);
            const float tone = float(0.03 * std::sin(2 * M_PI * pitch * double(at) / 48000.0));
            block[2 * i] = voice + tone + hiss;
            block[2 * i + 1] = voice - tone;
        }
        if (!(*writer)->write(block.data(), 48000))
            return {};
    }
    return (*writer)->finish() ? path : QString();
}

SpeakerSegment segment(const QString& id, double start, double end)
{
    return SpeakerSegment{.speakerId = id, .startTime = start, .endTime = end};
}

/// Two voices taking turns of `turn` seconds, one after the other.
QList<SpeakerSegment> turns(double seconds, double turn)
{
    QList<SpeakerSegment> out;
    for (double t = 0; t + turn <= seconds; t += turn)
        out << segment(out.size() % 2 ? QStringLiteral("speaker_1") : QStringLiteral("speaker_0"), t, t + turn);
    return out;
}

/// A recognizer that answers on a later turn of the event loop, as the engines do.
MeetingTranscription::Recognize answering(std::function<void(const std::vector<float>&)> heard = {})
{
    return [heard](std::vector<float> samples, std::function<void(std::expected<QString, QString>)> done) {
        if (heard)
            heard(samples);
        QTimer::singleShot(0, [done] { done(QStringLiteral("we agreed")); });
    };
}

/// Files no recording can be read from: 4 KB that are no audio, and a WAV without a sample
/// (both empty when they could not be written).
struct UnreadableFiles {
    QString noAudio, noSample;
};
/// A file a run is given and the start of what its failure says.
struct UnreadableCase {
    const char* what;
    QString path;
    QString startOfError;
};
UnreadableFiles unreadableFiles()
{
    UnreadableFiles out{TestSupport::homeFolder() + "/garbage.m4a", TestSupport::homeFolder() + "/empty.wav"};
    QFile g(out.noAudio);
    if (!g.open(QIODevice::WriteOnly) || g.write(QByteArray(4096, 'x')) != 4096 || !AudioFile::writePcm16Wav(out.noSample, {}, kRate))
        return {};
    return out;
}

/// How long the main thread went without answering a 5 ms timer, from its making on.
class Heartbeat {
public:
    Heartbeat()
    {
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_largestGap = std::max(m_largestGap, now - m_last);
            m_last = now;
        });
        m_beat.start(5);
        m_clock.start();
    }
    void stop() { m_beat.stop(); }
    qint64 largestGap() const { return m_largestGap; }
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    QTimer m_beat;
    qint64 m_last = 0, m_largestGap = 0;
};

class LongMeetingTest : public testing::Test {
protected:
    LongMeetingTest()
    {
        MeetingRecorder::Dependencies c;
        c.outputFolder = TestSupport::homeFolder() + "/Recordings";
        c.appDetector = std::make_shared<MeetingAppDetector>([] { return QList<MeetingAppDetector::Process>(); },
                                                             [] { return std::optional<MeetingAppDetector::Frontmost>(); });
        recorder = std::make_unique<MeetingRecorder>(c);
        storage = std::make_unique<MeetingStorage>(TestSupport::homeFolder() + "/Data");
        processor = std::make_unique<MeetingProcessor>(*recorder, *storage);
        services.diarization = &engine;
        services.recognize = answering();
        services.transcribeFile = [](const QString&, MeetingProcessor::TextDone done) { done(QStringLiteral("we agreed")); };
        services.summarize = [](const DiarizedTranscript&, std::function<void(std::expected<MeetingSummary, QString>)> done) {
            MeetingSummary summary;
            summary.overview = QStringLiteral("Agreed");
            done(summary);
        };
        services.corrections = [](const QString& t) { return t; };
        services.removeFillerWords = [] { return false; };
        processor->setServices(services);
    }

    using Outcome = std::expected<MeetingRecording, MeetingProcessor::Failure>;
    using Work = std::function<void(const MeetingRecording&, MeetingProcessor::Done)>;

    /// A stored meeting of the recording at `path`, `work` done on it, its outcome awaited.
    Outcome run(const QString& path, const QList<SpeakerSegment>& live, const Work& work)
    {
        MeetingRecording meeting;
        meeting.audioURL = QUrl::fromLocalFile(path);
        meeting.duration = live.isEmpty() ? 0 : live.last().endTime;
        meeting.streamingSpeakerSegments = live;
        storage->addMeeting(meeting);
        lastMeeting = meeting.id;
        std::optional<Outcome> out;
        work(meeting, [&](Outcome r) { out = std::move(r); });
        EXPECT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(600)));
        return out.value_or(std::unexpected(MeetingProcessor::Failure(MeetingProcessor::ProcessorError::processingFailed)));
    }

    /// The import of the file at `path` as a new meeting, its outcome awaited.
    Outcome import(const QString& path)
    {
        std::optional<Outcome> out;
        processor->processAudioFile(path, std::nullopt, [&](Outcome r) { out = std::move(r); });
        EXPECT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(600)));
        return out.value_or(std::unexpected(MeetingProcessor::Failure(MeetingProcessor::ProcessorError::processingFailed)));
    }

    /// What the failure `out` says, which starts as the case says.
    static QString failureOf(const Outcome& out, const UnreadableCase& c)
    {
        EXPECT_FALSE(out);
        const QString said = out ? QString() : MeetingProcessor::description(out.error());
        EXPECT_TRUE(said.startsWith(c.startOfError)) << said.toStdString();
        return said;
    }

    /// Every file in the meetings folder, hidden ones too.
    QStringList meetingFiles() const
    {
        return QDir(storage->meetingsDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    /// Stop & Process of a recording made in the app, with its live speaker segments.
    Outcome process(const QString& path, const QList<SpeakerSegment>& live)
    {
        return run(path, live, [this](const MeetingRecording& m, MeetingProcessor::Done done) { processor->processMeeting(m, std::move(done)); });
    }

    DiarizationTestModels::ScriptedVoiceActivity vad;
    DiarizationEngine engine{[this] {
        DiarizationEngine::Dependencies env;
        env.models = []() -> std::expected<std::unique_ptr<SpeakerModels>, QString> { return std::make_unique<DiarizationTestModels::ScriptedModels>(); };
        env.voiceActivity = [this] { return &vad; };
        return env;
    }()};
    std::unique_ptr<MeetingRecorder> recorder;
    std::unique_ptr<MeetingStorage> storage;
    std::unique_ptr<MeetingProcessor> processor;
    MeetingProcessor::Dependencies services;
    QUuid lastMeeting;
};
}

TEST(LongMeetingStretches, TheRecognizerHearsTheVerySamplesOfTheWholeDecoding)
{
    const QString path = recording(100, QStringLiteral("stretches.m4a"));
    ASSERT_FALSE(path.isEmpty());
    const auto whole = AudioDecoder::decode(path, kRate, 1);
    ASSERT_TRUE(whole) << whole.error().toStdString();
    const double length = double(whole->samples.size()) / kRate;
    ASSERT_GT(length, 100.0);
    struct Case {
        const char* what;
        QList<SpeakerSegment> segments;
        std::vector<int> heard; ///< the segments whose stretches reach the recognizer, in order
    };
    const QList<SpeakerSegment> inOrder = {segment("a", 0, 3.5), segment("b", 3.5, 9), segment("a", 20, 21.25), segment("b", 70, 99.5)};
    const std::vector<Case> cases = {
        {"in order, with gaps", inOrder, {0, 1, 2, 3}},
        {"overlapping the one before", {segment("a", 1, 6), segment("b", 4, 8), segment("a", 7.5, 40), segment("b", 39, 42)}, {0, 1, 2, 3}},
        {"out of order, near and far back",
         {segment("a", 60, 70), segment("b", 58, 61), segment("a", 2, 5), segment("b", 80, 81), segment("a", 0.25, 1.5)},
         {0, 1, 2, 3, 4}},
        {"past the end, and cut short by it",
         {segment("a", 10, 12), segment("b", length - 0.2, length + 5), segment("a", length + 1, length + 9), segment("b", length - 3, length + 2)},
         {0, 3}},
        {"shorter than the minimum", {segment("a", 5, 5.5), segment("b", 6, 6.6), segment("a", 8, 8), segment("b", 9, 7), segment("a", 30, 30.4)}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<float>> heard;
        QStringList messages;
        std::optional<std::expected<DiarizedTranscript, QString>> out;
        MeetingTranscription::transcribeSpeakerSegments(
            path, c.segments, answering([&](const std::vector<float>& s) { heard.push_back(s); }),
            [&](const QString& m, double) { messages << m; }, [&](auto r) { out = std::move(r); });
        ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(120)));
        ASSERT_TRUE(*out) << out->error().toStdString();
        ASSERT_EQ(heard.size(), c.heard.size());
        for (size_t k = 0; k < heard.size(); ++k) {
            const SpeakerSegment& s = c.segments[c.heard[k]];
            const auto from = size_t(s.startTime * kRate);
            const size_t to = std::min(whole->samples.size(), size_t(s.endTime * kRate));
            const std::vector<float> expected(whole->samples.begin() + std::ptrdiff_t(from), whole->samples.begin() + std::ptrdiff_t(to));
            EXPECT_TRUE(heard[k] == expected) << "segment " << c.heard[k] << ": " << heard[k].size() << " samples against " << expected.size();
        }
        // One transcript segment per stretch heard, in the segments' order, and every segment
        // announced before the end.
        ASSERT_EQ((*out)->segments.size(), qsizetype(c.heard.size()));
        for (size_t k = 0; k < c.heard.size(); ++k)
            EXPECT_EQ((*out)->segments[qsizetype(k)].startTime, c.segments[c.heard[k]].startTime);
        EXPECT_EQ(messages.size(), c.segments.size() + 1);
        EXPECT_EQ(messages.last(), "Speaker transcription complete");
    }
}

TEST_F(LongMeetingTest, ALongMeetingIsHeardInTheMemoryOfAShortOne)
{
    auto peakOf = [&](int minutes) {
        const QString path = recording(minutes * 60, QStringLiteral("meeting-%1.m4a").arg(minutes));
        EXPECT_FALSE(path.isEmpty());
        const QList<SpeakerSegment> live = turns(minutes * 60, 6);
        const qint64 before = PeakMemory::restart();
        const auto done = process(path, live);
        const qint64 peak = PeakMemory::statusBytes("VmHWM:") - before;
        EXPECT_TRUE(done) << MeetingProcessor::description(done.error()).toStdString();
        if (done && done->transcript)
            EXPECT_EQ(done->transcript->segments.size(), live.size()); // the turns alternate: none is joined
        return peak;
    };
    peakOf(1);
    const qint64 two = peakOf(2), eight = peakOf(8);
    std::printf("peak %.1f MB at 2 minutes, %.1f MB at 8 minutes\n", double(two) / 1e6, double(eight) / 1e6);
    // The recording decoded whole would be 31 MB at 8 minutes.
    EXPECT_LE(double(eight), 1.2 * double(two) + 8e6) << "peak MB " << two / 1e6 << " at 2 minutes, " << eight / 1e6 << " at 8";
}

TEST_F(LongMeetingTest, TheMainThreadKeepsAnsweringWhileALongMeetingIsRead)
{
    const double seconds = 12 * 60;
    const QString path = recording(seconds, QStringLiteral("meeting-12.m4a"));
    ASSERT_FALSE(path.isEmpty());
    struct Case {
        const char* what;
        QList<SpeakerSegment> live;
        Work work;
        qsizetype segments; ///< in the transcript; -1: any
    };
    // Few live segments, far apart: nearly all the time goes to reading the file.
    const QList<SpeakerSegment> few = {segment("speaker_0", 0, 5), segment("speaker_1", 360, 365), segment("speaker_0", 710, 715)};
    const std::vector<Case> cases = {
        {"Stop & Process with live speaker segments", few,
         [this](const MeetingRecording& m, MeetingProcessor::Done done) { processor->processMeeting(m, std::move(done)); }, 3},
        {"a new transcript of a record without its length", {},
         [this](const MeetingRecording& m, MeetingProcessor::Done done) { processor->retranscribe(m, std::move(done)); }, -1},
        {"speakers identified again for a count", {},
         [this](const MeetingRecording& m, MeetingProcessor::Done done) { processor->reidentifySpeakersWithCount(m, 3, std::move(done)); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heartbeat beat;
        const auto done = run(path, c.live, c.work);
        beat.stop();
        ASSERT_TRUE(done) << MeetingProcessor::description(done.error()).toStdString();
        ASSERT_TRUE(done->transcript);
        if (c.segments >= 0)
            EXPECT_EQ(done->transcript->segments.size(), c.segments);
        // The transcript reaches the recording's end (its length taken from the file).
        EXPECT_GT(done->transcript->segments.last().endTime, seconds - 10);
        std::printf("%s: the main thread's largest gap %lld ms over %lld ms\n", c.what, qint64(beat.largestGap()), qint64(beat.elapsed()));
        // Decoded whole on the main thread, 12 minutes of AAC stop it for about a second.
        EXPECT_LT(beat.largestGap(), 300) << "ms without an answer";
    }
}

TEST_F(LongMeetingTest, ACancelEndsTheHearingOfALongMeetingAtItsNextStretch)
{
    const QString path = recording(2 * 60, QStringLiteral("meeting-2.m4a"));
    ASSERT_FALSE(path.isEmpty());
    int heard = 0;
    auto s = services;
    s.recognize = answering([&](const std::vector<float>&) {
        if (++heard == 3)
            processor->cancelProcessing();
    });
    processor->setServices(s);
    const auto cancelled = process(path, turns(2 * 60, 6));
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(MeetingProcessor::description(cancelled.error()), MeetingProcessor::cancelledText());
    EXPECT_EQ(heard, 3); // nothing after the cancel
    const auto meetings = storage->meetings();
    const auto stored = *std::find_if(meetings.begin(), meetings.end(), [&](const MeetingRecording& m) { return m.id == lastMeeting; });
    EXPECT_EQ(stored.processingState, MeetingRecording::ProcessingState::failed);
    EXPECT_EQ(stored.processingStatus, MeetingProcessor::cancelledByUserText());
    EXPECT_FALSE(stored.transcript);
    EXPECT_FALSE(processor->isProcessing());
}

TEST_F(LongMeetingTest, ARecordingThatCannotBeReadFailsTheRunWithItsReason)
{
    const auto [garbage, empty] = unreadableFiles();
    ASSERT_FALSE(garbage.isEmpty());
    const std::vector<UnreadableCase> cases = {
        {"a file that is gone", TestSupport::homeFolder() + "/gone.m4a", "Could not open the audio file: "},
        {"a file that is no audio", garbage, "Could not open the audio file: "},
        {"a recording without a sample", empty, "No audio file available for processing"},
    };
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString said = failureOf(process(c.path, {segment("speaker_0", 0, 3), segment("speaker_1", 3, 6)}), c);
        const auto meetings = storage->meetings();
        const auto stored = *std::find_if(meetings.begin(), meetings.end(), [&](const MeetingRecording& m) { return m.id == lastMeeting; });
        EXPECT_EQ(stored.processingState, MeetingRecording::ProcessingState::failed);
        EXPECT_EQ(stored.processingStatus, said);
        EXPECT_FALSE(stored.transcript);
        EXPECT_EQ(processor->error(), said);
        EXPECT_FALSE(processor->isProcessing());
    }
}

TEST_F(LongMeetingTest, TheMainThreadKeepsAnsweringWhileALongFileIsImported)
{
    const double seconds = 12 * 60;
    const QString path = recording(seconds, QStringLiteral("meeting-12.m4a"));
    ASSERT_FALSE(path.isEmpty());
    QStringList statuses;
    QObject::connect(processor.get(), &MeetingProcessor::processingChanged, [&] {
        if (processor->isProcessing() && (statuses.isEmpty() || statuses.last() != processor->processingStatus()))
            statuses << processor->processingStatus();
    });
    Heartbeat beat;
    const auto done = import(path);
    beat.stop();
    ASSERT_TRUE(done) << MeetingProcessor::description(done.error()).toStdString();
    std::printf("import: the main thread's largest gap %lld ms over %lld ms\n", qint64(beat.largestGap()), qint64(beat.elapsed()));
    // Copied and measured on the main thread, 12 minutes of AAC stop it for about a second.
    EXPECT_LT(beat.largestGap(), 300) << "ms without an answer";
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.first(), "Importing audio...") << "the copy shows its progress";

    // The stored meeting: the file's length, a private copy of the very bytes, and the title of
    // the file's name.
    const auto stored = storage->meeting(done->id);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->duration, seconds, 0.1);
    EXPECT_EQ(stored->title, "meeting-12");
    ASSERT_TRUE(stored->audioURL);
    const QString copy = stored->audioURL->toLocalFile();
    EXPECT_EQ(QFileInfo(copy).dir().absolutePath(), QDir(storage->meetingsDirectory()).absolutePath());
    QFile a(path), b(copy);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll());
    EXPECT_EQ(QFile::permissions(copy) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    EXPECT_EQ(meetingFiles(), QStringList{QFileInfo(copy).fileName()}) << "nothing else is left in the folder";
}

TEST_F(LongMeetingTest, AFileThatCannotBeImportedSaysWhyAndLeavesNothingBehind)
{
    const auto [garbage, empty] = unreadableFiles();
    ASSERT_FALSE(garbage.isEmpty());
    const QString folder = TestSupport::homeFolder() + "/a folder.wav";
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::vector<UnreadableCase> cases = {
        {"a file that is gone", TestSupport::homeFolder() + "/gone.m4a", "The file gone.m4a does not exist"},
        {"a folder", folder, "Could not copy the audio file: "},
        {"a file that is no audio", garbage, "Could not open the audio file: "},
        {"a recording without a sample", empty, "No audio file available for processing"},
    };
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.what);
        failureOf(import(c.path), c);
        EXPECT_TRUE(storage->meetings().isEmpty()) << "no meeting is made of it";
        EXPECT_EQ(meetingFiles(), QStringList()) << "no copy is left in the meetings folder";
        EXPECT_FALSE(processor->isProcessing());
    }
}

TEST_F(LongMeetingTest, AnImportCancelledOrLeftDuringItsCopyLeavesNothingBehind)
{
    const QString path = recording(12 * 60, QStringLiteral("meeting-12.m4a"));
    ASSERT_FALSE(path.isEmpty());
    // A short meeting imported first is the one shown when the long one starts.
    const QString shortFile = TestSupport::homeFolder() + "/short.wav";
    ASSERT_TRUE(AudioFile::writePcm16Wav(shortFile, DiarizationTestModels::script({{1, 2.0}, {0, 0.5}}), kRate));
    const auto first = import(shortFile);
    ASSERT_TRUE(first) << MeetingProcessor::description(first.error()).toStdString();
    const QStringList kept = meetingFiles();
    ASSERT_EQ(kept.size(), 1);

    // Cancelled: the run ends as a cancel, and the meeting shown before keeps its state.
    std::optional<Outcome> out;
    processor->processAudioFile(path, std::nullopt, [&](Outcome r) { out = std::move(r); });
    ASSERT_TRUE(processor->isProcessing());
    processor->cancelProcessing();
    EXPECT_FALSE(processor->isProcessing());
    ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(*out);
    EXPECT_EQ(MeetingProcessor::description(out->error()), MeetingProcessor::cancelledText());
    EXPECT_TRUE(TestSupport::waitFor([&] { return meetingFiles() == kept; })) << meetingFiles().join(", ").toStdString();
    ASSERT_EQ(storage->meetings().size(), 1);
    EXPECT_EQ(storage->meetings().first().processingState, MeetingRecording::ProcessingState::completed);
    ASSERT_TRUE(processor->currentMeeting());
    EXPECT_EQ(processor->currentMeeting()->processingState, MeetingRecording::ProcessingState::completed);

    // The processor gone while the copy runs: nothing answers, and the copy goes.
    bool answered = false;
    processor->processAudioFile(path, std::nullopt, [&](Outcome) { answered = true; });
    processor.reset();
    ASSERT_TRUE(WorkPool::instance()->waitForDone(60000));
    EXPECT_TRUE(TestSupport::waitFor([&] { return meetingFiles() == kept; })) << meetingFiles().join(", ").toStdString();
    EXPECT_FALSE(answered);
    EXPECT_EQ(storage->meetings().size(), 1);
}

TEST_F(LongMeetingTest, TwoImportsStartedTogetherEachKeepTheirOwnFile)
{
    const QString path = recording(12 * 60, QStringLiteral("meeting-12.m4a"));
    ASSERT_FALSE(path.isEmpty());
    const QString shortFile = TestSupport::homeFolder() + "/short.wav";
    ASSERT_TRUE(AudioFile::writePcm16Wav(shortFile, DiarizationTestModels::script({{1, 2.0}, {0, 0.5}}), kRate));
    std::optional<Outcome> longOne, shortOne;
    processor->processAudioFile(path, QStringLiteral("Long"), [&](Outcome r) { longOne = std::move(r); });
    processor->processAudioFile(shortFile, QStringLiteral("Short"), [&](Outcome r) { shortOne = std::move(r); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return longOne && shortOne; }, std::chrono::seconds(600)));
    // The store names its copies by the second: one started in the same second as the other is
    // refused, and the other is whole. Each meeting kept holds its own file's bytes.
    struct Case {
        const char* what;
        const std::optional<Outcome>& outcome;
        QString source;
        double seconds;
    };
    const Case cases[] = {{"Long", longOne, path, 12 * 60}, {"Short", shortOne, shortFile, 2.5}};
    QStringList files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!*c.outcome) {
            EXPECT_TRUE(MeetingProcessor::description(c.outcome->error()).startsWith("A recording named "))
                << MeetingProcessor::description(c.outcome->error()).toStdString();
            continue;
        }
        const auto stored = storage->meeting((*c.outcome)->id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->title, c.what);
        EXPECT_NEAR(stored->duration, c.seconds, 0.1);
        QFile a(c.source), b(stored->audioURL->toLocalFile());
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_TRUE(a.readAll() == b.readAll());
        files << QFileInfo(b).fileName();
    }
    EXPECT_FALSE(files.isEmpty());
    files.sort();
    EXPECT_EQ(meetingFiles(), files);
}
