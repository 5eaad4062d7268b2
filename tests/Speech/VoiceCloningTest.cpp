// Reference-voice recording: the level and length rules, the length check of a new voice, and real recordings of a tone played into the test
// services' null sink, from the microphone (the sink's monitor is the default source) and
// from the default sink's monitor as device audio.

#include "Platform/AppPaths.h"
#include "Platform/AudioFile.h"
#include "Platform/Clock.h"
#include "Speech/VoiceCloningEngine.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include "SilentSoundServer.h"

using namespace std::chrono_literals;
using Error = VoiceCloningEngine::VoiceCloningError::Kind;

TEST(VoiceCloning, LevelsAndLengths)
{
    const QList<std::pair<double, float>> levels = {{0, 1.0f}, {-30, 0.5f}, {-60, 0.0f}, {-80, 0.0f}};
    for (const auto& [db, level] : levels)
        EXPECT_FLOAT_EQ(VoiceCloningEngine::levelFromDecibels(db), level) << db;
    EXPECT_EQ(VoiceCloningEngine::samplesForDuration(2.5), 60000);
    EXPECT_EQ(VoiceCloningEngine::samplesForDuration(60), 1440000);
    const std::vector<float> halfScale(480, 0.5f); // about -6 dB
    EXPECT_NEAR(VoiceCloningEngine::levelOf(halfScale.data(), halfScale.size()), (-6.0206 + 60) / 60, 1e-3);
    EXPECT_EQ(VoiceCloningEngine::rawValue(VoiceCloningEngine::AudioSource::deviceAudio), "Device Audio");
}

TEST(VoiceCloning, DeviceAudioIsTheMeanOfTheFirstTwoChannels)
{
    // 1024 stereo frames: left 0.5, right -0.1 -> 0.2 each.
    std::vector<float> stereo(2048);
    for (size_t i = 0; i < 1024; ++i) {
        stereo[2 * i] = 0.5f;
        stereo[2 * i + 1] = -0.1f;
    }
    const std::vector<float> mixed = VoiceCloningEngine::mixToMono(stereo.data(), 1024, 2);
    ASSERT_EQ(mixed.size(), 1024u);
    EXPECT_FLOAT_EQ(mixed.front(), 0.2f);
    EXPECT_FLOAT_EQ(mixed.back(), 0.2f);
    // Four channels: the third and fourth play no part.
    const float quad[] = {1.0f, 0.0f, 9.0f, 9.0f, 0.0f, -1.0f, 9.0f, 9.0f};
    EXPECT_EQ(VoiceCloningEngine::mixToMono(quad, 2, 4), std::vector<float>({0.5f, -0.5f}));
    // A mono block of 4096 bytes is 1024 samples as they are.
    const std::vector<float> mono(1024, 0.25f);
    EXPECT_EQ(VoiceCloningEngine::mixToMono(mono.data(), 1024, 1), mono);
}

namespace {
QString writeTone(const QString& path, double seconds, int rate = 24000)
{
    std::vector<float> tone(size_t(seconds * rate));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (i / 12) % 2 ? 0.5f : -0.5f;
    EXPECT_TRUE(AudioFile::writePcm16Wav(path, tone, rate).has_value());
    return path;
}
}

TEST(VoiceCloning, ANewVoiceNeedsTenSecondsOfRecording)
{
    QTemporaryDir dir;
    VoiceCloningEngine engine;
    // The file exists, but it is 4 seconds long: too short.
    const auto shortVoice = engine.createClonedVoice(writeTone(dir.filePath("short.wav"), 4), "Short", VoiceCloneEngine::chatterboxTurbo);
    ASSERT_FALSE(shortVoice.has_value());
    EXPECT_EQ(shortVoice.error().kind, Error::audioTooShort);
    EXPECT_EQ(shortVoice.error().description(), "Recording is too short. Please record at least 10 seconds.");
    EXPECT_EQ(engine.createClonedVoice(dir.filePath("missing.wav"), "None", VoiceCloneEngine::chatterboxTurbo).error().kind, Error::audioTooShort);

    const auto voice = engine.createClonedVoice(writeTone(dir.filePath("long.wav"), 12), "Grandpa", VoiceCloneEngine::chatterboxFull);
    ASSERT_TRUE(voice.has_value()) << voice.error().description().toStdString();
    EXPECT_EQ(voice->name, "Grandpa");
    EXPECT_EQ(voice->sampleRate, 24000);
    EXPECT_NEAR(voice->durationSeconds, 12.0, 0.01);
    EXPECT_EQ(voice->preferredEngine, VoiceCloneEngine::chatterboxFull);
    const QString expected = AppPaths::dataSubfolder("Voices") + "/" + voice->id.toString(QUuid::WithoutBraces).toUpper() + "_reference.wav";
    EXPECT_EQ(voice->referenceAudioPath, expected);
    EXPECT_TRUE(QFile::exists(expected));
    EXPECT_EQ(QFile::permissions(expected) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_FALSE(engine.isProcessing());
}

TEST(VoiceCloning, RecordsATonePlayedIntoTheSinkFromBothSources)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    QTemporaryDir dir;
    const QString tone = writeTone(dir.filePath("tone.wav"), 1.0, 16000);
    for (auto source : {VoiceCloningEngine::AudioSource::microphone, VoiceCloningEngine::AudioSource::deviceAudio}) {
        SCOPED_TRACE(VoiceCloningEngine::rawValue(source).toStdString());
        VoiceCloningEngine engine;
        EXPECT_FALSE(engine.stopRecording().has_value()); // idle: nothing
        engine.setAudioSource(source);
        const auto started = engine.startRecording();
        ASSERT_TRUE(started.has_value()) << started.error().description().toStdString();
        EXPECT_TRUE(engine.isRecording());
        EXPECT_TRUE(engine.startRecording().has_value()); // already recording: nothing happens
        TestSupport::pump(300ms);
        QProcess player;
        player.start("paplay", {"--latency-msec=1000", "--device=virtmic", tone});
        // The event loop keeps running while the tone plays: the device recording's length
        // comes from its 0.1 s ticks. The level shows the tone.
        float loudestLevel = 0;
        ASSERT_TRUE(TestSupport::waitFor([&] {
            loudestLevel = std::max(loudestLevel, engine.recordingLevel());
            return player.state() == QProcess::NotRunning;
        }, 10s));
        TestSupport::pump(500ms);
        EXPECT_GT(loudestLevel, 0.5f);
        EXPECT_GT(engine.recordingDuration(), 1.0);
        const auto file = engine.stopRecording();
        EXPECT_FALSE(engine.isRecording());
        EXPECT_EQ(engine.recordingLevel(), 0.0f);
        ASSERT_TRUE(file.has_value());
        EXPECT_FALSE(file->startsWith(QDir::tempPath() + "/voice_clone")); // the app's own folder
        const auto audio = AudioFile::readMono(*file);
        ASSERT_TRUE(audio.has_value()) << audio.error().toStdString();
        EXPECT_EQ(audio->sampleRate, 24000);
        size_t loud = 0;
        for (float s : audio->samples)
            loud += std::fabs(s) > 0.3f;
        EXPECT_NEAR(double(loud), 24000.0, 2400.0); // one second of tone
        engine.cleanup();
        EXPECT_FALSE(QFile::exists(*file));
        engine.cleanup(); // twice is harmless
    }
}

// The sound server is never waited on by the thread that starts a reference recording: with a
// server that takes the connection and does not answer, the start returns and the thread runs
// on; when the server goes away, the recording ends with why.
TEST(VoiceCloning, StartingNeverWaitsOnTheSoundServer)
{
    using Kind = VoiceCloningEngine::VoiceCloningError::Kind;
    for (auto [source, kind] : {std::pair{VoiceCloningEngine::AudioSource::microphone, Kind::recordingFailed},
                                std::pair{VoiceCloningEngine::AudioSource::deviceAudio, Kind::screenRecordingNotAvailable}}) {
        SCOPED_TRACE(VoiceCloningEngine::rawValue(source).toStdString());
        SilentSoundServer silent;
        ASSERT_TRUE(silent.listen());
        VoiceCloningEngine engine;
        engine.setAudioSource(source);
        std::optional<VoiceCloningEngine::VoiceCloningError> failed;
        QObject::connect(&engine, &VoiceCloningEngine::recordingFailed, [&](const auto& error) { failed = error; });
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(engine.startRecording().has_value());
        EXPECT_LT(took.elapsed(), 1000) << "the start waited for the sound server";
        EXPECT_TRUE(engine.isRecording());
        ASSERT_TRUE(TestSupport::waitFor([&] { return silent.hasClient(); }, 30s));
        const int before = ticks;
        ASSERT_TRUE(TestSupport::waitFor([&] { return ticks >= before + 5; }, 30s));
        EXPECT_FALSE(failed.has_value());
        ASSERT_TRUE(TestSupport::waitFor([&] {
            silent.dropClients();
            return failed.has_value();
        }, 30s));
        EXPECT_EQ(failed->kind, kind);
        EXPECT_FALSE(engine.isRecording());
    }
}

TEST(VoiceCloning, DeviceRecordingStopsItselfAtSixtySeconds)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    FakeClock clock;
    VoiceCloningEngine engine(&clock);
    engine.setAudioSource(VoiceCloningEngine::AudioSource::deviceAudio);
    ASSERT_TRUE(engine.startRecording().has_value());
    TestSupport::pump(200ms); // some audio of the silent sink
    clock.advance(59900ms);
    EXPECT_TRUE(engine.isRecording());
    clock.advance(100ms);
    EXPECT_FALSE(engine.isRecording());
    EXPECT_GE(engine.recordingDuration(), 60.0);
    EXPECT_TRUE(engine.recordingURL().has_value());
}
