// The Study tab on the real generation path: the selected model is a tiny random GGUF that
// llama.cpp loads and runs for the whole token limit; its noise is no JSON, so the banner shows
// the study service's own text and nothing is stored. A model that is not on disk shows the
// model cache's text.

#include "Models/LlamaContainerCache.h"
#include "UI/Study/StudyToolsPanel.h"
#include "UI/Study/StudyWidgets.h"
#include "UI/Kit/SymbolWidgets.h"

#include "LlamaTestModels.h"
#include "StudyScreenWorld.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
struct RealModelWorld {
    QString modelsDir = TestSupport::homeFolder() + "/models";
    std::unique_ptr<LlamaContainerCache> cache;
    QString selected = "tiny-qwen";
    NotesTestWorld notes;
    std::unique_ptr<StudyAIService> service;
    std::unique_ptr<StudyToolGenerations> generations;

    RealModelWorld()
    {
        LlamaContainerCache::Dependencies env = LlamaContainerCache::defaultDependencies();
        env.find = [](const QString& id) -> std::optional<LlamaContainerCache::CatalogueEntry> {
            return LlamaContainerCache::CatalogueEntry{id, "Tiny", "tiny.gguf", std::nullopt};
        };
        env.modelsDirectory = [this] { return modelsDir; };
        cache = std::make_unique<LlamaContainerCache>(env);
        service = std::make_unique<StudyAIService>(StudyAIService::Dependencies{[this] { return StudyAIService::Inputs{selected}; }, cache.get(), {}, {}});
        generations = std::make_unique<StudyToolGenerations>(*notes.store, *service);
    }
    StudyScreenServices services()
    {
        StudyScreenServices s;
        s.store = notes.store.get();
        s.generations = generations.get();
        s.now = [] { return QDateTime::currentDateTimeUtc(); };
        return s;
    }
};
}

TEST(StudyModel, TheTinyModelsNoiseShowsTheStudyErrorAndStoresNothing)
{
    RealModelWorld world;
    QDir().mkpath(world.modelsDir + "/tiny-qwen");
    const QString model = LlamaTestModels::qwen();
    ASSERT_FALSE(model.isEmpty());
    ASSERT_TRUE(QFile::link(model, world.modelsDir + "/tiny-qwen/tiny.gguf"));
    Meeting n = NotesTestWorld::note("Cells");
    n.transcriptText = "The membrane lets water through by osmosis.";
    const qint64 id = world.notes.add(n);
    StudyToolsPanel panel(id, world.services());
    panel.card(ToolID::quiz)->generateButton()->click();
    EXPECT_TRUE(panel.card(ToolID::quiz)->isGenerating());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !panel.generatingTool(); }, std::chrono::minutes(12)));
    ASSERT_FALSE(panel.banner()->isHidden());
    const QString message = panel.banner()->message();
    EXPECT_TRUE(message.startsWith("Couldn't parse the model's response: ") || message == "The model returned an empty response.") << message.toStdString();
    EXPECT_FALSE(world.notes.read(id).toolOutput<TranscriptionQuiz>(ToolID::quiz));
    EXPECT_FALSE(world.notes.read(id).toolOutputsData) << "nothing stored";
    EXPECT_TRUE(world.cache->loadedModelIds().contains("tiny-qwen"));
}

TEST(StudyModelMissing, AModelNotOnDiskShowsTheCachesText)
{
    RealModelWorld world;
    world.selected = "absent-model";
    Meeting n = NotesTestWorld::note("Cells");
    n.notes = "Osmosis";
    const qint64 id = world.notes.add(n);
    StudyToolsPanel panel(id, world.services());
    panel.card(ToolID::mindMap)->generateButton()->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !panel.generatingTool(); }));
    EXPECT_TRUE(panel.banner()->message().startsWith("Tiny is not downloaded yet. Download it in Settings → Models"))
        << panel.banner()->message().toStdString();
    EXPECT_FALSE(world.notes.read(id).toolOutputsData);
}
