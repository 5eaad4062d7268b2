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
#include "Meetings/DiarizationEngine.h"
#include "Platform/SharedRegistry.h"
#include "UI/Kit/DiarizedTranscriptView.h"
#include "DiarizationTestModels.h"
#include "UITestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
class UIDictationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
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
    }
    /// The main window on the Dictation tab.
    void open()
    {
        state = &AppState::shared();
        state->permissionStatus().setHasMicrophonePermission(true);
        // Copy goes to the real clipboard of the test's X server (the entry holds its lock).
        ScreenServices services = fakes.services();
        services.copyText = ScreenServices::system().copyText;
        // Save hands its text to the save panel; the panel's answer is a file in the test's home.
        services.saveText = [this](const QString& text, const QString&, const QString& name) {
            savedText = text;
            return std::optional<QString>(TestSupport::homeFolder() + "/" + name);
        };
        window = std::make_unique<MainWindow>(*state, mainWindowContent(), services);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        tab = qobject_cast<DictationView*>(window->mainView()->currentScreen());
        ASSERT_NE(tab, nullptr);
    }
    /// "Start Dictation", `wav` into the microphone, "Stop", and the dictation's end.
    void dictate(const QString& wav)
    {
        DictationEngine* engine = state->dictationEngine();
        buttonNamed(tab, "Start Dictation")->click();
        ASSERT_TRUE(TestSupport::waitFor([&] { return engine->isListening(); }, 10s)) << "the dictation did not start";
        EXPECT_EQ(tab->title(), QString("Listening..."));
        TestSupport::pump(300ms);
        QProcess play;
        play.start("paplay", {"--latency-msec=1000", "--device=virtmic", wav});
        ASSERT_TRUE(TestSupport::waitFor([&] { return play.state() == QProcess::NotRunning; }, 30s));
        EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
        TestSupport::pump(400ms);
        buttonNamed(tab, "Stop")->click();
        ASSERT_TRUE(TestSupport::waitFor([&] { return state->dictationStatus().dictationState().kind() == DictationState::Kind::idle; }, 180s));
    }

    ServiceCalls fakes;
    AppState* state = nullptr;
    std::unique_ptr<MainWindow> window;
    DictationView* tab = nullptr;
    std::optional<QString> savedText;
};
}

TEST_F(UIDictationEndToEnd, StartAndStopFromTheTabShowTheExactText)
{
    open();
    const QString spoken = "i have twenty five apples on march third";
    dictate(SpeechTestModels::speak(spoken));
    // The tab shows the transcript the dictation left in the state: the words as recognised.
    EXPECT_TRUE(TestSupport::waitFor([&] { return tab->transcriptBox()->transcript() == spoken; }, 15s))
        << tab->transcriptBox()->transcript().toStdString();
    EXPECT_TRUE(buttonNamed(tab, "Start Dictation")->isEnabled());
}

// "Identify speakers" on a real recording: flite's kal16 and slt voices take turns into the
// microphone; the system recognizer's words are labelled by the diarization (the pitch models
// of the tests stand in for the speaker models no package ships). The tab shows two speakers;
// renaming one reaches the transcript that Copy puts on the clipboard.
TEST_F(UIDictationEndToEnd, TwoVoicesGiveTwoSpeakersThatCanBeRenamedAndCopied)
{
    DiarizationEngine::Dependencies env;
    env.models = [] { return std::expected<std::unique_ptr<SpeakerModels>, QString>(std::make_unique<DiarizationTestModels::PitchModels>()); };
    SharedRegistry::install<DiarizationEngine>(std::make_unique<DiarizationEngine>(std::move(env)));
    open();
    QCheckBox* identify = nullptr;
    for (QCheckBox* box : tab->findChildren<QCheckBox*>())
        if (box->text() == "Identify speakers")
            identify = box;
    ASSERT_NE(identify, nullptr);
    identify->click();
    ASSERT_TRUE(state->meetingState().enableDiarization());

    std::vector<double> borders;
    const QString wav = DiarizationTestModels::twoVoiceSpeech({"the weather is nice today", "i will bring the report tomorrow"}, &borders);
    ASSERT_FALSE(wav.isEmpty());
    dictate(wav);

    // The state takes the engine's transcript on its next turn, as the other test waits for it.
    EXPECT_TRUE(TestSupport::waitFor([&] { return state->dictationStatus().currentTranscript().contains("weather"); }, 15s))
        << state->dictationStatus().currentTranscript().toStdString();
    ASSERT_TRUE(state->meetingState().diarizedTranscript()) << state->dictationStatus().currentTranscript().toStdString();
    // What was heard where, for a failure's message.
    QString heard;
    for (const DiarizedSegment& segment : state->meetingState().diarizedTranscript()->segments)
        heard += QStringLiteral("%1 %2-%3 s: %4\n").arg(segment.speaker.id).arg(segment.startTime, 0, 'f', 2).arg(segment.endTime, 0, 'f', 2).arg(segment.text);
    heard += QStringLiteral("turn borders:");
    for (double border : borders)
        heard += QStringLiteral(" %1 s").arg(border, 0, 'f', 2);
    EXPECT_EQ(state->meetingState().diarizedTranscript()->speakers.size(), 2) << heard.toStdString();
    DiarizedTranscriptView* view = nullptr;
    ASSERT_TRUE(TestSupport::waitFor([&] { return (view = tab->transcriptBox()->diarizedView()) != nullptr; }, 5s));
    ASSERT_EQ(view->chips().size(), 2);

    // Rename the first speaker in its chip.
    SpeakerChip* chip = view->chips()[0];
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(chip->isEditing());
    chip->field()->setText("Alice");
    QTest::keyClick(chip->field(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitFor([&] { return state->dictationStatus().currentTranscript().startsWith("[Alice]"); }, 5s))
        << state->dictationStatus().currentTranscript().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        view = tab->transcriptBox()->diarizedView();
        return view && view->chips().size() == 2 && view->chips()[0]->accessibleName() == "Rename speaker Alice";
    }, 5s));

    buttonNamed(tab, "Copy")->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, state->dictationStatus().currentTranscript());
    EXPECT_TRUE(copied.startsWith("[Alice]\n")) << copied.toStdString();
    EXPECT_EQ(copied.count('['), 2) << copied.toStdString() << "\n" << heard.toStdString();
    // Save gives the same renamed transcript.
    buttonNamed(tab, "Save")->click();
    ASSERT_TRUE(savedText.has_value());
    EXPECT_EQ(*savedText, copied);

    const QDir shots(qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR", QDir::tempPath()));
    window->grab().save(shots.filePath("dictation-speakers.png"));
}
