// A dictation must not lose audio when the machine is busy. A known 20-second signal is played
// into the test services' null sink (the default microphone) while every core the recording
// and the sound server run on is kept busy by this test's own processes (CpuLoad), and the
// dictation engine records it through its real
// PulseAudio recorder. The recording handed to the recognizer must hold the whole signal,
// sample for sample, in one piece (CapturedSignal). And what is said from the key press on is
// recorded, dictation after dictation, however busy the machine.
// Runs in its own ctest entry (DictationCaptureUnderLoad: a sound server of its own).

#include "Dictation/DictationEngine.h"
#include "Dictation/DictationEngineDefaults.h"
#include "Platform/AudioFile.h"

#include "CapturedSignal.h"
#include "TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace CapturedSignal;

namespace {
/// A dictation engine with the real PulseAudio recorder whose recognizer keeps the recording it
/// is handed (as a file, as the real ones get it).
struct RecordingEngine {
    std::vector<float> kept;
    double keptRate = 0;
    std::unique_ptr<DictationEngine> engine;

    RecordingEngine()
    {
        DictationEngine::Recognizers recognizers;
        recognizers.parakeetLoaded = [] { return true; };
        recognizers.transcribeParakeet = [this](const QString& path, DictationEngine::Recognizers::Done<QString> done) {
            if (auto audio = AudioFile::readMono(path)) {
                kept = audio->samples;
                keptRate = audio->sampleRate;
            }
            done(QStringLiteral("signal"));
        };
        DictationEngine::Delivery delivery;
        delivery.activate = [](const Workspace::RunningApplication&) { return true; };
        delivery.precedingText = [](const auto&, int) { return std::optional<QString>(QString()); };
        delivery.typeText = [](const QString&) {};
        delivery.pasteText = [](const QString&) {};
        DictationEngine::Dependencies deps;
        deps.recognizers = recognizers;
        deps.delivery = delivery;
        deps.temporaryFolder = TestSupport::homeFolder() + QStringLiteral("/recordings");
        deps.transcriptsFolder = TestSupport::homeFolder() + QStringLiteral("/transcripts");
        engine = std::make_unique<DictationEngine>([] { return DictationEngine::Inputs{}; }, deps);
    }
};
}

TEST(DictationCaptureUnderLoad, TheRecordingKeepsEverySampleWhileAllCoresAreBusy)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_CAPTURE_UNDER_LOAD"))
        GTEST_SKIP() << "runs in the DictationCaptureUnderLoad ctest entry (a sound server of its own)";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);

    const auto signal = write(TestSupport::homeFolder() + QStringLiteral("/signal.wav"), 20);
    ASSERT_TRUE(signal.has_value()) << signal.error().toStdString();

    RecordingEngine recording;
    DictationEngine& engine = *recording.engine;

    {
        CpuLoad load;
        ASSERT_TRUE(load.running());
        bool started = false;
        engine.startListening([&] { started = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return started && engine.isListening(); }, 30s)) << "the recorder did not start";
        TestSupport::pump(300ms);
        ASSERT_TRUE(play(signal->wav, 80s));
        TestSupport::pump(500ms);
        bool stopped = false;
        engine.stopListening([&] { stopped = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return stopped; }, 60s));
    }
    ASSERT_EQ(recording.keptRate, double(kRate));

    EXPECT_TRUE(keptWhole(recording.kept, signal->samples));
}

// The key press opens the microphone, and the speech starts with it: a signal played from the
// press on, after the 200 ms a person takes to start talking (the signal's lead-in), is in the
// recording from its first sample, for each of several dictations in a row on a machine whose
// cores are all busy. A connection to the sound server made at each press took up to 130 ms
// here and lost the first word of a dictation; the app connects once, at launch, as here.
TEST(DictationCaptureUnderLoad, EachDictationInARowRecordsFromThePress)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_CAPTURE_UNDER_LOAD"))
        GTEST_SKIP() << "runs in the DictationCaptureUnderLoad ctest entry (a sound server of its own)";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);

    const auto signal = write(TestSupport::homeFolder() + QStringLiteral("/word.wav"), 1);
    ASSERT_TRUE(signal.has_value()) << signal.error().toStdString();
    RecordingEngine recording;
    DictationEngine& engine = *recording.engine;
    DictationEngineDefaults::connectMicrophone();

    CpuLoad load;
    ASSERT_TRUE(load.running());
    for (int dictation = 1; dictation <= 5; ++dictation) {
        SCOPED_TRACE("dictation " + std::to_string(dictation));
        recording.kept.clear();
        // The press, and the speech with it.
        engine.prepareRecording();
        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=1000"), QStringLiteral("--device=virtmic"), signal->wav});
        bool started = false;
        engine.startListening([&] { started = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return started && engine.isListening(); }, 30s)) << "the recorder did not start";
        ASSERT_TRUE(TestSupport::waitFor([&] { return player.state() == QProcess::NotRunning; }, 60s)) << "the player did not end";
        ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
        TestSupport::pump(500ms);
        bool stopped = false;
        engine.stopListening([&] { stopped = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return stopped; }, 60s));
        ASSERT_EQ(recording.keptRate, double(kRate));
        EXPECT_TRUE(keptWhole(recording.kept, signal->samples));
    }
}
