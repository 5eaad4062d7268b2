// Agent mode from the dictation's final transcript to the action: the dictation engine hands its
// agent requests to the agent service; a tiny random-weight GGUF model really generates, and the
// service's answer step swaps its noise for fixed answers. Apps, calendar files and mailto links
// go to a private desktop's handlers for real; a malformed answer ends in the dictation's help
// card; without a model the picker is asked for.

#include "Base/DebugConsole.h"
#include "Assistant/AgentService.h"
#include "Assistant/AppAutomationService.h"
#include "Dictation/DictationEngine.h"
#include "Models/LlamaContainerCache.h"
#include "Platform/SettingsStore.h"
#include "System/CommandModeHandler.h"

#include "LlamaTestModels.h"
#include "TestDesktop.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QThread>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <atomic>

using namespace std::chrono_literals;
using namespace TestDesktop;

namespace {

struct Card {
    QString title, content;
    std::optional<QString> original;
    QString kind;
};

struct AgentWorld {
    QString modelsDir = TestSupport::homeFolder() + "/models";
    std::unique_ptr<LlamaContainerCache> cache;
    std::unique_ptr<AgentService> agent;
    std::unique_ptr<DictationEngine> engine;
    DictationEngine::Inputs inputs;
    bool haveModel = true;
    QString fixedAnswer;          ///< what the answer step hands on
    /// The page in front's text (none: nothing readable); asked off the main thread.
    std::function<std::optional<QString>()> pageText;
    QStringList rawAnswers;       ///< what the model generated
    QStringList instructionsSeen;
    QList<Card> cards;
    QStringList pasted, clipboard;
    std::optional<QString> pending;
    int selectorRequests = 0;

    AgentWorld()
    {
        inputs.transcriptionMode = TranscriptionMode::agent;
        LlamaContainerCache::Dependencies env = LlamaContainerCache::defaultDependencies();
        env.find = [](const QString& id) -> std::optional<LlamaContainerCache::CatalogueEntry> {
            if (id != "tiny-qwen")
                return std::nullopt;
            return LlamaContainerCache::CatalogueEntry{"tiny-qwen", "Tiny", "tiny.gguf", std::nullopt};
        };
        env.modelsDirectory = [this] { return modelsDir; };
        cache = std::make_unique<LlamaContainerCache>(env);
        QDir().mkpath(modelsDir + "/tiny-qwen");
        const QString model = LlamaTestModels::qwen();
        EXPECT_FALSE(model.isEmpty());
        QFile::link(model, modelsDir + "/tiny-qwen/tiny.gguf");

        AgentService::Dependencies a;
        a.localModelID = [this]() -> std::optional<QString> { return haveModel ? std::optional<QString>("tiny-qwen") : std::nullopt; };
        a.cache = cache.get();
        a.maxTokens = 8;
        a.answerStep = [this](const QString& raw) {
            rawAnswers << raw;
            return fixedAnswer;
        };
        a.pageText = [this] { return pageText ? pageText() : std::nullopt; };
        a.shellFolder = TestSupport::homeFolder();
        a.timeZone = QTimeZone("Europe/Paris");
        agent = std::make_unique<AgentService>(a);
        QObject::connect(agent.get(), &AgentService::resultCardRequested,
                         [this](const QString& t, const QString& c, const std::optional<QString>& o, const QString& k) { cards << Card{t, c, o, k}; });
        QObject::connect(agent.get(), &AgentService::modelSelectorRequested, [this] { ++selectorRequests; });

        DictationEngine::Dependencies d;
        DictationEngine::Delivery delivery;
        delivery.activate = [](const Workspace::RunningApplication&) { return true; };
        delivery.pasteText = [this](const QString& t) { pasted << t; };
        delivery.typeText = [this](const QString& t) { pasted << t; };
        delivery.setClipboardText = [this](const QString& t) { clipboard << t; };
        d.delivery = delivery;
        d.temporaryFolder = TestSupport::homeFolder();
        d.agent.handleAgentMode = [this](const QString& text, std::function<void(bool)> done) { agent->handleAgentMode(text, std::move(done)); };
        d.agent.handleSelectedTextRequest = [this](const QString& request, const QString& selected, TonePreference tone,
                                                   std::function<void(std::optional<DictationEngine::SelectedTextResult>)> done) {
            agent->handleSelectedTextRequest(request, selected, tone, [done](std::optional<AgentService::SelectedTextResult> r) {
                done(r ? std::optional(DictationEngine::SelectedTextResult{r->text, r->kind}) : std::nullopt);
            });
        };
        engine = std::make_unique<DictationEngine>([this] { return inputs; }, std::move(d));
        QObject::connect(engine.get(), &DictationEngine::resultCardRequested,
                         [this](const QString& t, const QString& c, const std::optional<QString>& o, const QString& k) { cards << Card{t, c, o, k}; });
    }

    /// One dictation's end: the final transcript through the pipeline and the agent branch.
    void dictate(const QString& transcript, std::optional<QString> selection = std::nullopt)
    {
        DictationContext context;
        context.selectedText = selection;
        engine->setInjectionTarget(FakeWorkspaceApp(), true, context);
        engine->setFinalTranscript(transcript);
        bool done = false;
        engine->processFinalTranscript([&] { done = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, 60s)) << "the dictation did not end";
    }
    static Workspace::RunningApplication FakeWorkspaceApp()
    {
        Workspace::RunningApplication app;
        app.processIdentifier = 4242;
        app.bundleIdentifier = "org.example.Editor";
        app.localizedName = "Editor";
        return app;
    }
};

}

TEST(AgentMode, ModelAnswersBecomeActions)
{
    HandlerDesktop desktop(true);
    installApp(desktop, "QuorvelTestWidget");
    AgentWorld w;
    SettingsStore::shared().setBool("agentAutoRunSafeCommands", true);

    // An answer card: the model generated (noise), the step put the fixed answer in its place.
    w.fixedAnswer = "```json\n{\"action\":\"answer\",\"text\":\"Paris is the capital of France.\"}\n```";
    w.dictate("What is the capital of France");
    ASSERT_FALSE(w.cards.isEmpty());
    EXPECT_EQ(w.cards.last().title, "Answer");
    EXPECT_EQ(w.cards.last().content, "Paris is the capital of France.");
    ASSERT_EQ(w.rawAnswers.size(), 1);
    EXPECT_FALSE(w.rawAnswers.first().isEmpty()) << "the tiny model generated nothing";
    EXPECT_FALSE(w.engine->capturedContext());

    // A moderate command waits for Run, and Run runs exactly it.
    const QString marker = TestSupport::homeFolder() + "/from-the-model";
    w.fixedAnswer = QString("{\"action\":\"shell\",\"command\":\"touch %1\"}").arg(marker);
    w.dictate("Create a file called from the model in my home folder");
    ASSERT_TRUE(w.agent->pendingCommand());
    EXPECT_EQ(w.cards.last().title, "Run This Command?");
    EXPECT_EQ(w.cards.last().content, "touch " + marker);
    EXPECT_FALSE(QFileInfo::exists(marker));
    QSignalSpy finished(w.agent.get(), &AgentService::commandFinished);
    ASSERT_TRUE(w.agent->runPendingCommand(w.agent->pendingCommand()->id));
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_EQ(w.cards.last().title, "Command Output");

    // A test app started through its .desktop file.
    w.fixedAnswer = R"({"action":"open_app","app":"QuorvelTestWidget"})";
    w.dictate("Launch the quorvel test widget for me");
    EXPECT_TRUE(TestSupport::waitFor([&] { return QFileInfo::exists(desktop.out + "/QuorvelTestWidget.started"); }, 10s))
        << "the test app did not start";

    // An event at the desktop's calendar handler, in the user's time zone.
    w.fixedAnswer = R"({"action":"create_event","title":"Dentist","start":"2026-03-02T15:00:00","notes":"bring card"})";
    w.dictate("Schedule the dentist on March second at three pm");
    const QString ics = QString::fromUtf8(desktop.received("event.ics")).replace("\r\n ", "");
    EXPECT_TRUE(ics.contains("SUMMARY:Dentist")) << ics.toStdString();
    EXPECT_TRUE(ics.contains("DTSTART:20260302T140000Z")) << ics.toStdString(); // 15:00 in Paris
    EXPECT_EQ(w.cards.last().title, "Event Created");

    // An e-mail draft: a mailto link to the mail handler, never sent.
    w.fixedAnswer = R"({"action":"email_draft","to":"sam@example.com","subject":"Lunch & more","body":"See you at 1?\ncc: x"})";
    w.dictate("Email Sam about lunch");
    const QUrl mail(QString::fromUtf8(desktop.received("url.txt")));
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), "sam@example.com");
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Lunch & more");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), "See you at 1?\ncc: x");
    EXPECT_FALSE(query.hasQueryItem("cc"));

    // A malformed answer: the dictation's own "I didn't understand".
    w.fixedAnswer = R"({"action":"answer","text":"hi","extra":"x"})";
    w.dictate("Tell me something about the weather outside");
    EXPECT_EQ(w.cards.last().title, "I didn't understand");

}

// Reading the page in front walks another app's accessibility tree, which a browser answers
// slowly: the page is read on a worker, and read aloud once it is there. An empty page says so.
TEST(AgentMode, ThePageIsReadOffTheMainThread)
{
    AgentWorld w;
    QSignalSpy readAloud(w.agent.get(), &AgentService::readAloudRequested);
    std::atomic<bool> onMainThread{false};
    std::optional<QString> page = QStringLiteral("The words of the page in front.");
    w.pageText = [&]() -> std::optional<QString> {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            onMainThread = true;
        return page;
    };
    w.fixedAnswer = "{\"action\":\"read_page\"}";
    w.dictate("Read this page to me");
    EXPECT_FALSE(onMainThread) << "the page was read on the main thread";
    ASSERT_EQ(readAloud.count(), 1);
    EXPECT_EQ(readAloud.first().first().toString(), *page);

    page = std::nullopt;
    w.dictate("Read this page to me");
    ASSERT_FALSE(w.cards.isEmpty());
    EXPECT_EQ(w.cards.last().title, "No Page Text");
    EXPECT_EQ(readAloud.count(), 1);
}

TEST(AgentMode, StrictParserRefusesAnythingButOneKnownAction)
{
    const QTimeZone zone("UTC");
    const char* const refused[] = {
        "", "hello", "[]", "{}", R"({"action":"launch_missiles"})", R"({"action":"answer"})", R"({"action":"answer","text":""})",
        R"({"action":"answer","text":5})", R"({"action":"answer","text":"a"} trailing)", R"({"action":"open_url","url":"file:///etc/passwd"})",
        R"j({"action":"open_url","url":"javascript:alert(1)"})j", R"({"action":"create_event","title":"x","start":"tomorrow"})",
        R"({"action":"create_event","title":"x","start":"2026-01-02T10:00:00","end":"2026-01-02T09:00:00"})",
        R"({"action":"email_draft","to":"a@b.c?cc=evil@x.y","subject":"s","body":"b"})",
        R"({"action":"shell","command":"ls","why":"x"})",
    };
    for (const char* answer : refused)
        EXPECT_FALSE(AgentService::parseAction(QString::fromUtf8(answer), zone)) << answer;
    const auto event = AgentService::parseAction(R"({"action":"create_event","title":"x","start":"2026-01-02T10:00:00"})", zone);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->end, event->start.addSecs(3600));
    EXPECT_TRUE(AgentService::parseAction(R"({"action":"create_note","title":"t"})", zone));
    const QString instructions = AgentService::actionInstructions(QDateTime(QDate(2026, 3, 2), QTime(9, 30), QTimeZone("UTC")), QTimeZone("Europe/Paris"));
    EXPECT_TRUE(instructions.contains("2026-03-02")) << instructions.toStdString();
    EXPECT_TRUE(instructions.contains("10:30:00"));
    EXPECT_TRUE(instructions.contains("Europe/Paris"));
}

TEST(AgentMode, RoutingOrderUtilityThenCommandsThenShellThenModel)
{
    AgentWorld w;
    w.fixedAnswer = R"({"action":"answer","text":"from the model"})";
    w.dictate("what is 15% of 85");
    EXPECT_EQ(w.cards.last().title, "Calculator");
    EXPECT_TRUE(w.cards.last().content.contains("12.75"));
    EXPECT_TRUE(w.rawAnswers.isEmpty()) << "a utility request reached the model";

    // A filler never reaches the model: the dictation dismisses it.
    const int cardsBefore = w.cards.size();
    w.dictate("okay");
    EXPECT_EQ(w.cards.size(), cardsBefore);
    EXPECT_TRUE(w.rawAnswers.isEmpty());

    SettingsStore::shared().setBool("agentEnableShellCommands", false);
    w.dictate("run ls");
    EXPECT_EQ(w.cards.last().title, "Shell Commands Are Off");
    EXPECT_TRUE(w.rawAnswers.isEmpty());
}

TEST(AgentMode, WithoutAModelThePickerIsAskedFor)
{
    AgentWorld w;
    w.haveModel = false;
    w.dictate("Book me a table somewhere nice tonight");
    EXPECT_EQ(w.selectorRequests, 1);
    EXPECT_EQ(w.cards.last().title, "No AI Model Selected");
    EXPECT_TRUE(TestSupport::waitFor([] {
        for (const auto& e : DebugConsole::shared().logs())
            if (e.message == "No LLM model configured - showing model selector")
                return true;
        return false;
    }, 5s));

    // A stored choice of the system language model (which Linux does not have) is ignored:
    // the downloaded local model answers and no picker opens.
    w.haveModel = true;
    SettingsStore::shared().setBool("useAppleIntelligenceForAgent", true);
    w.fixedAnswer = R"({"action":"answer","text":"Sure."})";
    w.dictate("Book me a table somewhere nice tonight");
    EXPECT_EQ(w.selectorRequests, 1);
    EXPECT_EQ(w.rawAnswers.size(), 1);
    EXPECT_EQ(w.cards.last().content, "Sure.");
}

TEST(AgentMode, SelectedTextRequests)
{
    AgentWorld w;
    // In place: "make it shorter" pastes the answer over the selection.
    w.fixedAnswer = "Short version.";
    w.dictate("Make it shorter", QString("A long and winding sentence that goes on."));
    EXPECT_EQ(w.pasted, QStringList{"Short version."});
    EXPECT_EQ(w.engine->currentTranscript(), "Short version.");

    // Shown: "summarize this" shows "Summary" with the selection as the original, and fills the clipboard.
    w.fixedAnswer = "The gist.";
    w.dictate("Summarize this", QString("Many words here."));
    EXPECT_EQ(w.cards.last().title, "Summary");
    EXPECT_EQ(w.cards.last().original.value_or(""), "Many words here.");
    EXPECT_EQ(w.clipboard.last(), "The gist.");

    // Visual formatting: refused with an explanation, without the model.
    const int generated = w.rawAnswers.size();
    w.dictate("Make this bold", QString("Title"));
    EXPECT_EQ(w.cards.last().title, "Cannot Perform Action");
    EXPECT_EQ(w.rawAnswers.size(), generated);

    // An empty answer gives none: on to the general agent mode, which parses nothing: the error card.
    w.fixedAnswer = "   ";
    w.dictate("Rewrite this please", QString("Some text"));
    EXPECT_EQ(w.cards.last().title, "Couldn't Process Request");
}

TEST(AgentMode, SelectedTextKindsFollowThePhrases)
{
    const std::pair<const char*, const char*> cases[] = {
        {"proofread this", "proofread"}, {"fix grammar", "proofread"}, {"rephrase", "rewrite"}, {"tldr", "summarize"},
        {"what's the gist", "summarize"}, {"main points", "key_points"}, {"make a list", "list"}, {"tabulate this", "table"},
        {"more casual", "friendly"}, {"more formal", "professional"}, {"make it shorter", "shorter"}, {"more concise", "concise"},
        {"expand this", "longer"}, {"translate to Spanish", "translate"}, {"in French", "translate"}, {"explain this", "explain"},
        {"what does this mean", "explain"}, {"simplify this", "simplify"}, {"write an email to Sarah", "compose"},
        {"draft based on this", "compose"}, {"write a reply", "reply"}, {"respond to this", "reply"}, {"keep writing", "continue"},
        {"pull out names", "extract"}, {"who signed this letter?", "answer"}, {"turn it into a haiku", "custom"},
    };
    for (const auto& [request, kind] : cases)
        EXPECT_EQ(AgentService::classifySelectedTextRequest(request).toStdString(), kind) << request;
}
