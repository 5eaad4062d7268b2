// A dictation started and stopped from the Dictation tab: "Start Dictation", flite's kal16 voice
// into the null sink that is the default microphone, "Stop". No speech model is installed and
// the model hub is a closed loopback port, so the recognition falls back to the system
// recognizer (pocketsphinx); the tab shows the exact words spoken.
// Runs in its own ctest entry (UIDictationEndToEnd: keyboard, clipboard and microphone locks, xcb).

#include "State/AppState.h"
#include "Dictation/DictationEngine.h"
#include "Platform/SettingsStore.h"
#include "UI/MainWindow/DictationView.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/MainWindow.h"
#include "UI/MainWindow/TranscriptBox.h"

#include "Dictation/SpeechTestModels.h"
#include "App/MainWindowContent.h"
#include "UITestSupport.h"

#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(UIDictationEndToEnd, StartAndStopFromTheTabShowTheExactText)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_UI_DICTATION_E2E"))
        GTEST_SKIP() << "runs in the UIDictationEndToEnd ctest entry (keyboard, clipboard and microphone locks)";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);

    // A port nobody listens on: every download fails at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    SettingsStore& settings = SettingsStore::shared();
    settings.setString("modelHubBaseURL", QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    settings.setBool("useAppleSpeechFallback", true);

    AppState& state = AppState::shared();
    state.setHasMicrophonePermission(true);
    ServiceCalls fakes;
    MainWindow window(state, mainWindowContent(), fakes.services());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* tab = qobject_cast<DictationView*>(window.mainView()->currentScreen());
    ASSERT_NE(tab, nullptr);

    const QString spoken = "i have twenty five apples on march third";
    const QString wav = SpeechTestModels::speak(spoken);
    DictationEngine* engine = state.dictationEngine();
    buttonNamed(tab, "Start Dictation")->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine->isListening(); }, 10s)) << "the dictation did not start";
    EXPECT_EQ(tab->title(), QString("Listening..."));
    TestSupport::pump(300ms);
    QProcess play;
    play.start("paplay", {"--device=virtmic", wav});
    ASSERT_TRUE(TestSupport::waitFor([&] { return play.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
    TestSupport::pump(400ms);
    buttonNamed(tab, "Stop")->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return state.dictationState().kind() == DictationState::Kind::idle; }, 120s));
    // The tab shows the transcript the dictation left in the state: the words as recognised.
    EXPECT_TRUE(TestSupport::waitFor([&] { return tab->transcriptBox()->transcript() == spoken; }, 15s))
        << tab->transcriptBox()->transcript().toStdString();
    EXPECT_TRUE(buttonNamed(tab, "Start Dictation")->isEnabled());
}
