#include "Assistant/WorkJournalSummarizer.h"
#include "WorkJournalTestSupport.h"
#include "Assistant/AssistantLLM.h"
#include "AssistantFakes.h"
#include "Models/LlamaContainerCache.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

TEST(AssistantLLM, CleaningRemovesReasoningAndFences)
{
    const std::pair<QString, QString> cases[] = {
        {"<think>plan the reply</think>\n\nHello there", "Hello there"},
        {"<think>a</think>Hi<think>b</think> you", "Hi you"},
        {"  <think>never closed\nHi  ", "<think>never closed\nHi"},
        {"```text\nHello\nworld\n  ```  ", "Hello\nworld"},
        {"```python\nprint(1)", "print(1)"},
        {"```", ""},
        {"plain", "plain"},
    };
    for (const auto& [raw, cleaned] : cases)
        EXPECT_EQ(AssistantLLM::cleanOutput(raw), cleaned) << raw.toStdString();
    EXPECT_FALSE(AssistantLLM::usableText("```"));
    EXPECT_FALSE(AssistantLLM::usableText("<think>x</think>  "));
}

TEST(AssistantLLM, RefusalsAreShortAnswersOpeningWithAPhrase)
{
    const std::pair<QString, bool> cases[] = {
        {"I CAN'T help with that.", true},
        {"As an AI, I have no opinion.", true},
        {"I can't" + QString(400, QChar('.')), false},
        {"Sorry, I cannot do that.", false},
        {QString("I") + QChar(0x2019) + "m unable to.", false},
        {"I'm unable to.", true},
        {"Here is the rewrite.", false},
    };
    for (const auto& [text, refusal] : cases)
        EXPECT_EQ(AssistantLLM::looksLikeRefusal(text), refusal) << text.left(40).toStdString();
}

namespace {
struct ModelWorld {
    QString modelsDir = TestSupport::homeFolder() + "/models";
    AssistantLLM::Inputs inputs;
    std::map<QString, LlamaContainerCache::CatalogueEntry> catalogue{
        {"tiny-qwen", {"tiny-qwen", "Tiny", "tiny.gguf", std::nullopt}},
        {"speech-only", {"speech-only", "Speech", QString(), std::nullopt}},
    };
    std::unique_ptr<LlamaContainerCache> cache;
    std::unique_ptr<AssistantLLM> llm;

    ModelWorld()
    {
        LlamaContainerCache::Dependencies env = LlamaContainerCache::defaultDependencies();
        env.find = [this](const QString& id) -> std::optional<LlamaContainerCache::CatalogueEntry> {
            auto it = catalogue.find(id);
            return it == catalogue.end() ? std::nullopt : std::optional(it->second);
        };
        env.modelsDirectory = [this] { return modelsDir; };
        cache = std::make_unique<LlamaContainerCache>(env);
        AssistantLLM::Dependencies llmEnv;
        llmEnv.inputs = [this] { return inputs; };
        llmEnv.ggufFilename = [this](const QString& id) -> std::optional<QString> {
            auto it = catalogue.find(id);
            if (it == catalogue.end() || it->second.ggufFilename.isEmpty())
                return std::nullopt;
            return it->second.ggufFilename;
        };
        llmEnv.cache = cache.get();
        llm = std::make_unique<AssistantLLM>(llmEnv);
    }
    /// A small random-weight GGUF with a real tokenizer, placed as the downloaded "tiny-qwen".
    bool placeTinyModel()
    {
        const QString folder = modelsDir + "/tiny-qwen";
        QDir().mkpath(folder);
        QProcess writer;
        writer.start(TestSupport::binary("quorvel-test-llama-gguf"),
                     {"--vocab", "qwen2", "--out", folder + "/tiny.gguf"});
        return writer.waitForFinished(120000) && writer.exitCode() == 0 && QFileInfo::exists(folder + "/tiny.gguf");
    }
};
}

TEST(AssistantLLM, OnlyASelectedDownloadedGgufModelCounts)
{
    ModelWorld w;
    struct Case {
        QString selected;
        QSet<QString> downloaded;
        bool available;
    };
    const Case cases[] = {
        {"tiny-qwen", {"tiny-qwen"}, true},
        {"tiny-qwen", {}, false},
        {"no-such-model", {"no-such-model"}, false},
        {"speech-only", {"speech-only"}, false},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        w.inputs = {c.selected, c.downloaded};
        EXPECT_EQ(w.llm->isAvailable(), c.available) << c.selected.toStdString();
    }
    w.inputs = {"speech-only", {"speech-only"}};
    std::optional<AssistantGenerationOutcome> outcome;
    w.llm->generate({"i", "x", 8}, [&](const AssistantGenerationOutcome& o) { outcome = o; });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, AssistantGenerationOutcome::unavailable(AssistantLLM::unavailableMessage));
    EXPECT_FALSE(AssistantLLM::unavailableMessage.contains("Apple"));
}

TEST(AssistantLLM, GenerationOnATinyLocalModelIsLoggedAsLocal)
{
    ModelWorld w;
    ASSERT_TRUE(w.placeTinyModel());
    w.inputs = {"tiny-qwen", {"tiny-qwen"}};
    FakeClock clock;
    AssistantActivityLog log;
    PendingActionStore store;
    std::shared_ptr<AssistantTextGenerating> generator(w.llm.get(), [](AssistantTextGenerating*) {});
    AssistantDispatcher dispatcher(log, store, generator, std::make_shared<FakeCommitter>(), std::make_shared<FakeDelivery>(), clock);
    std::optional<AssistantDispatchResult> result;
    dispatcher.dispatch({AssistantActionID::transformSelection, DispatcherWorld::mac(),
                         AssistantPayload::Generate{{"Rewrite the text.", "hello there friend", 12}, "Rewrote selection"}},
                        [&](const AssistantDispatchResult& r) { result = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(120)));
    // Random weights answer with noise, but an answer it is.
    ASSERT_EQ(result->status.kind, AssistantDispatchStatus::Case::completed) << result->status.message.toStdString();
    EXPECT_EQ(result->engine, AssistantEngine::localModel);
    EXPECT_FALSE(result->text->isEmpty());
    EXPECT_EQ(log.entries().first().engine, QString("local_llm"));
    EXPECT_TRUE(w.cache->loadedModelIds().contains("tiny-qwen"));

    // Without a usable model: unavailable, logged as a failed entry.
    w.inputs = {};
    result.reset();
    dispatcher.dispatch({AssistantActionID::transformSelection, DispatcherWorld::mac(),
                         AssistantPayload::Generate{{"Rewrite the text.", "hello", 12}, "Rewrote selection"}},
                        [&](const AssistantDispatchResult& r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, AssistantDispatchStatus::unavailable(AssistantLLM::unavailableMessage));
    EXPECT_EQ(log.entries().first().status, AssistantLogStatus::failed);
}

TEST(AssistantLLM, JournalHourSummaryOnATinyLocalModelKeepsItsEngine)
{
    ModelWorld w;
    ASSERT_TRUE(w.placeTinyModel());
    w.inputs = {"tiny-qwen", {"tiny-qwen"}};
    FakeClock clock;
    AssistantActivityLog log;
    PendingActionStore store;
    // The note is asked for 200 tokens; random weights rarely stop early, so the run here asks
    // for a few: the path (prompt, model, dispatcher, store) is what is tested.
    struct FewTokens : AssistantTextGenerating {
        AssistantTextGenerating* model;
        void generate(const AssistantGenerationRequest& request, std::function<void(AssistantGenerationOutcome)> done) override
        {
            AssistantGenerationRequest shorter = request;
            shorter.maxTokens = 12;
            model->generate(shorter, std::move(done));
        }
    };
    auto generator = std::make_shared<FewTokens>();
    generator->model = w.llm.get();
    AssistantDispatcher dispatcher(log, store, generator, std::make_shared<FakeCommitter>(), std::make_shared<FakeDelivery>(), clock);
    const QTimeZone zone("Europe/Berlin");
    WorkJournalStore journal(TestSupport::homeFolder() + "/journal", std::make_shared<MemoryJournalKey>(), zone);
    const QDateTime hour(QDate(2026, 3, 4), QTime(9, 0), zone);
    journal.append(sampleAt(hour.addSecs(120), "Editor", QStringLiteral("plan.txt"), QStringLiteral("Quarterly plan draft")));
    WorkJournalSummarizer summarizer(
        journal, [&](const AssistantActionRequest& r, AssistantDispatcher::Completion done) { dispatcher.dispatch(r, std::move(done)); },
        [&] { return w.llm->isAvailable(); }, zone);
    int stored = -1;
    summarizer.run(hour.addSecs(7200), [&](int n) { stored = n; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return stored >= 0; }, std::chrono::seconds(240)));
    ASSERT_EQ(stored, 1);
    const auto note = journal.summary(WorkJournalSummaryKind::hour, hour);
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->engine, "local_llm");
    EXPECT_FALSE(note->text.isEmpty());
    EXPECT_LE(note->text.size(), 1200);
}
