#include "Platform/AudioFile.h"
#include "Platform/AudioInput.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>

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
