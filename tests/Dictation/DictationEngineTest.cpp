// The dictation engine's recorder: resampling and the recording file, the level of a block, and
// the microphone start and stop on the headless PulseAudio server.

#include "Dictation/DictationEngine.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Platform/AudioFile.h"
#include "Platform/WorkPool.h"

#include "FakeWorkspace.h"
#include "Heartbeat.h"
#include "SpeechTestModels.h"
#include "SpokenPhrases.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

namespace {

TEST(DictationEngineAudio, ResampleTable)
{
    struct Case {
        std::vector<float> input;
        double from, to;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {{}, 48000, 16000, {}},
        {{0.1f, 0.2f}, 16000, 16000, {0.1f, 0.2f}},
        {{0, 1, 2, 3, 4, 5}, 48000, 16000, {0, 3}},
        {{0, 1}, 8000, 16000, {0, 0.5f, 1, 1}},
        {{0, 1, 2}, 44100, 16000, {0}},
    };
    for (const auto& c : cases) {
        const auto out = DictationEngine::resample(c.input, c.from, c.to);
        ASSERT_EQ(out.size(), c.expected.size()) << c.from << "->" << c.to;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-5) << i;
    }
}

TEST(DictationEngineAudio, SavedRecordingReadsBackAndFailureIsReported)
{
    const QString path = TestSupport::homeFolder() + "/rec.wav";
    const std::vector<float> samples = {0, 0.5f, -0.5f, 1.0f, -1.0f};
    ASSERT_TRUE(DictationEngine::saveAudioBuffer(samples, 16000, path).has_value());
    EXPECT_EQ(QFile(path).size(), 44 + qint64(samples.size()) * 2);
    const auto back = AudioFile::readMono(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->sampleRate, 16000);
    ASSERT_EQ(back->samples.size(), samples.size());
    EXPECT_NEAR(back->samples[1], 0.5f, 1e-3);

    // A folder that does not exist: the write fails and says so instead of claiming success.
    const auto failed = DictationEngine::saveAudioBuffer(samples, 16000, TestSupport::homeFolder() + "/missing/dir/rec.wav");
    ASSERT_FALSE(failed.has_value());
    EXPECT_FALSE(failed.error().isEmpty());
}

TEST(DictationEngineAudio, LevelOfBlock)
{
    // The mean absolute sample value times 100: a full-scale square wave gives 100.
    struct Case {
        std::vector<float> block;
        float level;
    };
    const std::vector<Case> cases = {
        {std::vector<float>(512, 0.0f), 0},
        {std::vector<float>(512, 0.5f), 50},
        {{1.0f, -1.0f, 1.0f, -1.0f}, 100},
        {{0.25f, -0.75f}, 50},
        {{}, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(DictationEngine::levelOf(c.block.data(), c.block.size()), c.level, 1e-4);
}

// The real microphone with recognizers that are all missing: the stop ends in an error quickly.
DictationEngine::Dependencies noRecognizers()
{
    DictationEngine::Dependencies d;
    d.recognizers = DictationEngine::Recognizers{};
    d.delivery = DictationEngine::Delivery{};
    d.temporaryFolder = TestSupport::homeFolder();
    return d;
}

// The recording of a dictation is resampled and written on the work pool, not on the main
// thread: with every pool thread held, the engine hands the recording over and returns, nothing
// is written and nothing is finished until the pool is let go, and then the dictation ends
// (here in the error of an engine with no recognizers) with its file gone.
TEST(DictationEngineAudio, TheRecordingIsWrittenOffTheMainThread)
{
    const QString folder = TestSupport::homeFolder() + QStringLiteral("/recordings-off-main");
    auto deps = noRecognizers();
    deps.temporaryFolder = folder;
    DictationEngine engine([] { return DictationEngine::Inputs{}; }, deps);
    const auto recordings = [&] { return QDir(folder).entryList({QStringLiteral("dictation_*.wav")}, QDir::Files); };

    QSemaphore release;
    std::atomic<int> held = 0;
    const int threads = WorkPool::instance()->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        WorkPool::instance()->start([&] { ++held; release.acquire(); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return held == threads; }, std::chrono::seconds(10)));

    bool done = false;
    engine.transcribeSamples(std::vector<float>(48000 * 3, 0.25f), 48000, [&] { done = true; });
    EXPECT_FALSE(done) << "the dictation finished on the main thread";
    EXPECT_TRUE(recordings().isEmpty()) << "the recording was written on the main thread";
    TestSupport::Heartbeat beat(5);
    TestSupport::pump(std::chrono::milliseconds(50));
    EXPECT_GT(beat.beats, 0) << "the event loop did not run while the recording waited for the pool";
    EXPECT_FALSE(done);

    release.release(threads);
    ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(30)));
    ASSERT_TRUE(engine.error().has_value());
    EXPECT_EQ(engine.error()->kind(), DictationEngine::DictationError::Kind::recognitionFailed);
    EXPECT_TRUE(TestSupport::waitFor([&] { return recordings().isEmpty(); }, std::chrono::seconds(10)));
}

TEST(DictationEngineRecorder, StopDuringStartLeavesNoRecorderRunning)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    DictationEngine engine([] { return DictationEngine::Inputs{}; }, noRecognizers());
    bool started = false, stopped = false;
    engine.startListening([&] { started = true; });
    EXPECT_TRUE(engine.isStarting());
    engine.stopListening([&] { stopped = true; });
    EXPECT_TRUE(stopped);
    ASSERT_TRUE(TestSupport::waitFor([&] { return started; }, std::chrono::seconds(10)));
    EXPECT_FALSE(engine.isStarting());
    EXPECT_FALSE(engine.isListening());
    // A later stop finds nothing running.
    bool again = false;
    engine.stopListening([&] { again = true; });
    EXPECT_TRUE(again);
    EXPECT_FALSE(engine.isListening());
}

TEST(DictationEngineRecorder, RecordsFromTheDefaultSource)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    DictationEngine engine([] { return DictationEngine::Inputs{}; }, noRecognizers());
    bool started = false;
    engine.startListening([&] { started = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return started; }, std::chrono::seconds(10)));
    ASSERT_TRUE(engine.isListening()) << (engine.error() ? engine.error()->errorDescription().toStdString() : "");
    EXPECT_GT(engine.recordingSampleRate(), 0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !engine.recordedSamples().empty(); }, std::chrono::seconds(5)));
    bool stopped = false;
    engine.stopListening([&] { stopped = true; });
    EXPECT_FALSE(engine.isListening());
    EXPECT_EQ(engine.audioLevel(), 0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return stopped; }, std::chrono::seconds(10)));
    ASSERT_TRUE(engine.error().has_value());
    EXPECT_EQ(engine.error()->kind(), DictationEngine::DictationError::Kind::recognitionFailed);
}

QString pactl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A microphone that goes away while the user speaks: a source of its own (a null sink's
// monitor) is unloaded under a running dictation. The dictation stops by itself, says so, and
// what was heard before is recognised (pocketsphinx) and delivered.
TEST(DictationEngineRecorder, AMicrophoneRemovedMidDictationStopsAndKeepsWhatWasHeard)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    ASSERT_TRUE(SystemSpeechRecognizer::shared().isAvailable());
    const QString module = pactl({"load-module", "module-null-sink", "sink_name=quorvel_lost_mic", "rate=16000", "channels=1"});
    ASSERT_FALSE(module.isEmpty());
    struct Unload {
        QString module;
        bool done = false;
        void operator()()
        {
            if (!done)
                pactl({"unload-module", module});
            done = true;
        }
        ~Unload() { (*this)(); }
    } unload{module};
    // A silent stream keeps the sink's monitor delivering from the first moment.
    QProcess warm;
    warm.start(QStringLiteral("pacat"), {"--playback", "--latency-msec=20", "--device=quorvel_lost_mic", "/dev/zero"});
    TestSupport::pump(std::chrono::milliseconds(2500));

    DictationEngine::Dependencies d;
    DictationEngine::Recognizers r;
    r.loadWhisper = [](const QString&, DictationEngine::Recognizers::Done<void> done) { done(std::unexpected(QStringLiteral("no Whisper model"))); };
    r.transcribeWhisper = [](const QString&, DictationEngine::Recognizers::Done<QString> done) { done(std::unexpected(QStringLiteral("no Whisper model"))); };
    r.anySpeechModelInstalled = [] { return false; };
    r.systemAvailable = [] { return true; };
    r.transcribeSystem = [](const QString& path, DictationEngine::Recognizers::Done<QString> done) {
        SystemSpeechRecognizer::shared().transcribe(path, [done](std::expected<QString, SystemSpeechRecognizer::Error> text) {
            done(text ? std::expected<QString, QString>(*text) : std::unexpected(SystemSpeechRecognizer::description(text.error())));
        });
    };
    d.recognizers = r;
    FakeWorkspace workspace; // no app in front: the text goes to the app's own field
    d.workspace = &workspace;
    d.delivery = DictationEngine::Delivery{};
    d.temporaryFolder = TestSupport::homeFolder();
    d.transcriptsFolder = TestSupport::homeFolder() + "/Transcripts";
    DictationEngine::Inputs inputs;
    inputs.selectedModel = "whisper-small-mlx";
    inputs.microphone = "quorvel_lost_mic.monitor";
    DictationEngine engine([inputs] { return inputs; }, std::move(d));
    std::optional<QString> delivered;
    QStringList toasts;
    QObject::connect(&engine, &DictationEngine::pendingTextReady, [&](const QString& t) { delivered = t; });
    QObject::connect(&engine, &DictationEngine::errorToastRequested, [&](const QString& m, const QString&, double) { toasts << m; });

    bool started = false;
    engine.startListening([&] { started = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return started; }, std::chrono::seconds(10)));
    ASSERT_TRUE(engine.isListening()) << (engine.error() ? engine.error()->errorDescription().toStdString() : "");
    QProcess speech;
    speech.start(QStringLiteral("paplay"), {"--latency-msec=1000", "--device=quorvel_lost_mic", SpeechTestModels::speak(SpokenPhrases::openWindow.spoken)});
    ASSERT_TRUE(TestSupport::waitFor([&] { return speech.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    TestSupport::pump(std::chrono::milliseconds(300));

    unload(); // the microphone goes away; nobody asks the dictation to stop
    ASSERT_TRUE(TestSupport::waitFor([&] { return !engine.isListening(); }, std::chrono::seconds(10))) << "still listening to nothing";
    ASSERT_TRUE(TestSupport::waitFor([&] { return delivered.has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(delivered->toLower().contains(SpokenPhrases::openWindow.heard)) << delivered->toStdString();
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_TRUE(toasts.first().contains("microphone went away")) << toasts.join(" | ").toStdString();
    warm.kill();
    warm.waitForFinished(3000);
}

} // namespace
