// A fresh profile stores no "selectedLLMModel": every language-model user reads the one
// selection with its one default, the model the app shows as selected, so a summary, a question,
// the assistant, a rewrite and the memory manager all mean the same model.

#include "Assistant/AssistantLLM.h"
#include "Meetings/MeetingSummarizer.h"
#include "Models/LlamaContainerCache.h"
#include "Models/ModelDefinition.h"
#include "Models/ModelMemoryManager.h"
#include "Platform/SettingsStore.h"
#include "State/ModelSelection.h"
#include "TextProcessing/TextProcessingService.h"

#include "LlamaTestModels.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

DiarizedTranscript shortMeeting()
{
    DiarizedTranscript t;
    t.speakers << Speaker(QStringLiteral("speaker_0"), std::nullopt, 0);
    DiarizedSegment s;
    s.speaker = t.speakers.first();
    s.text = QStringLiteral("We agreed to ship the report on Friday.");
    s.endTime = 4;
    t.segments << s;
    return t;
}

} // namespace

TEST(FreshProfileLanguageModel, EverySummaryFlowAsksForTheModelTheAppShows)
{
    SettingsStore& settings = SettingsStore::shared();
    ASSERT_FALSE(settings.contains(QStringLiteral("selectedLLMModel"))) << "a fresh profile";
    const QString shown = ModelSelection(settings).selectedLLMModel();
    ASSERT_TRUE(ModelDefinition::find(shown).has_value());

    // The summarizer reads the settings itself; the loader it asks answers with a failure, so
    // nothing is generated, only the model asked for is seen.
    QStringList asked;
    MeetingSummarizer::Dependencies env;
    env.load = [&asked](const QString& id, std::function<void(std::expected<std::shared_ptr<LlamaModel>, QString>)> done) {
        asked << id;
        done(std::unexpected(QStringLiteral("not loaded in this test")));
    };
    MeetingSummarizer summarizer(env);
    using Failure = MeetingSummarizer::Failure;
    const struct {
        const char* flow;
        std::function<void(std::function<void(std::optional<Failure>)>)> run;
    } flows[] = {
        {"meeting summary", [&](auto done) { summarizer.generateSummary(shortMeeting(), [done](auto r) { done(r ? std::nullopt : std::optional(r.error())); }); }},
        {"custom summary",
         [&](auto done) { summarizer.generateCustomSummary(shortMeeting(), "Only the dates", [done](auto r) { done(r ? std::nullopt : std::optional(r.error())); }); }},
        {"question", [&](auto done) { summarizer.answerQuestion(shortMeeting(), "When?", [done](auto r) { done(r ? std::nullopt : std::optional(r.error())); }); }},
    };
    for (const auto& flow : flows) {
        SCOPED_TRACE(flow.flow);
        asked.clear();
        std::optional<std::optional<Failure>> result;
        flow.run([&](std::optional<Failure> f) { result = f; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }));
        ASSERT_TRUE(result->has_value());
        EXPECT_NE((*result)->error, MeetingSummarizer::SummarizerError::noModelConfigured) << MeetingSummarizer::description(**result).toStdString();
        EXPECT_EQ(asked, QStringList{shown});
    }

    // A rewrite of dictated text asks the model cache for the same model.
    TextProcessingService rewriting;
    std::optional<QString> reply;
    rewriting.processText(QStringLiteral("hello world"), TextProcessingMode::grammarOnly, TonePreference::professional,
                          [&](const QString& text) { reply = text; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return reply.has_value(); }));
    EXPECT_EQ(*reply, QStringLiteral("hello world")) << "a failed rewrite keeps the text";
    ASSERT_TRUE(rewriting.lastError().has_value());
    EXPECT_NE(rewriting.lastError()->error, TextProcessingService::Error::noModelConfigured) << rewriting.lastError()->description().toStdString();
}

TEST(FreshProfileLanguageModel, TheShownModelOnDiskServesTheAssistantAndStaysThroughMemoryPressure)
{
    SettingsStore& settings = SettingsStore::shared();
    ASSERT_FALSE(settings.contains(QStringLiteral("selectedLLMModel")));
    const QString shown = ModelSelection(settings).selectedLLMModel();
    const auto entry = ModelDefinition::find(shown);
    ASSERT_TRUE(entry && entry->ggufFilename);

    // The tiny model stands where the shown model's download puts it.
    const QString models = QDir(TestSupport::homeFolder()).filePath("llm-models");
    ASSERT_TRUE(QDir().mkpath(models + "/" + shown));
    ASSERT_TRUE(QFile::link(LlamaTestModels::gemma(), models + "/" + shown + "/" + *entry->ggufFilename));
    LlamaContainerCache::Dependencies cacheEnv = LlamaContainerCache::defaultDependencies();
    cacheEnv.find = [](const QString& id) -> std::optional<LlamaContainerCache::CatalogueEntry> {
        const auto found = ModelDefinition::find(id);
        if (!found || !found->ggufFilename)
            return std::nullopt;
        return LlamaContainerCache::CatalogueEntry{found->id, found->name, *found->ggufFilename, found->minRAMGB ? std::optional<int64_t>(*found->minRAMGB) : std::nullopt};
    };
    cacheEnv.modelsDirectory = [models] { return models; };
    LlamaContainerCache cache(cacheEnv);

    // The assistant counts the stored choice as its model once its file is there.
    AssistantLLM::Dependencies assistantEnv;
    assistantEnv.inputs = [&] { return AssistantLLM::Inputs{ModelSelection(settings).selectedLLMModel(), {shown}}; };
    assistantEnv.ggufFilename = [](const QString& id) -> std::optional<QString> {
        const auto found = ModelDefinition::find(id);
        return found ? found->ggufFilename : std::nullopt;
    };
    assistantEnv.cache = &cache;
    EXPECT_EQ(AssistantLLM(assistantEnv).localModelID(), std::optional<QString>(shown));
    EXPECT_EQ(AssistantLLM::shared().localModelID(), std::optional<QString>()) << "the shared one sees no file in the app's folder";

    // Loaded, the selected model is what memory pressure keeps.
    std::optional<LlamaContainerCache::LoadResult> loaded;
    cache.loadModel(shown, [&](const LlamaContainerCache::LoadResult& r) { loaded = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return loaded.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(loaded->has_value()) << LlamaContainerCache::describe(loaded->error()).toStdString();
    QStringList printed;
    ModelMemoryManager::Dependencies memoryEnv;
    memoryEnv.settings = &settings;
    memoryEnv.llamaCache = [&cache]() -> LlamaContainerCache& { return cache; };
    memoryEnv.print = [&printed](const QString& line) { printed << line; };
    ModelMemoryManager memory(memoryEnv);
    memory.handleMemoryPressure(false);
    EXPECT_TRUE(cache.loadedModelIds().contains(shown)) << printed.join("\n").toStdString();
    EXPECT_TRUE(printed.filter("Unloading GGUF LLM").isEmpty()) << printed.join("\n").toStdString();
}
