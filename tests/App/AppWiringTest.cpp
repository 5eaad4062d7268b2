// The glue between the app state and the dictation engine: every input the engine reads comes
// from the state as it is at the moment of asking, and every report the engine sends lands in
// the state's property or toast.

#include "AppStateFixture.h"

#include "State/AppWiring.h"
#include "State/AppWiringAgent.h"
#include "Assistant/AgentService.h"
#include "Meetings/DiarizationEngine.h"
#include "Meetings/MeetingRecorder.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

using Inputs = DictationEngine::Inputs;

class AppWiring : public ::testing::Test {
protected:
    void SetUp() override { state = &world.make(); }
    Inputs inputs() const { return state->dictationEngine()->inputs(); }
    DictationEngine& engine() const { return *state->dictationEngine(); }

    AppStateWorld world;
    AppState* state = nullptr;
};

TEST_F(AppWiring, EachInputIsReadFromTheStateWhenAsked)
{
    struct Case {
        const char* field;
        std::function<void(AppState&, AppStateWorld&)> change;
        std::function<bool(const Inputs&)> shows; ///< false before the change, true after
    };
    const auto editor = FakeWorkspace::app(4242, "org.example.Editor");
    const std::vector<Case> cases = {
        {"selectedModel", [](AppState& s, auto&) { s.modelSelection().setSelectedSTTModel("whisper-small-mlx"); },
         [](const Inputs& i) { return i.selectedModel == "whisper-small-mlx"; }},
        {"autoPunctuation", [](AppState& s, auto&) { s.dictationSettings().setAutoPunctuation(false); },
         [](const Inputs& i) { return !i.autoPunctuation; }},
        {"removeFillerWords", [](AppState&, AppStateWorld& w) { w.store().setBool("removeFillerWords", false); },
         [](const Inputs& i) { return !i.removeFillerWords; }},
        {"dictationModeRaw", [](AppState& s, auto&) { s.dictationSettings().setDictationModeRaw("append"); },
         [](const Inputs& i) { return i.dictationModeRaw == "append"; }},
        {"commandModeEnabled", [](AppState& s, auto&) { s.dictationSettings().setCommandModeEnabled(true); },
         [](const Inputs& i) { return i.commandModeEnabled; }},
        {"includeSelectedTextContext", [](AppState& s, auto&) { s.dictationSettings().setIncludeSelectedTextContext(true); },
         [](const Inputs& i) { return i.includeSelectedTextContext; }},
        {"includeClipboardContext", [](AppState& s, auto&) { s.dictationSettings().setIncludeClipboardContext(true); },
         [](const Inputs& i) { return i.includeClipboardContext; }},
        {"useSystemSpeechFallback", [](AppState& s, auto&) { s.dictationSettings().setUseAppleSpeechFallback(true); },
         [](const Inputs& i) { return i.useSystemSpeechFallback; }},
        {"transcriptionMode", [](AppState& s, auto&) { s.dictationStatus().setTranscriptionMode(TranscriptionMode::agent); },
         [](const Inputs& i) { return i.transcriptionMode == TranscriptionMode::agent; }},
        {"categoryOverride", [](AppState& s, auto&) { s.dictationSettings().setManualCategoryOverride(AppCategory::developer); },
         [](const Inputs& i) { return i.categoryOverride == AppCategory::developer; }},
        {"lastExternalApp", [editor](AppState&, AppStateWorld& w) {
             w.workspace.bringForward(editor);
             QCoreApplication::processEvents(); // the state takes the activation on its next turn
         },
         [](const Inputs& i) { return i.lastExternalApp && i.lastExternalApp->bundleIdentifier == "org.example.Editor"; }},
        {"downloadedModels", [](AppState& s, auto&) { s.modelSelection().setDownloadedModels({"whisper-small-mlx"}); },
         [](const Inputs& i) { return i.downloadedModels == QSet<QString>{"whisper-small-mlx"}; }},
        {"language", [](AppState& s, auto&) { s.dictationSettings().setSelectedLanguage("de"); },
         [](const Inputs& i) { return i.language == "de"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_FALSE(c.shows(inputs()));
        c.change(*state, world);
        EXPECT_TRUE(c.shows(inputs()));
    }
}

TEST_F(AppWiring, EachDictationReportLandsInTheState)
{
    struct Case {
        const char* report;
        std::function<void(DictationEngine&)> emitIt;
        std::function<bool(const AppState&)> shows;
    };
    DictationContext context;
    context.selectedText = QString("picked");
    const std::vector<Case> cases = {
        {"status", [](DictationEngine& e) { emit e.processingStatusChanged(QString("Analyzing command...")); },
         [](const AppState& s) { return s.dictationStatus().processingStatus() == std::optional<QString>("Analyzing command..."); }},
        {"another step's end keeps the status", [](DictationEngine& e) { emit e.processingStatusEnded("Preparing"); },
         [](const AppState& s) { return s.dictationStatus().processingStatus() == std::optional<QString>("Analyzing command..."); }},
        {"its own end clears it", [](DictationEngine& e) { emit e.processingStatusEnded("Analyzing command..."); },
         [](const AppState& s) { return !s.dictationStatus().processingStatus().has_value(); }},
        {"toast", [](DictationEngine& e) { emit e.errorToastRequested("Nemotron couldn't run", "nemotron-transcribe-failed", 12); },
         [](const AppState& s) { return s.notices().errorToast() == std::optional<QString>("Nemotron couldn't run"); }},
        {"a keyed toast shows once per run", [](DictationEngine& e) { emit e.errorToastRequested("again", "nemotron-transcribe-failed", 12); },
         [](const AppState& s) { return s.notices().errorToast() == std::optional<QString>("Nemotron couldn't run"); }},
        {"an unkeyed toast always shows", [](DictationEngine& e) { emit e.errorToastRequested("plain", QString(), 5); },
         [](const AppState& s) { return s.notices().errorToast() == std::optional<QString>("plain"); }},
        {"result card", [](DictationEngine& e) { emit e.resultCardRequested("Summary", "short", QString("long"), "summarize"); },
         [](const AppState& s) {
             return s.windowState().showResultOverlay()
                 && s.windowState().resultOverlayContent() == AppState::AgentResultContent{"Summary", "short", QString("long"), "summarize"};
         }},
        // No field of the app's takes it (none is open): it waits on the clipboard, and the user is told.
        {"pending text no field takes", [](DictationEngine& e) { emit e.pendingTextReady("note text"); },
         [](const AppState& s) {
             return !s.dictationStatus().pendingDictationText() && s.notices().errorToast().value_or(QString()).startsWith("No text field of Quorvel's")
                 && QGuiApplication::clipboard()->text() == "note text";
         }},
        {"captured context", [context](DictationEngine& e) { emit e.capturedContextChanged(context); },
         [](const AppState& s) { return s.capturedContext && s.capturedContext->selectedText == std::optional<QString>("picked"); }},
        {"context forgotten", [](DictationEngine& e) { emit e.capturedContextChanged(std::nullopt); },
         [](const AppState& s) { return s.capturedContext == nullptr; }},
        // Published values reach the state on its next turn.
        {"listening", [](DictationEngine& e) { e.setIsListening(true); },
         [](const AppState& s) { return s.dictationStatus().isListening(); }},
        {"transcript", [](DictationEngine& e) { e.setCurrentTranscript("twelve apples"); },
         [](const AppState& s) { return s.dictationStatus().currentTranscript() == "twelve apples"; }},
        {"level", [](DictationEngine& e) { e.setAudioLevel(42); },
         [](const AppState& s) { return s.dictationStatus().audioLevel() == 42.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        c.emitIt(engine());
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.shows(*state));
    }
}

// A dictation started in one of the app's own windows goes to its field that takes the pending
// text (the Read Aloud editor, a note): nothing goes on the clipboard, and nothing is said.
TEST_F(AppWiring, PendingTextTakenByAFieldOfTheAppStaysThere)
{
    QGuiApplication::clipboard()->setText("the user's clipboard");
    std::optional<QString> taken;
    DictationStatus& status = state->dictationStatus();
    QObject::connect(&status, &DictationStatus::pendingDictationTextChanged, [&] {
        if (const auto text = status.pendingDictationText()) {
            taken = text;
            status.setPendingDictationText(std::nullopt);
        }
    });
    emit engine().pendingTextReady("into the editor");
    QCoreApplication::processEvents();
    EXPECT_EQ(taken, std::optional<QString>("into the editor"));
    EXPECT_FALSE(state->notices().errorToast().has_value());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "the user's clipboard");
}

TEST_F(AppWiring, MeetingRecordingsAreLabelledLiveByTheSharedDiarizationEngine)
{
    // Without a diarizer the recorder would skip live labelling and every meeting would take
    // the slower offline path.
    EXPECT_EQ(MeetingRecorder::shared().diarizer(), static_cast<StreamingDiarizer*>(&DiarizationEngine::shared()));
}

} // namespace

// The files an agent request is about: the file manager's selection the dictation took, else
// the files copied when it began, else those copied now, read from the clipboard.
TEST_F(AppWiring, TheAgentsFilesAreTheDictationsElseTheClipboards)
{
    auto file = [](const QString& name) {
        const QString path = TestSupport::homeFolder() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12345");
        return QUrl::fromLocalFile(path);
    };
    const QUrl selected = file("selected.txt"), copiedThen = file("copied-then.txt"), copiedNow = file("copied-now.txt");
    auto* mime = new QMimeData;
    mime->setUrls({copiedNow});
    QGuiApplication::clipboard()->setMimeData(mime);

    AgentService::Dependencies env;
    env.localModelID = [] { return std::nullopt; };
    env.isSystemCommand = [](const QString&) { return false; };
    AgentService agent(env);
    const auto connections = wireAgent(*state, agent);
    QString answer;
    QObject::connect(&agent, &AgentService::resultCardRequested, [&](const QString&, const QString& content, const auto&, const QString&) {
        answer = content;
    });

    DictationContext both, copiedOnly;
    both.selectedFiles = QList<QUrl>{selected};
    both.copiedFiles = {copiedThen};
    copiedOnly.copiedFiles = {copiedThen};
    const struct {
        const char* name;
        std::optional<DictationContext> context;
        QString about;
    } cases[] = {
        {"the file manager's selection", both, "selected.txt"},
        {"the files copied when the dictation began", copiedOnly, "copied-then.txt"},
        {"no context: the files copied now", std::nullopt, "copied-now.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emit engine().capturedContextChanged(c.context);
        QCoreApplication::processEvents();
        answer.clear();
        bool handled = false;
        agent.handleAgentMode("how big is this file", [&](bool h) { handled = h; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return handled; }));
        EXPECT_EQ(answer.toStdString(), (c.about + ": 5 bytes (5 bytes)").toStdString());
    }
    for (const auto& connection : connections)
        QObject::disconnect(connection);
}
