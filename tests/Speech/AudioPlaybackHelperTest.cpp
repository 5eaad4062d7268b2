// The shared audio helpers: temporary WAV names in the app's own folder, the float WAV writer,
// and the shared file player with pause, resume and stop.

#include "Platform/AppPaths.h"
#include "Platform/AudioFile.h"
#include "Speech/AudioPlaybackHelper.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(AudioPlaybackHelper, TemporaryFilesAndFloatWav)
{
    const QString a = AudioPlaybackHelper::temporaryWAVURL("qwen3");
    const QString b = AudioPlaybackHelper::temporaryWAVURL("qwen3");
    EXPECT_NE(a, b);
    EXPECT_TRUE(QRegularExpression("^qwen3_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$").match(QFileInfo(a).fileName()).hasMatch())
        << a.toStdString();
    EXPECT_TRUE(a.startsWith(AppPaths::cacheFolder()));
    EXPECT_EQ(QFile::permissions(QFileInfo(a).path()) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());

    ASSERT_TRUE(AudioPlaybackHelper::writeWAV(std::vector<float>(24000, 0.25f), 24000, a).has_value());
    const auto audio = AudioFile::readMono(a);
    ASSERT_TRUE(audio.has_value()) << audio.error().toStdString();
    EXPECT_EQ(audio->sampleRate, 24000);
    EXPECT_DOUBLE_EQ(audio->durationSeconds(), 1.0);
    EXPECT_FLOAT_EQ(audio->samples[100], 0.25f); // float samples, not rounded to 16 bits
    EXPECT_EQ(AudioPlaybackHelper::writeWAV({0.1f}, 0, b).error().error, AudioPlaybackHelper::AudioHelperError::formatCreationFailed);
}

TEST(AudioPlaybackHelper, SharedPlayerPausesAndStops)
{
    std::optional<std::optional<AudioPlaybackHelper::Failure>> missing;
    AudioPlaybackHelper::playFile("/nowhere/x.wav", [&](std::optional<AudioPlaybackHelper::Failure> f) { missing = f; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return missing.has_value(); }));
    ASSERT_TRUE(missing->has_value());
    EXPECT_EQ((*missing)->description(), "Audio file not found: /nowhere/x.wav");

    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    const QString path = AudioPlaybackHelper::temporaryWAVURL("test");
    ASSERT_TRUE(AudioPlaybackHelper::writeWAV(std::vector<float>(48000, 0.1f), 24000, path).has_value()); // 2 s
    std::optional<std::optional<AudioPlaybackHelper::Failure>> ended;
    AudioPlaybackHelper::playFile(path, [&](std::optional<AudioPlaybackHelper::Failure> f) { ended = f; });
    TestSupport::pump(200ms);
    AudioPlaybackHelper::pause();
    EXPECT_TRUE(AudioPlaybackHelper::isPaused());
    TestSupport::pump(2500ms); // longer than the file: a paused file keeps its caller waiting
    EXPECT_FALSE(ended.has_value());
    AudioPlaybackHelper::resume();
    EXPECT_FALSE(AudioPlaybackHelper::isPaused());
    AudioPlaybackHelper::stopPlayback();
    ASSERT_TRUE(ended.has_value()); // a stop ends the wait at once, without an error
    EXPECT_FALSE(ended->has_value());

    // Played to its end.
    ended.reset();
    AudioPlaybackHelper::playFile(path, [&](std::optional<AudioPlaybackHelper::Failure> f) { ended = f; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return ended.has_value(); }, 10s));
    EXPECT_FALSE(ended->has_value());
}
