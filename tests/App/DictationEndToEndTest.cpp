// A whole dictation as the user makes it: Right Control held through XTest while flite's kal16
// voice speaks into the null sink that is the default microphone, released afterwards; no speech
// model is installed and the model hub is a closed loopback port, so the chain ends at the
// system recognizer (pocketsphinx); the text pipeline writes numbers as digits, and the text
// arrives in the "another app" helper's line edit, typed when short and pasted when long.
// Runs in its own ctest entry (DictationEndToEnd: keyboard, clipboard and microphone locks, xcb).

#include "App/AppState.h"
#include "App/AppWiring.h"
#include "Dictation/DictationEngine.h"
#include "Platform/SettingsStore.h"
#include "System/HotkeyManager.h"

#include "AnotherAppProcess.h"
#include "SpeechTestModels.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

class DictationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_DICTATION_E2E"))
            GTEST_SKIP() << "runs in the DictationEndToEnd ctest entry (keyboard, clipboard and microphone locks)";
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);

        // A port nobody listens on: every download fails at once.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        auto& settings = SettingsStore::shared();
        settings.setString("modelHubBaseURL", QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        settings.setBool("useAppleSpeechFallback", true);

        ASSERT_TRUE(app.start()) << app.error().toStdString();
        app.command("focus line");

        state = &AppState::shared();
        state->setHasMicrophonePermission(true);
        hotkeys = std::make_unique<HotkeyManager>(settings);
        QObject::connect(hotkeys.get(), &HotkeyManager::startDictationRequested, state, [this] { state->startDictation(); }, Qt::QueuedConnection);
        QObject::connect(hotkeys.get(), &HotkeyManager::stopDictationRequested, state, [this] { state->stopDictation(); }, Qt::QueuedConnection);
        hotkeys->setupHotkeys();
        ASSERT_TRUE(hotkeys->isMonitoring()) << hotkeys->unavailableReason().toStdString();
        wireHotkeys(*state, *hotkeys);
        TestSupport::pump(200ms);
    }
    void TearDown() override
    {
        hotkeys.reset();
        if (display)
            XCloseDisplay(display);
    }

    void rightControl(bool press)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_R), press, CurrentTime);
        XFlush(display);
    }

    /// Holds the dictation key while `sentence` plays into the microphone, then lets go, and
    /// returns what the line edit holds once the dictation is over.
    QString dictate(const QString& sentence, const QString& expected)
    {
        const QString wav = SpeechTestModels::speak(sentence);
        DictationEngine* engine = state->dictationEngine();
        rightControl(true);
        EXPECT_TRUE(TestSupport::waitFor([&] { return engine->isListening(); }, 10s)) << "the dictation did not start";
        TestSupport::pump(300ms);
        QProcess play;
        play.start("paplay", {"--device=virtmic", wav});
        EXPECT_TRUE(TestSupport::waitFor([&] { return play.state() == QProcess::NotRunning; }, 30s));
        EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
        TestSupport::pump(400ms);
        rightControl(false);
        EXPECT_TRUE(TestSupport::waitFor([&] { return state->dictationState().kind() == DictationState::Kind::idle; }, 120s));
        QString text;
        TestSupport::waitFor([&] {
            text = app.fieldText("line");
            return text == expected;
        }, 15s);
        return text;
    }

    Display* display = nullptr;
    AnotherAppProcess app;
    AppState* state = nullptr;
    std::unique_ptr<HotkeyManager> hotkeys;
};

TEST_F(DictationEndToEnd, HeldKeySpeechLandsInAnotherAppTypedAndPasted)
{
    // Short: typed, the number and the date written as digits.
    const QString typed = "I have 25 apples on march 3";
    EXPECT_EQ(dictate("i have twenty five apples on march third", typed).toStdString(), typed.toStdString());
    ASSERT_FALSE(state->dictationEngine()->error().has_value()) << state->dictationEngine()->error()->errorDescription().toStdString();

    // Long (more than 100 characters): pasted, and the clipboard comes back afterwards.
    app.command("set line " + AnotherAppProcess::quoted(""));
    app.command("clipboard-set " + AnotherAppProcess::quoted("kept on the clipboard"));
    const QString pasted = "I would like to order 25 boxes of paper for the office and have them delivered on the 3rd of june please";
    EXPECT_EQ(dictate("i would like to order twenty five boxes of paper for the office and have them delivered on the third of june please", pasted)
                  .toStdString(),
              pasted.toStdString());
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return app.command("clipboard-get").value("text").toString() == "kept on the clipboard";
    }, 5s));
}

} // namespace
