// Real capture through the PulseAudio of the test services. Two null sinks of our own stand
// for the desktop: the default sink ("system audio", whose monitor the recorder captures) and
// a "microphone" sink whose monitor is the default source. flite speech is played into each
// in turn; the recording is decoded again and checked for its length, for both voices at the
// expected times and levels (the system voice at 0.7 gain), and for silence in between.

#include "Base/DebugConsole.h"
#include "Meetings/MeetingRecorder.h"
#include "Platform/AudioDecoder.h"
#include "Platform/AudioInput.h"
#include "Platform/Clock.h"
#include "TestSupport.h"
#include "FakeClock.h"
#include "MeetingSinks.h"
#include "SilentSoundServer.h"
#include "Heartbeat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <thread>
#include <gtest/gtest.h>

using namespace MeetingSinks;

using namespace std::chrono_literals;

namespace {

/// Sum of squares of mono 16 kHz samples between two times.
double energy(const AudioDecoder::Decoded& audio, double from, double to)
{
    const size_t a = size_t(std::max(0.0, from) * audio.sampleRate);
    const size_t b = std::min(audio.frames(), size_t(std::max(0.0, to) * audio.sampleRate));
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(audio.samples[i]) * audio.samples[i];
    return sum;
}

double rms(const AudioDecoder::Decoded& audio, double from, double to)
{
    const double n = std::max(1.0, (std::min(to, audio.seconds()) - std::max(0.0, from)) * audio.sampleRate);
    return std::sqrt(energy(audio, from, to) / n);
}

class MeetingRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::serviceProblem(TestSupport::Service::Pulse).isEmpty()) {
            if (TestSupport::insideTestServices())
                FAIL() << "PulseAudio of the test services is missing";
            GTEST_SKIP() << "Needs the test services' PulseAudio (run through `make test`)";
        }
        m_sinks = std::make_unique<Sinks>();
        ASSERT_TRUE(m_sinks->ready());
    }
    void TearDown() override { m_sinks.reset(); }

    MeetingRecorder::Dependencies collaborators(StreamingDiarizer* diarizer = nullptr)
    {
        MeetingRecorder::Dependencies c;
        c.clock = &m_clock;
        c.diarizer = diarizer;
        c.appDetector = std::make_shared<MeetingAppDetector>([] { return QList<MeetingAppDetector::Process>(); },
                                                             [] { return std::optional<MeetingAppDetector::Frontmost>(); });
        return c;
    }
    static bool logged(const QString& prefix)
    {
        for (const auto& e : DebugConsole::shared().logs())
            if (e.message.startsWith(prefix))
                return true;
        return false;
    }

    FakeClock m_clock;
    std::unique_ptr<Sinks> m_sinks;
};

class RecordingDiarizer : public StreamingDiarizer {
public:
    bool isStreamingLoaded() const override { return loaded; }
    void loadStreamingModel(std::function<void(std::expected<void, QString>)> done) override
    {
        if (failLoad) {
            done(std::unexpected(QStringLiteral("no model")));
            return;
        }
        loaded = true;
        done({});
    }
    void resetStreamingState() override { ++resets; }
    std::expected<QList<SpeakerSegment>, QString> processStreamingChunk(const std::vector<float>& samples, double startTime) override
    {
        chunks.push_back({samples.size(), startTime});
        SpeakerSegment s;
        s.speakerId = QStringLiteral("speaker_0");
        s.startTime = startTime;
        s.endTime = startTime + double(samples.size()) / 16000.0;
        return QList<SpeakerSegment>{s};
    }
    bool loaded = false;
    bool failLoad = false;
    int resets = 0;
    std::vector<std::pair<size_t, double>> chunks;
};

}

TEST_F(MeetingRecorderTest, MicrophoneAndSystemSpeechAreMixedIntoOneM4a)
{
    const QString micSpeech = speech(QStringLiteral("mic"), QStringLiteral("This is the person at the microphone speaking."));
    const QString systemSpeech = speech(QStringLiteral("system"), QStringLiteral("And this is the remote participant answering."));
    const auto micWav = AudioDecoder::decode(micSpeech, 16000, 1);
    const auto systemWav = AudioDecoder::decode(systemSpeech, 16000, 1);
    ASSERT_TRUE(micWav && systemWav);

    MeetingRecorder recorder(collaborators());
    float loudestMicrophone = 0, loudestSystem = 0;
    QObject::connect(&recorder, &MeetingRecorder::levelsChanged, [&] {
        loudestMicrophone = std::max(loudestMicrophone, recorder.microphoneLevel());
        loudestSystem = std::max(loudestSystem, recorder.systemAudioLevel());
    });
    const auto started = recorder.startRecording();
    ASSERT_TRUE(started) << MeetingRecorder::description(started.error()).toStdString();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(recorder.isRecordingEngineActive());
    EXPECT_EQ(recorder.startRecording().error(), MeetingRecorder::Error::alreadyRecording);
    QElapsedTimer clock;
    clock.start();
    const auto seconds = [&] { return clock.nsecsElapsed() / 1e9; };

    TestSupport::pump(std::chrono::milliseconds(1000));
    const double micFrom = seconds();
    play(micSpeech, QStringLiteral("meeting_mic"));
    const double micTo = seconds();
    TestSupport::pump(std::chrono::milliseconds(1200));
    const double systemFrom = seconds();
    play(systemSpeech); // the default sink
    const double systemTo = seconds();
    TestSupport::pump(std::chrono::milliseconds(1000));
    EXPECT_GT(loudestMicrophone, 0.05f);
    EXPECT_GT(loudestSystem, 0.05f);

    m_clock.advance(std::chrono::seconds(10));
    TestSupport::pump(std::chrono::milliseconds(300)); // the console publishes its entries a little later
    EXPECT_TRUE(logged(QStringLiteral("Live diarization chunk skipped"))) << "no engine yet: the tick logs and skips";
    const auto stopped = recorder.stopRecording();
    const double wall = seconds();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(*stopped, *started);
    EXPECT_FALSE(recorder.isRecording());

    const QFileInfo file(*stopped);
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("meeting_")) && file.fileName().endsWith(QStringLiteral(".m4a")));
    EXPECT_EQ(file.absolutePath(), QDir(TestSupport::homeFolder()).filePath(QStringLiteral("Documents/Quorvel/Meetings")));
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ(file.permissions() & others, QFile::Permissions());
    EXPECT_EQ(QFileInfo(file.absolutePath()).permissions() & (others | QFile::ExeGroup | QFile::ExeOther), QFile::Permissions());

    const auto stereo = AudioDecoder::decode(*stopped, 48000, 2);
    ASSERT_TRUE(stereo) << stereo.error().toStdString();
    EXPECT_NEAR(stereo->seconds(), recorder.writtenSeconds(), 0.1) << "decoded length matches what was captured";
    EXPECT_NEAR(stereo->seconds(), wall, 0.5);

    const auto audio = AudioDecoder::decode(*stopped, 16000, 1);
    ASSERT_TRUE(audio);
    const double margin = 0.35;
    const double micEnergy = energy(*audio, micFrom - margin, micTo + margin);
    const double systemEnergy = energy(*audio, systemFrom - margin, systemTo + margin);
    const double micSource = energy(*micWav, 0, 1e9);
    const double systemSource = energy(*systemWav, 0, 1e9);
    EXPECT_NEAR(micEnergy / micSource, 1.0, 0.25) << "the microphone is recorded at full level";
    EXPECT_NEAR(systemEnergy / systemSource, 0.49, 0.15) << "system audio is mixed in at 0.7 gain";
    EXPECT_GT(rms(*audio, micFrom + 0.2, micTo - 0.2), 0.01);
    EXPECT_GT(rms(*audio, systemFrom + 0.2, systemTo - 0.2), 0.01);
    for (const auto& [from, to] : {std::pair{0.2, micFrom - margin}, std::pair{micTo + margin, systemFrom - margin},
                                   std::pair{systemTo + margin, wall - 0.2}})
        EXPECT_LT(rms(*audio, from, to), 0.002) << "silence between " << from << " and " << to;

    recorder.cancelRecording();
    EXPECT_TRUE(QFile::exists(*stopped)) << "cancelling when idle never deletes a finished recording";
}

TEST_F(MeetingRecorderTest, LiveDiarizationCancelAndErrors)
{
    RecordingDiarizer diarizer;
    MeetingRecorder recorder(collaborators(&diarizer));
    EXPECT_EQ(recorder.stopRecording().error(), MeetingRecorder::Error::notRecording);

    const auto started = recorder.startRecording();
    ASSERT_TRUE(started);
    EXPECT_EQ(diarizer.resets, 1);
    TestSupport::pump(std::chrono::milliseconds(2500));
    m_clock.advance(std::chrono::seconds(10));
    ASSERT_EQ(diarizer.chunks.size(), 1u);
    EXPECT_DOUBLE_EQ(diarizer.chunks[0].second, 0.0) << "under 10 s of audio the chunk starts at the beginning";
    EXPECT_GT(diarizer.chunks[0].first, size_t(16000 * 1.5));
    EXPECT_EQ(recorder.speakerSegments().size(), 1);
    EXPECT_DOUBLE_EQ(recorder.recordingDuration(), 10.0) << "the duration follows the clock once a second";

    recorder.cancelRecording();
    EXPECT_FALSE(QFile::exists(*started)) << "a recording in progress is thrown away";
    EXPECT_TRUE(recorder.speakerSegments().isEmpty());
    EXPECT_FALSE(recorder.isRecording());

    // A stop diarizes the newest audio once more and keeps the segments until the next start.
    const auto second = recorder.startRecording();
    ASSERT_TRUE(second);
    TestSupport::pump(std::chrono::milliseconds(2000));
    ASSERT_TRUE(recorder.stopRecording());
    ASSERT_EQ(diarizer.chunks.size(), 2u);
    EXPECT_DOUBLE_EQ(diarizer.chunks[1].second, 0.0);
    EXPECT_EQ(recorder.speakerSegments().size(), 1);
    EXPECT_TRUE(QFile::exists(*second));

    // Without a streaming model the recording goes on unlabelled.
    RecordingDiarizer broken;
    broken.failLoad = true;
    MeetingRecorder unlabelled(collaborators(&broken));
    const auto third = unlabelled.startRecording(); // same clock second as the second recording
    ASSERT_TRUE(third);
    EXPECT_NE(*third, *second);
    TestSupport::pump(std::chrono::milliseconds(1500));
    m_clock.advance(std::chrono::seconds(20));
    EXPECT_TRUE(broken.chunks.empty());
    const auto kept = unlabelled.stopRecording();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(unlabelled.speakerSegments().isEmpty());
    EXPECT_GT(unlabelled.writtenSeconds(), 1.0);
    const auto secondAudio = AudioDecoder::decode(*second, 48000, 2);
    ASSERT_TRUE(secondAudio);
    EXPECT_GT(secondAudio->seconds(), 1.5) << "the earlier recording of the same second is intact";

    // A source that is not there ends the start with why, and makes nothing.
    struct Missing {
        const char* name;
        bool systemAudio; // else the microphone
        MeetingRecorder::Error error;
    };
    for (const Missing& c : {Missing{"no monitor", true, MeetingRecorder::Error::noScreenRecordingPermission},
                             Missing{"no microphone", false, MeetingRecorder::Error::noMicrophonePermission}}) {
        MeetingRecorder::Dependencies missing = collaborators();
        (c.systemAudio ? missing.sources.systemAudio : missing.sources.microphone) = QStringLiteral("no_such_source");
        missing.outputFolder = TestSupport::homeFolder() + QStringLiteral("/unused");
        MeetingRecorder without(missing);
        QList<MeetingRecorder::Error> failures;
        QObject::connect(&without, &MeetingRecorder::startFailed, [&](MeetingRecorder::Error e) { failures << e; });
        ASSERT_TRUE(without.startRecording()) << c.name;
        ASSERT_TRUE(TestSupport::waitFor([&] { return !failures.isEmpty(); }, 30s)) << c.name;
        EXPECT_EQ(failures, QList<MeetingRecorder::Error>{c.error}) << c.name;
        EXPECT_FALSE(without.isRecording()) << c.name;
        EXPECT_FALSE(without.errorMessage()) << c.name;
        EXPECT_TRUE(QDir(missing.outputFolder).entryList(QDir::Files).isEmpty()) << c.name << ": no file is left of a start that failed";
    }
}

// The sound server is never waited on by the thread that starts a recording: with a server that
// takes the connection and does not answer, the start returns and the main thread runs on; when
// the server goes away, the start fails with that, and nothing is kept.
TEST_F(MeetingRecorderTest, StartingNeverWaitsOnTheSoundServer)
{
    SilentSoundServer silent;
    ASSERT_TRUE(silent.listen());
    MeetingRecorder::Dependencies c = collaborators();
    c.outputFolder = TestSupport::homeFolder() + QStringLiteral("/silent");
    MeetingRecorder recorder(c);
    QList<MeetingRecorder::Error> failures;
    QObject::connect(&recorder, &MeetingRecorder::startFailed, [&](MeetingRecorder::Error e) { failures << e; });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(recorder.startRecording());
    EXPECT_LT(took.elapsed(), 1000) << "the start waited for the sound server";
    EXPECT_TRUE(recorder.isRecording());
    // The server holds the connection unanswered, and the main thread still runs its timers.
    ASSERT_TRUE(TestSupport::waitFor([&] { return silent.hasClient(); }, 30s));
    const int before = ticks;
    ASSERT_TRUE(TestSupport::waitFor([&] { return ticks >= before + 5; }, 30s));
    EXPECT_TRUE(failures.isEmpty());
    ASSERT_TRUE(TestSupport::waitFor([&] {
        silent.dropClients();
        return !failures.isEmpty();
    }, 30s));
    EXPECT_EQ(failures, QList<MeetingRecorder::Error>{MeetingRecorder::Error::noScreenRecordingPermission});
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(QDir(c.outputFolder).entryList(QDir::Files).isEmpty());
}

// Which meeting app is recorded from is looked for as the recording starts, and the app in front
// is a question to the X server: with a display that does not answer (another client holding
// it), the start returns and the main thread runs on, and the app is known once it answers.
TEST_F(MeetingRecorderTest, LookingForTheMeetingAppNeverHoldsTheStart)
{
    auto answer = std::make_shared<std::atomic<bool>>(false); // the reader may outlive a failed test
    MeetingRecorder::Dependencies c = collaborators();
    c.outputFolder = TestSupport::homeFolder() + QStringLiteral("/detected");
    // The display answers once let go, or after five seconds.
    c.appDetector = std::make_shared<MeetingAppDetector>([] { return QList<MeetingAppDetector::Process>(); }, [answer] {
        QElapsedTimer waited;
        waited.start();
        while (!*answer && waited.elapsed() < 5000)
            std::this_thread::sleep_for(5ms);
        return std::optional(MeetingAppDetector::Frontmost{4242, {QStringLiteral("zoom")}});
    });
    MeetingRecorder recorder(c);
    TestSupport::LongestGap gap;
    gap.start();
    ASSERT_TRUE(recorder.startRecording());
    TestSupport::pump(200ms);
    const qint64 longest = gap.stop();
    *answer = true;
    EXPECT_LT(longest, 500) << "the start waited " << longest << " ms for the display";
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(recorder.detectedMeetingApp()) << "known before the display answered";
    EXPECT_TRUE(TestSupport::waitFor([&] { return recorder.detectedMeetingApp() == std::optional<QString>(QStringLiteral("Zoom")); }, 10s));
    recorder.cancelRecording();
    EXPECT_FALSE(recorder.detectedMeetingApp());
}
