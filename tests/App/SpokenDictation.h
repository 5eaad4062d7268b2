#pragma once
// A dictation as the user makes it: keys held through XTest while flite's kal16 voice speaks into
// the null sink that is the default microphone, released afterwards; no speech model is
// installed and the model hub is a closed loopback port, so the chain ends at the system
// recognizer (pocketsphinx). The "another app" helper holds the keyboard focus. Tests using it
// run in a ctest entry with a desktop session of its own, under xcb.

#include "State/AppState.h"
#include "State/AppWiring.h"
#include "Dictation/DictationEngine.h"
#include "Platform/SettingsStore.h"
#include "System/HotkeyManager.h"

#include "AnotherAppProcess.h"
#include "SpeechTestModels.h"
#include "TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

class SpokenDictation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_DICTATION_E2E"))
            GTEST_SKIP() << "runs in the DictationEndToEnd ctest entry (a desktop session of its own)";
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);

        // A port nobody listens on: every download fails at once.
                auto& settings = SettingsStore::shared();
        settings.setString("modelHubBaseURL", TestSupport::closedLoopbackUrl());
        settings.setBool("useAppleSpeechFallback", true);

        ASSERT_TRUE(app.start()) << app.error().toStdString();
        app.command("focus line");

        state = &AppState::shared();
        state->permissionStatus().setHasMicrophonePermission(true);
        hotkeys = std::make_unique<HotkeyManager>(settings);
        QObject::connect(hotkeys.get(), &HotkeyManager::startDictationRequested, state, [this] { state->startDictation(); }, Qt::QueuedConnection);
        QObject::connect(hotkeys.get(), &HotkeyManager::stopDictationRequested, state, [this] { state->stopDictation(); }, Qt::QueuedConnection);
        QObject::connect(hotkeys.get(), &HotkeyManager::startAgentDictationRequested, state,
                         [this] { state->startDictation(TranscriptionMode::agent); }, Qt::QueuedConnection);
        hotkeys->setupHotkeys();
        ASSERT_TRUE(hotkeys->isMonitoring()) << hotkeys->unavailableReason().toStdString();
        wireHotkeys(*state, *hotkeys);
        TestSupport::pump(std::chrono::milliseconds(200));
    }
    void TearDown() override
    {
        hotkeys.reset();
        if (display)
            XCloseDisplay(display);
    }

    void keys(const std::vector<KeySym>& held, bool press)
    {
        for (KeySym k : held)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, k), press, CurrentTime);
        XFlush(display);
    }
    void rightControl(bool press) { keys({XK_Control_R}, press); }

    /// Holds `held` while `sentence` plays into the microphone, then lets go, and waits until
    /// the dictation is over.
    void speakHolding(const QString& sentence, const std::vector<KeySym>& held)
    {
        using namespace std::chrono_literals;
        const QString wav = SpeechTestModels::speak(sentence);
        DictationEngine* engine = state->dictationEngine();
        keys(held, true);
        EXPECT_TRUE(TestSupport::waitFor([&] { return engine->isListening(); }, 10s)) << "the dictation did not start";
        TestSupport::pump(300ms);
        QProcess play;
        play.start("paplay", {"--latency-msec=1000", "--device=virtmic", wav});
        EXPECT_TRUE(TestSupport::waitFor([&] { return play.state() == QProcess::NotRunning; }, 30s));
        EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
        TestSupport::pump(400ms);
        std::vector<KeySym> released(held.rbegin(), held.rend());
        keys(released, false);
        EXPECT_TRUE(TestSupport::waitFor([&] { return state->dictationStatus().dictationState().kind() == DictationState::Kind::idle; }, 120s));
    }

    /// Holds the dictation key while `sentence` plays, and returns what the line edit holds
    /// once the dictation is over.
    QString dictate(const QString& sentence, const QString& expected)
    {
        speakHolding(sentence, {XK_Control_R});
        QString text;
        TestSupport::waitFor([&] {
            text = app.fieldText("line");
            return text == expected;
        }, std::chrono::seconds(15));
        return text;
    }

    Display* display = nullptr;
    AnotherAppProcess app;
    AppState* state = nullptr;
    std::unique_ptr<HotkeyManager> hotkeys;
};
