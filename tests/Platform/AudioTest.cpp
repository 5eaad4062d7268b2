#include "Platform/AudioDecoder.h"
#include "Platform/AudioFile.h"
#include "Platform/AudioInput.h"
#include "Platform/AudioOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <csignal>
#include <mutex>
#include <thread>

#include "PeakMemory.h"
#include "SilentSoundServer.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

TEST(AudioFile, ResampleTable)
{
    std::vector<float> ramp(48000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    EXPECT_EQ(AudioFile::resample(ramp, 16000, 16000), ramp); // equal rates: unchanged
    const auto third = AudioFile::resample(ramp, 48000, 16000);
    ASSERT_EQ(third.size(), 16000u);
    for (size_t i : {0u, 1u, 2u, 15999u})
        EXPECT_FLOAT_EQ(third[i], float(3 * i)); // every third sample, f always 0
    const std::vector<float> thousand(ramp.begin(), ramp.begin() + 1000);
    const auto cd = AudioFile::resample(thousand, 44100, 16000);
    EXPECT_EQ(cd.size(), 362u);
    EXPECT_NEAR(cd[1], 2.75625f, 1e-4); // position 2.75625 interpolates between 2 and 3
    EXPECT_TRUE(AudioFile::resample({}, 48000, 16000).empty());
}

// A long recording decodes into a buffer of its own size: at no length does the decoding hold
// much more than the samples it returns (a buffer grown by doubling held up to twice as much).
TEST(AudioDecoder, ALongRecordingDecodesInMemoryOfItsOwnSize)
{
    QTemporaryDir dir;
    const QString brief = dir.filePath("brief.wav");
    ASSERT_TRUE(AudioFile::writePcm16Wav(brief, std::vector<float>(16000, 0.25f), 16000).has_value());
    ASSERT_TRUE(AudioDecoder::decode(brief, 16000, 1).has_value()); // the decoder's libraries, loaded once
    for (const double minutes : {4.3, 5.4, 6.6, 8.8}) {
        const QString path = dir.filePath(QStringLiteral("long-%1.wav").arg(minutes));
        ASSERT_TRUE(AudioFile::writePcm16Wav(path, std::vector<float>(size_t(minutes * 60 * 16000), 0.25f), 16000).has_value());
        const qint64 before = PeakMemory::restart();
        auto decoded = AudioDecoder::decode(path, 16000, 1);
        const qint64 peak = PeakMemory::statusBytes("VmHWM:") - before;
        ASSERT_TRUE(decoded.has_value()) << decoded.error().toStdString();
        const double bytes = double(decoded->samples.size() * sizeof(float));
        EXPECT_EQ(decoded->frames(), size_t(minutes * 60 * 16000));
        EXPECT_LE(double(peak), 1.2 * bytes + 8e6) << minutes << " minutes: " << peak / 1e6 << " MB for " << bytes / 1e6 << " MB of samples";
    }
}

TEST(AudioFile, Pcm16ConversionAndWavRoundTrip)
{
    struct Case { float in; qint16 out; };
    for (auto c : {Case{1.5f, 32767}, Case{-2.0f, -32767}, Case{0.5f, 16383}, Case{-0.5f, -16383}, Case{0.0f, 0}, Case{1.0f, 32767}})
        EXPECT_EQ(AudioFile::toPcm16(c.in), c.out) << c.in;

    QTemporaryDir dir;
    const QString path = dir.filePath("rec.wav");
    std::vector<float> samples{0.0f, 0.25f, -0.25f, 1.0f, -1.0f};
    auto written = AudioFile::writePcm16Wav(path, samples, 16000);
    ASSERT_TRUE(written.has_value()) << written.error().toStdString();
    EXPECT_EQ(*written, 10);
    EXPECT_EQ(QFile(path).size(), 44 + 10);
    auto read = AudioFile::readMono(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->sampleRate, 16000);
    ASSERT_EQ(read->samples.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(read->samples[i], samples[i], 1.0 / 32767);

    // A path that runs through a regular file cannot be written: an error, not a silent success.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(AudioFile::writePcm16Wav(dir.filePath("blocker/rec.wav"), samples, 16000).has_value());
    EXPECT_FALSE(AudioFile::readMono(dir.filePath("missing.wav")).has_value());
}

TEST(AudioInput, CapturesWhatIsPlayedIntoTheDefaultSource)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    AudioInput input;
    auto format = input.inputFormat();
    ASSERT_TRUE(format.has_value()) << AudioInput::description(format.error()).toStdString();
    EXPECT_EQ(format->sampleRate, 16000);
    EXPECT_EQ(format->channels, 1);
    EXPECT_EQ(format->sourceName, QString("virtmic.monitor"));

    std::mutex m;
    std::vector<float> captured;
    std::atomic<bool> onMainThread{false};
    const auto mainThread = QThread::currentThread();
    ASSERT_TRUE(input.start(*format, [&](const float* s, size_t n) {
        if (QThread::currentThread() == mainThread)
            onMainThread = true;
        std::lock_guard lock(m);
        captured.insert(captured.end(), s, s + n);
    }).has_value());
    EXPECT_TRUE(input.isRunning());

    QTemporaryDir dir;
    std::vector<float> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (i / 8) % 2 ? 0.5f : -0.5f;
    ASSERT_TRUE(AudioFile::writePcm16Wav(dir.filePath("tone.wav"), tone, 16000).has_value());
    QProcess player;
    player.start("paplay", {"--latency-msec=1000", "--device=virtmic", dir.filePath("tone.wav")});
    ASSERT_TRUE(player.waitForFinished(10000));
    TestSupport::pump(300ms);
    input.stop();
    EXPECT_FALSE(input.isRunning());
    EXPECT_FALSE(onMainThread);

    std::lock_guard lock(m);
    size_t loud = 0;
    for (float s : captured)
        if (std::fabs(s) > 0.4f)
            ++loud;
    EXPECT_NEAR(double(loud), 8000.0, 160.0);
}

TEST(AudioInput, UnusableFormatOrSourceIsAnError)
{
    AudioInput input;
    EXPECT_EQ(input.start(AudioInput::Format{0, 1, {}}, [](const float*, size_t) {}).error(), AudioInput::Error::invalidFormat);
    // The rest needs PulseAudio (inside the test services a missing server fails the test).
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    EXPECT_EQ(input.inputFormat("no-such-source").error(), AudioInput::Error::noSource);
}

// Opening a stream never holds the caller while the sound server takes its time: the start
// returns with the stream current while the server still sits on the connection, samples queue
// meanwhile, and what the server finally does (here: it goes away) is reported to the start that
// is still current, never to one that was stopped or replaced.
TEST(AudioOutput, OpeningAStreamNeverWaitsOnTheSoundServerAndReportsBack)
{
    SilentSoundServer silent;
    ASSERT_TRUE(silent.listen());
    AudioOutput output(QStringLiteral("Test output"));
    struct Report {
        AudioOutput::StreamId stream;
        AudioOutput::Error error;
    };
    std::mutex mutex;
    QList<QPair<int, Report>> reports; // which start, what it heard
    auto handler = [&](int which) {
        return [&, which](AudioOutput::StreamId stream, AudioOutput::Error error) {
            std::lock_guard lock(mutex);
            reports.append({which, Report{stream, error}});
        };
    };
    auto heard = [&] {
        std::lock_guard lock(mutex);
        return reports;
    };

    // A start that is stopped before the server answers hears nothing.
    const auto first = output.start(24000, QString(), handler(1));
    ASSERT_TRUE(first.has_value()) << "the start waited for the server and failed";
    ASSERT_TRUE(TestSupport::waitFor([&] { return silent.hasClient(); }, 30s));
    EXPECT_TRUE(output.isStarted());
    const std::vector<float> samples(2400, 0.1f);
    output.enqueue(*first, samples.data(), samples.size());
    EXPECT_EQ(output.queuedFrames(), 2400);
    output.stop();
    EXPECT_FALSE(output.isStarted());

    // The current start hears that the server went away.
    const auto second = output.start(24000, QString(), handler(2));
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);
    ASSERT_TRUE(TestSupport::waitFor([&] {
        silent.dropClients();
        return !heard().isEmpty();
    }, 30s));
    const auto got = heard();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].first, 2);
    EXPECT_EQ(got[0].second.stream, *second);
    EXPECT_EQ(got[0].second.error, AudioOutput::Error::serverUnavailable);
    EXPECT_FALSE(output.isStarted());
    EXPECT_EQ(output.queuedFrames(), 0);
}

// A stream announced ahead connects while its producer gets ready, and the start that follows
// takes that attempt's outcome: a server that goes away while it is being connected fails the
// start once, without a second wait for it.
TEST(AudioOutput, APreparedConnectionServesTheStartThatFollows)
{
    SilentSoundServer silent;
    ASSERT_TRUE(silent.listen());
    AudioOutput output(QStringLiteral("Test output"));
    output.prepare();
    ASSERT_TRUE(TestSupport::waitFor([&] { return silent.hasClient(); }, 30s));
    EXPECT_FALSE(output.isStarted()) << "preparing opened no stream";
    std::mutex mutex;
    QList<AudioOutput::Error> errors;
    const auto started = output.start(24000, QString(), [&](AudioOutput::StreamId, AudioOutput::Error error) {
        std::lock_guard lock(mutex);
        errors.append(error);
    });
    ASSERT_TRUE(started.has_value());
    ASSERT_TRUE(TestSupport::waitFor([&] {
        silent.dropClients();
        std::lock_guard lock(mutex);
        return !errors.isEmpty();
    }, 30s));
    std::lock_guard lock(mutex);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], AudioOutput::Error::serverUnavailable);
    EXPECT_FALSE(output.isStarted());
}

// Run only by the test below, in a child of this test binary: plays 1.5 s of a 1 kHz square
// wave at full tilt (every sample at +-0.5) into the default sink and waits until it is heard.
TEST(AudioOutputChild, DISABLED_PlaysATone)
{
    AudioOutput output(QStringLiteral("Test tone"));
    const auto stream = output.start(16000);
    ASSERT_TRUE(stream.has_value());
    std::vector<float> tone(24000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (i / 8) % 2 ? 0.5f : -0.5f;
    output.enqueue(*stream, tone.data(), tone.size());
    std::atomic<bool> drained = false;
    output.finish(*stream, [&] { drained = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return drained.load(); }, 60s)) << "the tone was never heard to its end";
}

// A player held off the CPU while it plays (a busy machine keeps a thread waiting for a core
// for most of a second) must not leave a hole in what is heard: the sound server holds enough
// of the queued audio to play on meanwhile. The tone is played by a child process, stopped
// (SIGSTOP) once the tone is heard and continued 800 ms later; the monitor of the sink must
// hear the 1.5 s of it in one piece.
TEST(AudioOutput, PlaybackHasNoHoleWhileThePlayerGetsNoCpu)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    AudioInput input;
    const auto format = input.inputFormat();
    ASSERT_TRUE(format.has_value()) << AudioInput::description(format.error()).toStdString();
    ASSERT_EQ(format->sampleRate, 16000);
    std::mutex m;
    std::vector<float> captured;
    auto loud = [&] {
        std::lock_guard lock(m);
        return std::count_if(captured.begin(), captured.end(), [](float s) { return std::fabs(s) > 0.4f; });
    };
    ASSERT_TRUE(input.start(*format, [&](const float* s, size_t n) {
        std::lock_guard lock(m);
        captured.insert(captured.end(), s, s + n);
    }).has_value());

    struct Player {
        QProcess process;
        ~Player()
        {
            if (process.state() == QProcess::NotRunning)
                return;
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(10000);
        }
    } player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_OUTPUT"));
    env.remove(QStringLiteral("XML_OUTPUT_FILE"));
    player.process.setProcessEnvironment(env);
    player.process.setProcessChannelMode(QProcess::MergedChannels);
    player.process.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=AudioOutputChild.DISABLED_PlaysATone")});
    ASSERT_TRUE(player.process.waitForStarted(30000));
    // 50 ms of the tone heard: the player has handed the server what it will hand it at once.
    ASSERT_TRUE(TestSupport::waitFor([&] { return loud() > 800; }, 60s)) << "the tone was never heard";
    const pid_t pid = pid_t(player.process.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    std::this_thread::sleep_for(800ms); // how long the player gets no CPU: what the test is about
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(player.process.waitForFinished(60000));
    EXPECT_EQ(player.process.exitCode(), 0) << player.process.readAll().toStdString();
    TestSupport::pump(300ms);
    input.stop();

    std::lock_guard lock(m);
    const auto first = std::find_if(captured.begin(), captured.end(), [](float s) { return std::fabs(s) > 0.4f; });
    const auto last = std::find_if(captured.rbegin(), captured.rend(), [](float s) { return std::fabs(s) > 0.4f; });
    ASSERT_NE(first, captured.end());
    const double heard = double(std::count_if(first, last.base(), [](float s) { return std::fabs(s) > 0.4f; }));
    const double span = double(last.base() - first);
    EXPECT_NEAR(heard, 24000.0, 160.0) << "the tone was not heard whole";
    EXPECT_LT(span - heard, 160.0) << "a hole of " << (span - heard) / 16.0 << " ms in the tone";
}
