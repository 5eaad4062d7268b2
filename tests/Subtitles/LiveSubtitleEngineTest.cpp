// The live subtitle engine on a fake clock, with captured blocks pushed by the test, a scripted
// voice-activity model and a recogniser the test answers: the interval and energy gates, each
// chunk judged on its own probability, the worker that ends with its run (so the next run
// transcribes), the save of the latest run only, the history limit, our own read-aloud dropped,
// and the start failures.

#include "Platform/Clock.h"
#include "Subtitles/LiveTestWorld.h"
#include "SilentSoundServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(LiveSubtitleEngine, ChunksPassTheEnergyGateEveryInterval)
{
    Live live(false);
    ASSERT_TRUE(live.engine->start().has_value());
    EXPECT_TRUE(live.engine->isRunning());
    EXPECT_EQ(live.engine->vadState(), QStringLiteral("listening"));
    EXPECT_FALSE(live.vad->isLoaded()); // the energy gate decides

    live.play(1.0, 0.3f);
    EXPECT_TRUE(live.recognizer->requests.empty()); // not before 1.5 s
    live.play(0.6, 0.3f);
    ASSERT_EQ(live.recognizer->requests.size(), 1u);
    EXPECT_EQ(live.engine->vadState(), QStringLiteral("speech"));
    EXPECT_TRUE(live.engine->isTranscribing());
    // The first chunk holds only what was captured so far and starts before 0.
    EXPECT_LT(live.recognizer->requests[0].first.size(), size_t(48000));

    live.recognizer->answer(0, QStringLiteral("um hello there"));
    EXPECT_EQ(live.engine->currentSubtitle(), QStringLiteral("Hello there")); // fillers stripped
    ASSERT_EQ(live.engine->subtitleHistory().size(), 1);
    const SubtitleEntry entry = live.engine->subtitleHistory()[0];
    EXPECT_NEAR(entry.endTime, 1.5, 0.051);
    EXPECT_NEAR(entry.startTime, entry.endTime - 3.0, 1e-9);

    // Quiet: rejected on every tick once the interval has passed.
    live.play(3.0, 0.001f);
    EXPECT_EQ(live.recognizer->requests.size(), 1u);
    EXPECT_EQ(live.engine->vadState(), QStringLiteral("listening"));
    // An empty or filler-only result adds nothing and keeps the line.
    live.play(3.0, 0.3f);
    ASSERT_GE(live.recognizer->requests.size(), 2u);
    live.recognizer->answer(1, QStringLiteral("uh"));
    EXPECT_EQ(live.engine->subtitleHistory().size(), 1);
    EXPECT_EQ(live.engine->currentSubtitle(), QStringLiteral("Hello there"));
}

TEST(LiveSubtitleEngine, EachChunkIsJudgedOnItsOwnProbability)
{
    Live live(true);
    ASSERT_TRUE(live.engine->start().has_value());
    ASSERT_TRUE(live.vad->isLoaded());
    // The very first chunk of speech passes (it is not judged on an earlier chunk's value).
    ASSERT_TRUE(live.speakUntilRequests(1));
    EXPECT_GE(live.engine->lastVADProbability(), 0.5f);
    live.recognizer->answer(0, QStringLiteral("first words"));

    // Silence: the next chunks are judged on their own silence and dropped, although the last
    // evaluated chunk was speech.
    live.engine->ringBuffer().clear();
    for (int i = 0; i < 30; ++i) {
        live.play(0.1, 0.0f);
        TestSupport::pump(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(TestSupport::waitFor([&] { return live.engine->vadState() == QStringLiteral("listening"); }));
    EXPECT_EQ(live.recognizer->requests.size(), 1u);
    EXPECT_LT(live.engine->lastVADProbability(), 0.5f);
}

TEST(LiveSubtitleEngine, TheNextSessionTranscribesAndTheSaveHoldsOnlyIt)
{
    Live live(false);
    ASSERT_TRUE(live.engine->start().has_value());
    live.play(1.6, 0.3f);
    ASSERT_EQ(live.recognizer->requests.size(), 1u);
    live.recognizer->answer(0, QStringLiteral("first session"));
    live.play(1.5, 0.3f);
    ASSERT_EQ(live.recognizer->requests.size(), 2u);
    live.engine->stop(); // while a recognition is in flight
    EXPECT_FALSE(live.engine->isRunning());
    EXPECT_FALSE(live.capturing);
    EXPECT_EQ(live.engine->vadState(), QStringLiteral("idle"));
    EXPECT_TRUE(live.engine->currentSubtitle().isEmpty());
    EXPECT_FALSE(live.engine->hasWorker());
    live.recognizer->answer(1, QStringLiteral("late words")); // the stopped run's result is dropped
    EXPECT_EQ(live.engine->subtitleHistory().size(), 1);

    ASSERT_TRUE(live.engine->start().has_value());
    live.play(1.6, 0.3f);
    ASSERT_EQ(live.recognizer->requests.size(), 3u); // a new worker took the chunk
    live.recognizer->answer(2, QStringLiteral("second session"));
    live.play(1.5, 0.3f);
    ASSERT_EQ(live.recognizer->requests.size(), 4u);
    live.recognizer->answer(3, QStringLiteral("more of it"));
    live.engine->stop();
    EXPECT_EQ(live.engine->subtitleHistory().size(), 3); // the history spans sessions

    const auto saved = live.engine->saveSession();
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->segments.size(), 2);
    EXPECT_EQ(saved->segments[0].text, QStringLiteral("Second session"));
    EXPECT_LT(saved->segments[0].startTime, saved->segments[1].startTime);
    EXPECT_DOUBLE_EQ(saved->sourceDuration, saved->segments[1].endTime);
    EXPECT_EQ(saved->sourceType, SubtitleSourceType::live);
    EXPECT_EQ(saved->processingState, SubtitleProject::ProcessingState::completed);
    EXPECT_TRUE(saved->title.startsWith(QStringLiteral("Live - ")));
    EXPECT_EQ(live.storage.projects().size(), 1);
    EXPECT_EQ(live.engine->saveSession(QStringLiteral("Named"))->title, QStringLiteral("Named"));
}

TEST(LiveSubtitleEngine, HistoryKeepsTheLatestHundredLines)
{
    Live live(false);
    ASSERT_TRUE(live.engine->start().has_value());
    for (int i = 0; i < 101; ++i) {
        live.play(1.5, 0.3f);
        ASSERT_EQ(live.recognizer->requests.size(), size_t(i + 1));
        live.recognizer->answer(size_t(i), QStringLiteral("line %1").arg(i));
    }
    ASSERT_EQ(live.engine->subtitleHistory().size(), 100);
    EXPECT_EQ(live.engine->subtitleHistory().first().text, QStringLiteral("Line 1"));
}

TEST(LiveSubtitleEngine, OurOwnReadAloudIsNotCaptured)
{
    Live live(false);
    ASSERT_TRUE(live.engine->start().has_value());
    live.engine->setOwnPlaybackActive(true);
    live.play(2.0, 0.3f);
    EXPECT_EQ(live.engine->ringBuffer().availableSamples(), 0u);
    EXPECT_TRUE(live.recognizer->requests.empty());
    live.engine->setOwnPlaybackActive(false);
    live.play(1.0, 0.3f);
    EXPECT_EQ(live.recognizer->requests.size(), 1u);
}

TEST(LiveSubtitleEngine, ALoadFailureEndsTheSessionAndIsShown)
{
    Live live(false);
    live.recognizer->ready = false;
    live.recognizer->prepareError = QStringLiteral("no weights");
    ASSERT_TRUE(live.engine->start().has_value());
    EXPECT_EQ(live.recognizer->prepares, 1);
    EXPECT_EQ(live.engine->error(), std::optional<QString>(QStringLiteral("Failed to load model: no weights")));
    EXPECT_FALSE(live.engine->isModelLoading());
    // Nothing can be transcribed: the session does not go on "listening" for ever.
    EXPECT_FALSE(live.engine->isRunning());
    live.play(1.6, 0.3f);
    EXPECT_TRUE(live.recognizer->requests.empty());
    EXPECT_EQ(live.engine->queuedChunks(), 0u);
}

// The sound server is never waited on by the thread that starts the subtitles: with a server
// that takes the connection and does not answer, the start returns and the thread runs on; when
// the server goes away, the engine says that the output's sound could not be opened.
TEST(LiveSubtitleEngine, StartingNeverWaitsOnTheSoundServer)
{
    SilentSoundServer silent;
    ASSERT_TRUE(silent.listen());
    Live live(false);
    LiveSubtitleDependencies c;
    c.makeCapture = [] { return SystemAudioCapture::monitor(); };
    c.vad = live.vad.get();
    c.recognizer = live.recognizer;
    c.storage = &live.storage;
    c.clock = &live.clock;
    c.removeFillerWords = [] { return true; };
    LiveSubtitleEngine engine(LiveSubtitleConfig{}, c);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(engine.start().has_value());
    EXPECT_LT(took.elapsed(), 1000) << "the start waited for the sound server";
    EXPECT_TRUE(engine.isStarting());
    ASSERT_TRUE(TestSupport::waitFor([&] { return silent.hasClient(); }, 30s));
    const int before = ticks;
    ASSERT_TRUE(TestSupport::waitFor([&] { return ticks >= before + 5; }, 30s));
    EXPECT_FALSE(engine.error().has_value());
    ASSERT_TRUE(TestSupport::waitFor([&] {
        silent.dropClients();
        return engine.error().has_value();
    }, 30s));
    EXPECT_EQ(engine.error(), std::optional<QString>(LiveSubtitleEngine::permissionErrorText()));
    EXPECT_FALSE(engine.isStarting());
    EXPECT_FALSE(engine.isRunning());
}

TEST(LiveSubtitleEngine, StartFailuresSayWhy)
{
    {
        Live live(false);
        live.captureFailure = SystemAudioCapture::Failure::noAccess;
        const auto started = live.engine->start();
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error(), LiveSubtitleEngine::Error::noPermission);
        EXPECT_FALSE(live.engine->isRunning());
        EXPECT_EQ(live.engine->error(), std::optional<QString>(LiveSubtitleEngine::permissionErrorText()));
        live.captureFailure.reset();
        ASSERT_TRUE(live.engine->start().has_value());
        EXPECT_FALSE(live.engine->error().has_value()); // a later start clears it
        live.engine->start();                          // while running: only a warning
        EXPECT_TRUE(live.engine->isRunning());
    }
    {
        Live live(false);
        live.captureFailure = SystemAudioCapture::Failure::noMonitor;
        const auto started = live.engine->start();
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error(), LiveSubtitleEngine::Error::noDisplay);
        EXPECT_FALSE(live.engine->error().has_value());
        live.engine->stop(); // while idle: only a warning
        EXPECT_FALSE(live.engine->saveSession().has_value());
    }
}
