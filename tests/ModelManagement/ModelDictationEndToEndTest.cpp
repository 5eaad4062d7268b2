// A speech model fetched in the Models tab is the one that transcribes the next dictation: the
// random Whisper model is downloaded from the loopback hub, chosen with "Use", and a dictation
// (Right Control held through XTest while flite speaks into the null-sink microphone) is
// transcribed by Whisper from that file, not the fallback recognizer, and lands in another app.
// Runs in its own ctest entry, in a desktop session of its own (xcb).

#include "State/AppState.h"
#include "State/AppWiring.h"
#include "Dictation/DictationEngine.h"
#include "Dictation/WhisperSTTEngine.h"
#include "HubTestServer.h"
#include "Models/ModelManager.h"
#include "Platform/SettingsStore.h"
#include "System/HotkeyManager.h"
#include "UI/ModelManagement/ModelSheets.h"
#include "UI/ModelManagement/ModelsRedesignView.h"

#include "AnotherAppProcess.h"
#include "SpeechTestModels.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

bool clickButton(QWidget& root, const QString& name)
{
    QAbstractButton* b = nullptr;
    if (!TestSupport::waitFor([&] { return (b = root.findChild<QAbstractButton*>(name)) != nullptr; }))
        return false;
    b->click();
    return true;
}

TEST(ModelDictationEndToEnd, AWhisperModelDownloadedAndUsedInTheModelsTabTranscribesTheNextDictation)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_MODEL_E2E"))
        GTEST_SKIP() << "runs in the ModelDictationEndToEnd ctest entry (a desktop session of its own)";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    HubTestServer hub;
    ASSERT_TRUE(hub.listen());
    QFile whisper(SpeechTestModels::path("whisper"));
    ASSERT_TRUE(whisper.open(QIODevice::ReadOnly));
    hub.addFile("ggerganov/whisper.cpp", "ggml-small.bin", whisper.readAll());
    auto& settings = SettingsStore::shared();
    settings.setString("modelHubBaseURL", hub.baseUrl());
    SpeechTestModels::useWhisperTestOptions(WhisperSTTEngine::shared());

    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    app.command("focus line");
    AppState& state = AppState::shared();
    state.permissionStatus().setHasMicrophonePermission(true);

    {
        ModelsRedesignView tab(ModelSheets::dependenciesOf(state));
        tab.show();
        ASSERT_TRUE(clickButton(tab, "download:whisper-small-mlx"));
        ASSERT_TRUE(TestSupport::waitFor([&] { return state.modelSelection().downloadedModels().contains("whisper-small-mlx"); }, 30s));
        ASSERT_TRUE(clickButton(tab, "use:whisper-small-mlx"));
        ASSERT_EQ(state.modelSelection().selectedSTTModel(), "whisper-small-mlx");
    }
    app.command("focus line");

    auto hotkeys = std::make_unique<HotkeyManager>(settings);
    QObject::connect(hotkeys.get(), &HotkeyManager::startDictationRequested, &state, [&] { state.startDictation(); }, Qt::QueuedConnection);
    QObject::connect(hotkeys.get(), &HotkeyManager::stopDictationRequested, &state, [&] { state.stopDictation(); }, Qt::QueuedConnection);
    hotkeys->setupHotkeys();
    ASSERT_TRUE(hotkeys->isMonitoring()) << hotkeys->unavailableReason().toStdString();
    const auto hotkeyWiring = wireHotkeys(state, *hotkeys);
    TestSupport::pump(200ms);

    const QString wav = SpeechTestModels::speak("i have twenty five apples");
    auto key = [&](bool press) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_R), press, CurrentTime);
        XFlush(display);
    };
    key(true);
    ASSERT_TRUE(TestSupport::waitFor([&] { return state.dictationEngine()->isListening(); }, 10s)) << "the dictation did not start";
    TestSupport::pump(300ms);
    QProcess play;
    play.start("paplay", {"--latency-msec=1000", "--device=virtmic", wav});
    EXPECT_TRUE(TestSupport::waitFor([&] { return play.state() == QProcess::NotRunning; }, 30s));
    TestSupport::pump(400ms);
    key(false);
    EXPECT_TRUE(TestSupport::waitFor([&] { return state.dictationStatus().dictationState().kind() == DictationState::Kind::idle; }, 120s));

    // Whisper ran, on the downloaded model, and its (random-weight) words reached the other app.
    WhisperSTTEngine& engine = WhisperSTTEngine::shared();
    EXPECT_TRUE(TestSupport::waitFor([&] { return engine.isLoaded(); }, 5s)); // published after the "Ready!" pause
    EXPECT_EQ(engine.currentModelId(), "whisper-small-mlx");
    EXPECT_FALSE(engine.transcription().trimmed().isEmpty());
    QString text;
    EXPECT_TRUE(TestSupport::waitFor([&] {
        text = app.fieldText("line");
        return !text.trimmed().isEmpty();
    }, 15s));
    EXPECT_NE(text.toLower().trimmed(), QString("i have 25 apples")) << "the fallback recognizer wrote it";
    hotkeys.reset();
    XCloseDisplay(display);
}

}
