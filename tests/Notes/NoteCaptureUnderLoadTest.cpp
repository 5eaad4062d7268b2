// A note's recording must not lose audio when the machine is busy. A known 20-second signal is
// played into the test services' null sink (the default microphone) while every core the
// recording and the sound server run on is kept busy by this test's own processes (CpuLoad),
// and the notes recorder records it from the real microphone into
// its WAV file. The file must hold the whole signal, sample for sample, in one piece
// (CapturedSignal), up to its last sample although the recording is stopped as soon as the
// player has ended, as a user stops right after the last word.
// Runs in its own ctest entry (NotesCaptureUnderLoad: a sound server of its own).

#include "Notes/NoteRecorder.h"
#include "Platform/AudioFile.h"
#include "Platform/Clock.h"

#include "CapturedSignal.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace CapturedSignal;

TEST(NotesCaptureUnderLoad, TheRecordingKeepsEverySampleWhileAllCoresAreBusy)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_CAPTURE_UNDER_LOAD"))
        GTEST_SKIP() << "runs in the NotesCaptureUnderLoad ctest entry (a sound server of its own)";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);

    const auto signal = write(TestSupport::homeFolder() + QStringLiteral("/signal.wav"), 20);
    ASSERT_TRUE(signal.has_value()) << signal.error().toStdString();

    NoteRecorder recorder({}, sharedClock(), TestSupport::homeFolder() + QStringLiteral("/recordings"));
    std::optional<QString> path;
    {
        CpuLoad load;
        ASSERT_TRUE(load.running());
        const auto started = recorder.startRecording();
        ASSERT_TRUE(started.has_value()) << started.error().toStdString();
        // The microphone opens away from this thread: the recording runs once it has.
        ASSERT_TRUE(TestSupport::waitFor([&] { return recorder.isRecording(); }, 30s));
        TestSupport::pump(300ms);
        ASSERT_TRUE(play(signal->wav, 80s));
        path = recorder.stopRecording();
    }
    ASSERT_TRUE(path.has_value());
    const auto kept = AudioFile::readMono(*path);
    ASSERT_TRUE(kept.has_value()) << kept.error().toStdString();
    ASSERT_EQ(kept->sampleRate, double(kRate));
    EXPECT_TRUE(keptWhole(kept->samples, signal->samples));
}
