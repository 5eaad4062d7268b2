#include "AppStateFixture.h"

using namespace std::chrono_literals;

TEST(AppStateErrorToast, ClearsAfterItsDuration)
{
    AppStateWorld world;
    AppState& s = world.make();
    s.notices().showErrorToast("Download failed", std::nullopt, 6);
    EXPECT_EQ(s.notices().errorToast(), QString("Download failed"));
    world.clock.advance(5999ms);
    EXPECT_EQ(s.notices().errorToast(), QString("Download failed"));
    world.clock.advance(1ms);
    EXPECT_FALSE(s.notices().errorToast().has_value());
    EXPECT_EQ(s.notices().errorToastClearTask(), 0u);
}

TEST(AppStateErrorToast, AKeyedMessageShowsOnceAndLeavesTheCurrentToastAlone)
{
    AppStateWorld world;
    AppState& s = world.make();
    s.notices().showErrorToast("Transcription failed", QString("nemotron-transcribe-failed"), 12);
    world.clock.advance(4s);
    const auto timer = s.notices().errorToastClearTask();
    s.notices().showErrorToast("Transcription failed again", QString("nemotron-transcribe-failed"), 12);
    EXPECT_EQ(s.notices().errorToast(), QString("Transcription failed"));
    EXPECT_EQ(s.notices().errorToastClearTask(), timer); // the first timer still runs
    world.clock.advance(8s);                    // 12 s after the first toast
    EXPECT_FALSE(s.notices().errorToast().has_value());

    // Later in the run the key stays spent, even with nothing on screen...
    s.notices().showErrorToast("Transcription failed", QString("nemotron-transcribe-failed"), 12);
    EXPECT_FALSE(s.notices().errorToast().has_value());
    // ...until a completed download forgets the keys.
    s.notices().clearSurfacedErrorKeys();
    s.notices().showErrorToast("Transcription failed", QString("nemotron-transcribe-failed"), 12);
    EXPECT_EQ(s.notices().errorToast(), QString("Transcription failed"));
}

TEST(AppStateErrorToast, ANewerToastReplacesTheTextAndTheTimer)
{
    AppStateWorld world;
    AppState& s = world.make();
    s.notices().showErrorToast("first", std::nullopt, 6);
    world.clock.advance(5s);
    s.notices().showErrorToast("second", QString("llm-not-downloaded-gemma"), 5);
    EXPECT_EQ(s.notices().errorToast(), QString("second"));
    world.clock.advance(1500ms); // the first toast's time has passed: it must not clear the second
    EXPECT_EQ(s.notices().errorToast(), QString("second"));
    world.clock.advance(3500ms);
    EXPECT_FALSE(s.notices().errorToast().has_value());
    EXPECT_EQ(world.clock.pendingCount(), 0);
    EXPECT_TRUE(s.notices().surfacedErrorKeys().contains("llm-not-downloaded-gemma"));
}

TEST(AppStateErrorToast, APendingClearOutlivesNoState)
{
    AppStateWorld world;
    world.make().notices().showErrorToast("bye", std::nullopt, 2);
    world.state.reset();
    // The destroyed state's clear comes due while the next state shows its own toast: it
    // touches neither.
    AppState& next = world.make();
    next.notices().showErrorToast("hello", std::nullopt, 10);
    world.clock.advance(3s);
    EXPECT_EQ(next.notices().errorToast(), QString("hello"));
    EXPECT_EQ(world.clock.pendingCount(), 1); // only the new toast's clear is left
    world.clock.advance(7s);
    EXPECT_FALSE(next.notices().errorToast().has_value());
}
