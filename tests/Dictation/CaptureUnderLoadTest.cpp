// A dictation must not lose audio when the machine is busy. A known 20-second signal is played
// into the test services' null sink (the default microphone) while every core runs busy
// processes of this test's own, and the dictation engine records it through its real
// PulseAudio recorder. The recording handed to the recognizer must hold the whole signal,
// sample for sample, in one piece (CapturedSignal).
// Runs in its own ctest entry (DictationCaptureUnderLoad: microphone lock).

#include "Dictation/DictationEngine.h"
#include "Platform/AudioFile.h"

#include "CapturedSignal.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace CapturedSignal;

TEST(DictationCaptureUnderLoad, TheRecordingKeepsEverySampleWhileAllCoresAreBusy)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_CAPTURE_UNDER_LOAD"))
        GTEST_SKIP() << "runs in the DictationCaptureUnderLoad ctest entry (microphone lock)";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);

    const auto signal = write(TestSupport::homeFolder() + QStringLiteral("/signal.wav"), 20);
    ASSERT_TRUE(signal.has_value()) << signal.error().toStdString();

    // The recording reaches the recognizer as a file; this one keeps its samples.
    std::vector<float> kept;
    double keptRate = 0;
    DictationEngine::Recognizers recognizers;
    recognizers.parakeetLoaded = [] { return true; };
    recognizers.transcribeParakeet = [&](const QString& path, DictationEngine::Recognizers::Done<QString> done) {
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
    DictationEngine engine([] { return DictationEngine::Inputs{}; }, deps);

    {
        CpuLoad load;
        ASSERT_GT(load.processes(), 0u);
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
    ASSERT_EQ(keptRate, double(kRate));

    EXPECT_TRUE(keptWhole(kept, signal->samples));
}
