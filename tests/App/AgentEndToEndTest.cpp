// Agent mode as the user meets it. Spoken (see SpokenDictation.h): the agent keys (Alt and Shift)
// held through XTest while flite says a calculation; the request goes through the system
// recognizer, the text pipeline and the agent service's utility rules, and the agent result
// overlay's card shows the answer. Selected text: the "another app" helper's selection, read
// over the accessibility bus, is replaced by pasting ("make it shorter") or summarised onto the
// clipboard. Runs in the DictationEndToEnd ctest entry.

#include "State/AppWiringAgent.h"
#include "Assistant/AgentService.h"

#include "Models/LlamaContainerCache.h"
#include "Server/ExtensionsManager.h"
#include "System/TextAccessibilityHelper.h"

#include "LlamaTestModels.h"
#include "SpokenDictation.h"
#include "Dictation/SpokenPhrases.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>

using namespace std::chrono_literals;

namespace {
class AgentEndToEnd : public SpokenDictation {};
}

TEST_F(AgentEndToEnd, SpokenCalculationShowsItsAnswer)
{
    SettingsStore::shared().setBool("hasShownAgentOnboarding", true);
    // The system recognizer hears this sentence the same at every alignment of the recording to
    // its 10 ms frames ("fifteen percent" comes out "fifty percent" at a few of them).
    speakHolding(SpokenPhrases::calculation.spoken, {XK_Alt_L, XK_Shift_L});
    ASSERT_TRUE(TestSupport::waitFor([&] { return state->windowState().resultOverlayContent().has_value(); }, 30s)) << "no card";
    const auto card = *state->windowState().resultOverlayContent();
    EXPECT_EQ(card.title, "Calculator") << card.content.toStdString();
    EXPECT_TRUE(card.content.contains("= 17")) << card.content.toStdString();
    EXPECT_TRUE(state->windowState().showResultOverlay());
    // Nothing was typed into the app the user works in.
    EXPECT_EQ(app.fieldText("line"), "");
}

// A spoken conversion: the FFmpeg and Ghostscript extensions are installed (they wrap the
// system's tools), a WAV file and then a PDF are copied as files, and the spoken request waits
// in the overlay until Run, which makes the MP3 and the compressed PDF next to the originals.
TEST_F(AgentEndToEnd, SpokenConversionsRunTheExtensionsToolsAfterRun)
{
    SettingsStore::shared().setBool("hasShownAgentOnboarding", true);
    for (const char* id : {"ffmpeg", "ghostscript"}) {
        std::optional<std::expected<void, ExtensionError>> installed;
        ExtensionsManager::shared().installExtension(id, [&](std::expected<void, ExtensionError> r) { installed = r; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return installed.has_value(); }, 30s)) << id;
        ASSERT_TRUE(*installed) << id << ": " << installed->error().description().toStdString();
    }
    const QString folder = TestSupport::homeFolder() + "/Documents";
    QDir().mkpath(folder);
    const auto copyFile = [](const QString& path) {
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path)});
        QGuiApplication::clipboard()->setMimeData(mime);
    };
    // What was heard, for the failure message.
    QString heard;
    QObject::connect(&state->dictationStatus(), &DictationStatus::currentTranscriptChanged, state, [&] {
        if (!state->dictationStatus().currentTranscript().isEmpty())
            heard = state->dictationStatus().currentTranscript();
    });
    const auto runWaiting = [&](const QString& title) {
        AgentService& agent = AgentService::shared();
        EXPECT_TRUE(TestSupport::waitFor([&] { return agent.pendingCommand().has_value(); }, 30s))
            << "heard \"" << heard.toStdString() << "\"; "
            << (state->windowState().resultOverlayContent() ? state->windowState().resultOverlayContent()->title.toStdString() + ": " + state->windowState().resultOverlayContent()->content.toStdString()
                                              : std::string("no card"));
        if (!agent.pendingCommand())
            return;
        ASSERT_TRUE(state->windowState().resultOverlayContent());
        EXPECT_EQ(state->windowState().resultOverlayContent()->title, title);
        agent.runPendingCommand(agent.pendingCommand()->id); // the overlay's Run
    };

    const QString wav = SpeechTestModels::speak("good morning everyone");
    ASSERT_TRUE(QFile::copy(wav, folder + "/greeting.wav"));
    copyFile(folder + "/greeting.wav");
    // A request the system recognizer hears word for word from this voice, whatever the silence
    // before it ("convert this to m p three" it often mishears).
    speakHolding(SpokenPhrases::convertToMp3.spoken, {XK_Alt_L, XK_Shift_L});
    runWaiting("Convert to MP3?");
    EXPECT_TRUE(TestSupport::waitFor([&] { return QFileInfo(folder + "/greeting.mp3").size() > 0 && !AgentService::shared().toolProgress(); }, 60s));
    ASSERT_TRUE(state->windowState().resultOverlayContent());
    EXPECT_EQ(state->windowState().resultOverlayContent()->title, "Converted to MP3");

    {
        QPdfWriter writer(folder + "/notes.pdf"); // a small real PDF
        QPainter painter(&writer);
        painter.drawText(QPoint(200, 200), "Notes of the week");
    }
    copyFile(folder + "/notes.pdf");
    // "shrink" is what asks for the compression; the last word is heard as "final" at about
    // half the alignments ("compress this file" it often mishears).
    speakHolding(SpokenPhrases::shrinkFile.spoken, {XK_Alt_L, XK_Shift_L});
    runWaiting("Compress?");
    EXPECT_TRUE(TestSupport::waitFor([&] { return QFileInfo(folder + "/notes (compressed).pdf").size() > 0; }, 60s));
    EXPECT_EQ(app.fieldText("line"), "") << "nothing was typed into the app in front";
}

// ---- selected text in another app ------------------------------------------------------------------


namespace {
/// The dictation engine with the desktop's real delivery (activation, paste, clipboard) and an
/// agent service on the tiny test model, whose answer step gives `answer`.
struct SelectedTextWorld {
    QString modelsDir = TestSupport::homeFolder() + "/models";
    std::unique_ptr<LlamaContainerCache> cache;
    std::unique_ptr<AgentService> agent;
    std::unique_ptr<DictationEngine> engine;
    QString answer;
    QList<AppState::AgentResultContent> cards;

    SelectedTextWorld()
    {
        LlamaContainerCache::Dependencies env = LlamaContainerCache::defaultDependencies();
        env.find = [](const QString& id) -> std::optional<LlamaContainerCache::CatalogueEntry> {
            if (id != "tiny-qwen")
                return std::nullopt;
            return LlamaContainerCache::CatalogueEntry{"tiny-qwen", "Tiny", "tiny.gguf", std::nullopt};
        };
        env.modelsDirectory = [this] { return modelsDir; };
        cache = std::make_unique<LlamaContainerCache>(env);
        QDir().mkpath(modelsDir + "/tiny-qwen");
        QFile::link(LlamaTestModels::qwen(), modelsDir + "/tiny-qwen/tiny.gguf");
        AgentService::Dependencies a;
        a.localModelID = [] { return std::optional<QString>("tiny-qwen"); };
        a.cache = cache.get();
        a.maxTokens = 4;
        a.answerStep = [this](const QString&) { return answer; };
        agent = std::make_unique<AgentService>(a);

        DictationEngine::Inputs inputs;
        inputs.transcriptionMode = TranscriptionMode::agent;
        DictationEngine::Dependencies d;
        d.temporaryFolder = TestSupport::homeFolder();
        d.agent.handleAgentMode = [this](const QString& text, std::function<void(bool)> done) { agent->handleAgentMode(text, std::move(done)); };
        d.agent.handleSelectedTextRequest = [this](const QString& request, const QString& selected, TonePreference tone,
                                                   std::function<void(std::optional<DictationEngine::SelectedTextResult>)> done) {
            agent->handleSelectedTextRequest(request, selected, tone, [done](std::optional<AgentService::SelectedTextResult> r) {
                done(r ? std::optional(DictationEngine::SelectedTextResult{r->text, r->kind}) : std::nullopt);
            });
        };
        engine = std::make_unique<DictationEngine>([inputs] { return inputs; }, std::move(d));
        QObject::connect(engine.get(), &DictationEngine::resultCardRequested,
                         [this](const QString& t, const QString& c, const std::optional<QString>& o, const QString& k) { cards << AppState::AgentResultContent{t, c, o, k}; });
    }

    /// The helper's selection read over the accessibility bus, then the request.
    void request(AnotherAppProcess& app, const QString& spoken)
    {
        Workspace::RunningApplication target;
        target.processIdentifier = app.pid();
        target.bundleIdentifier = "quorvel-test-another-app";
        target.localizedName = "Another App";
        std::optional<QString> selected;
        bool read = false;
        TextAccessibilityHelper::getSelectedText(TextAccessibilityHelper::targetOf(target), [&](std::optional<QString> s) {
            selected = s;
            read = true;
        });
        ASSERT_TRUE(TestSupport::waitFor([&] { return read; }, std::chrono::seconds(10)));
        ASSERT_TRUE(selected && !selected->isEmpty()) << "no selection was read from the other app";
        DictationContext context;
        context.selectedText = selected;
        engine->setInjectionTarget(target, true, context);
        engine->setFinalTranscript(spoken);
        bool done = false;
        engine->processFinalTranscript([&] { done = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(300)));
    }
};
}

TEST(AgentSelectedTextEndToEnd, ShorterReplacesTheSelectionAndSummaryFillsTheClipboard)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_DICTATION_E2E"))
        GTEST_SKIP() << "runs in the DictationEndToEnd ctest entry (a desktop session of its own)";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    app.command("focus line");
    app.command("set line " + AnotherAppProcess::quoted("Intro: the meeting that was planned for Monday moves to Tuesday afternoon."));
    app.command("select line 7 67");
    SelectedTextWorld w;

    w.answer = "the meeting moves to Tuesday.";
    w.request(app, "Make it shorter");
    EXPECT_TRUE(TestSupport::waitFor([&] { return app.fieldText("line") == "Intro: the meeting moves to Tuesday."; }, std::chrono::seconds(10)))
        << app.fieldText("line").toStdString();

    app.command("select line 0 6");
    w.answer = "An introduction label.";
    w.request(app, "Summarize this");
    ASSERT_FALSE(w.cards.isEmpty());
    EXPECT_EQ(w.cards.last().title, "Summary");
    EXPECT_EQ(w.cards.last().originalText.value_or(""), "Intro:");
    EXPECT_TRUE(TestSupport::waitFor([&] { return app.command("clipboard-get").value("text").toString() == "An introduction label."; },
                                     std::chrono::seconds(5)));
    EXPECT_EQ(app.fieldText("line"), "Intro: the meeting moves to Tuesday.") << "a summary must not replace the selection";
}
