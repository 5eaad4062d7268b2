// The first-run setup walked as a new user does, on a fresh profile, against a loopback model
// hub that serves tiny random Parakeet and Whisper models and answers 404 for everything else:
// "Whisper Small" is added under "Browse more models", Ctrl+Shift+D is captured through XTest as
// the dictation shortcut, and the setup is finished. Afterwards the Whisper file is on disk and in
// the speech-model picker, the failed download was shown, the shortcut is stored and starts a
// dictation, and the next launch opens the main layout.
// Runs in its own ctest entry (UISetupWalk: a desktop session of its own, xcb).

#include "State/AppState.h"
#include "State/AppWiring.h"
#include "Dictation/DictationEngine.h"
#include "Models/ModelManager.h"
#include "Platform/SettingsStore.h"
#include "System/HotkeyManager.h"
#include "App/MainWindowContent.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/MainWindow.h"
#include "UI/MainWindow/STTModelPicker.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Kit/DictationHotkeyRow.h"

#include "Dictation/SpeechTestModels.h"
#include "Models/HubTestServer.h"
#include "UITestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

struct Keyboard {
    Display* display = XOpenDisplay(nullptr);
    ~Keyboard()
    {
        if (display)
            XCloseDisplay(display);
    }
    void key(KeySym sym, bool press)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), press, CurrentTime);
        XFlush(display);
        TestSupport::pump(60ms);
    }
    void controlShiftD()
    {
        key(XK_Control_L, true);
        key(XK_Shift_L, true);
        key(XK_d, true);
        key(XK_d, false);
        key(XK_Shift_L, false);
        key(XK_Control_L, false);
    }
};

void press(OnboardingView* setup, const QString& text) { pressOn([setup] { return setup->page(); }, text); }
}

TEST(UISetupWalk, ANewUserIsSetUpAndTheShortcutDictates)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_UI_SETUP_WALK"))
        GTEST_SKIP() << "runs in the UISetupWalk ctest entry (a desktop session of its own)";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    Keyboard keyboard;
    ASSERT_NE(keyboard.display, nullptr);

    HubTestServer hub;
    ASSERT_TRUE(hub.listen());
    hub.addFile("ggml-org/parakeet-GGUF", "ggml-parakeet-tdt-0.6b-v3-q8_0.bin", readAll(SpeechTestModels::path("parakeet")));
    hub.addFile("ggerganov/whisper.cpp", "ggml-small.bin", readAll(SpeechTestModels::path("whisper")));
    SettingsStore& settings = SettingsStore::shared();
    settings.setString("modelHubBaseURL", hub.baseUrl());
    ASSERT_FALSE(settings.contains("hasCompletedOnboarding")); // a fresh profile

    AppState& state = AppState::shared();
    state.windowState().setShowOnboarding(!settings.boolOr("hasCompletedOnboarding", false));
    HotkeyManager& hotkeys = HotkeyManager::shared();
    QObject::connect(&hotkeys, &HotkeyManager::startDictationRequested, &state, [&] { state.startDictation(); }, Qt::QueuedConnection);
    QObject::connect(&hotkeys, &HotkeyManager::stopDictationRequested, &state, [&] { state.stopDictation(); }, Qt::QueuedConnection);
    hotkeys.setupHotkeys();
    ASSERT_TRUE(hotkeys.isMonitoring());
    const auto hotkeyWiring = wireHotkeys(state, hotkeys);

    MainWindow window(state, mainWindowContent());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    auto* setup = qobject_cast<OnboardingView*>(window.mainView()->onboarding());
    ASSERT_NE(setup, nullptr);

    press(setup, "Get Started");
    ASSERT_EQ(setup->currentStep(), Onboarding::Step::pickKit);
    press(setup, "Browse more models");
    auto* whisper = setup->page()->findChild<QAbstractButton*>("model:whisper-small-mlx");
    ASSERT_NE(whisper, nullptr);
    whisper->click();
    settle();
    ASSERT_TRUE(setup->selectedModels().contains("whisper-small-mlx"));
    press(setup, "Download & Continue");
    ASSERT_TRUE(TestSupport::waitFor([&] { return setup->currentStep() == Onboarding::Step::demo; }, 60s));
    EXPECT_FALSE(setup->speechModelError().has_value()) << setup->speechModelError().value_or("").toStdString();
    ASSERT_TRUE(setup->backgroundDownloadIds().contains("whisper-small-mlx"));

    // The language model and the voice are not on the hub: the status line says so.
    EXPECT_TRUE(TestSupport::waitFor([&] {
        settle();
        auto* line = setup->page()->findChild<QLabel*>("statusText");
        return line && line->text().startsWith("Couldn't download");
    }, 60s));
    EXPECT_TRUE(TestSupport::waitFor([&] { return state.modelSelection().downloadedModels().contains("whisper-small-mlx"); }, 60s));

    press(setup, "Set it up for me");
    ASSERT_EQ(setup->currentStep(), Onboarding::Step::permissions);
    QAbstractButton* next = setup->page()->findChild<QAbstractButton*>("primary");
    ASSERT_NE(next, nullptr);
    next->click();
    settle();
    ASSERT_EQ(setup->currentStep(), Onboarding::Step::hotkey);

    // The custom card listens; Ctrl+Shift+D is typed on the real keyboard.
    setup->page()->findChild<QAbstractButton*>("preset2")->click();
    settle();
    auto* row = setup->page()->findChild<DictationHotkeyRow*>();
    ASSERT_NE(row, nullptr);
    window.activateWindow();
    row->setFocus();
    ASSERT_TRUE(TestSupport::waitFor([&] { return row->hasFocus(); }, 5s));
    keyboard.controlShiftD();
    ASSERT_TRUE(TestSupport::waitFor([&] { return settings.intOr("dictationKeyCode", 0) == 2; }, 5s));
    EXPECT_EQ(settings.intOr("dictationModifiers", 0), 0x60000);
    EXPECT_EQ(settings.stringOr("dictationTriggerStyle", ""), QString("hold"));
    settle();

    press(setup, "Finish Setup");
    press(setup, "Start Using Quorvel");
    EXPECT_TRUE(settings.boolOr("hasCompletedOnboarding", false));
    EXPECT_FALSE(window.mainView()->isShowingOnboarding());

    // The Whisper model is on disk and offered by the picker.
    EXPECT_TRUE(ModelManager::shared().isModelDownloaded("whisper-small-mlx"));
    auto* picker = window.mainView()->currentScreen()->findChild<STTModelPicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_GE(picker->menu()->findData("whisper-small-mlx"), 0);

    // The captured shortcut starts a dictation.
    state.permissionStatus().setHasMicrophonePermission(true);
    keyboard.controlShiftD();
    EXPECT_TRUE(TestSupport::waitFor([&] { return state.dictationEngine()->isListening(); }, 10s));
    state.stopDictation();
    TestSupport::waitFor([&] { return state.dictationStatus().dictationState().kind() == DictationState::Kind::idle; }, 60s);

    // The next launch opens the main layout.
    AppStateWorld next_launch;
    AppState& relaunched = next_launch.make();
    relaunched.windowState().setShowOnboarding(!settings.boolOr("hasCompletedOnboarding", false));
    MainView view(relaunched, mainWindowContent(), ScreenServices{});
    EXPECT_FALSE(view.isShowingOnboarding());
}
