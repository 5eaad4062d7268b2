// The model screens over a real app state, the real download engine and the loopback hub:
// download with progress, cancel, failure and retry, choosing, deleting (also when it fails),
// clearing the speech models, the picker, and the sheets following their flags.

#include "ModelScreensWorld.h"

#include "UI/ModelManagement/LLMModelSelectorView.h"
#include "UI/ModelManagement/ModelActions.h"
#include "UI/Kit/ModelScreenRules.h"
#include "UI/ModelManagement/ModelDownloadView.h"
#include "UI/ModelManagement/ModelSheets.h"
#include "UI/ModelManagement/ModelsRedesignView.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "LlamaTestModels.h"
#include "SpeechTestModels.h"
#include "Models/LlamaContainerCache.h"
#include "Models/ModelRuntimeLaunch.h"
#include "Platform/AppPaths.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {
const QString kSmall = QStringLiteral("whisper-small-mlx");
const QString kTurbo = QStringLiteral("whisper-large-v3-turbo");

int percentOf(const QString& text)
{
    bool ok = false;
    const int value = QString(text).remove('%').toInt(&ok);
    return ok ? value : -1;
}
void writeFile(const QString& path, int bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}
}

class ModelScreens : public ModelScreensWorld {};

TEST_F(ModelScreens, ADownloadFromTheModelsTabShowsOnePercentageCancelsRestartsAndIsUsed)
{
    state->modelSelection().setSelectedSTTModel(kSmall); // the hero card shows it while it downloads
    ModelsRedesignView view(ModelSheets::dependenciesOf(*state));
    view.resize(1100, 760);
    view.show();
    // The hub holds the body part way.
    server.setMode(kWhisperRepo, "ggml-small.bin", HubTestServer::Mode::stall, 240000);

    ASSERT_TRUE(click(view, "download:" + kSmall));
    ASSERT_TRUE(waitForLabel(view, "rowPercent:" + kSmall, [](const QString& t) { return percentOf(t) > 0; }))
        << labelText(view, "rowPercent:" + kSmall).toStdString() << " entry " << state->modelSelection().activeDownloads().value(kSmall).bytesDownloaded
        << "/" << state->modelSelection().activeDownloads().value(kSmall).totalBytes;
    ASSERT_TRUE(waitForLabel(view, "heroPrimary:" + kSmall, [&](const QString& t) { return t == labelText(view, "rowPercent:" + kSmall); }));
    const int middle = percentOf(labelText(view, "rowPercent:" + kSmall));
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, 100);
    EXPECT_EQ(middle, ModelScreenRules::percent(state->modelSelection().activeDownloads().value(kSmall)));

    ASSERT_TRUE(click(view, "cancel:" + kSmall));
    EXPECT_FALSE(state->modelSelection().activeDownloads().contains(kSmall));
    ASSERT_TRUE(TestSupport::waitFor([&] { return find(view, "download:" + kSmall) != nullptr; }));
    EXPECT_EQ(find(view, "rowPercent:" + kSmall), nullptr);
    EXPECT_FALSE(QFileInfo::exists(manager().modelFolder(kSmall) + "/ggml-small.bin"));

    server.setMode(kWhisperRepo, "ggml-small.bin", HubTestServer::Mode::normal);
    ASSERT_TRUE(click(view, "download:" + kSmall));
    ASSERT_TRUE(TestSupport::waitFor([&] { return state->modelSelection().downloadedModels().contains(kSmall); }, 10s));
    EXPECT_TRUE(state->modelSelection().activeDownloads().isEmpty());
    EXPECT_EQ(QFileInfo(manager().modelFolder(kSmall) + "/ggml-small.bin").size(), whisperBody().size());

    state->modelSelection().setSelectedSTTModel("parakeet-tdt-v3"); // another model was chosen meanwhile
    ASSERT_TRUE(click(view, "use:" + kSmall));
    EXPECT_EQ(state->modelSelection().selectedSTTModel(), kSmall);
    EXPECT_EQ(settings->stringOr("selectedSTTModel", {}), kSmall);
    ASSERT_TRUE(waitForLabel(view, "status:" + kSmall, [](const QString& t) { return t.contains("Active"); }));
    EXPECT_EQ(labelText(view, "count:Speech-to-Text"), "1/7");
}

TEST_F(ModelScreens, AFailedDownloadShowsItsMessageInTheSheetAndTheTabAndRetrySucceeds)
{
    server.setMode(kWhisperRepo, "ggml-large-v3-turbo.bin", HubTestServer::Mode::notFound);
    state->modelSelection().setSelectedSTTModel(kTurbo);
    ModelDownloadView sheet(ModelSheets::dependenciesOf(*state));
    ModelsRedesignView tab(ModelSheets::dependenciesOf(*state));
    sheet.show();
    tab.show();

    ASSERT_TRUE(click(sheet, "download:" + kTurbo)); // the selected model's card leads its section
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return state->modelSelection().activeDownloads().contains(kTurbo) && state->modelSelection().activeDownloads().value(kTurbo).failureMessage.has_value();
    }, 10s));
    ASSERT_TRUE(state->notices().errorToast());
    EXPECT_TRUE(state->notices().errorToast()->startsWith(QString::fromUtf8("Couldn’t download Whisper Large V3 Turbo: "))) << state->notices().errorToast()->toStdString();
    // The sheet says why, offers Cancel and Download, and no longer shows a running percentage.
    ASSERT_TRUE(waitForLabel(sheet, "failure:" + kTurbo, [](const QString& t) { return t.startsWith("Download failed: "); }));
    EXPECT_NE(find(sheet, "cancel:" + kTurbo), nullptr);
    EXPECT_NE(find(sheet, "download:" + kTurbo), nullptr);
    EXPECT_EQ(find(sheet, "percent:" + kTurbo), nullptr);
    // The tab's hero card carries the failure bar and "Retry download".
    ASSERT_TRUE(waitForLabel(tab, "heroFailure:" + kTurbo, [&](const QString& t) {
        return t == *state->modelSelection().activeDownloads().value(kTurbo).failureMessage;
    }));
    ASSERT_NE(find(tab, "heroRetry:" + kTurbo), nullptr);

    server.setMode(kWhisperRepo, "ggml-large-v3-turbo.bin", HubTestServer::Mode::normal);
    ASSERT_TRUE(click(tab, "heroRetry:" + kTurbo));
    ASSERT_TRUE(TestSupport::waitFor([&] { return state->modelSelection().downloadedModels().contains(kTurbo); }, 10s));
    EXPECT_FALSE(state->modelSelection().activeDownloads().contains(kTurbo));
    EXPECT_TRUE(waitForLabel(tab, "heroPrimary:" + kTurbo, [](const QString& t) { return t.contains("Active"); }));
    // In the sheet the card is on disk: no failure, a delete button, and no "Set Default" for the selected model.
    ASSERT_TRUE(TestSupport::waitFor([&] { return find(sheet, "delete:" + kTurbo) != nullptr; }));
    EXPECT_EQ(find(sheet, "failure:" + kTurbo), nullptr);
    EXPECT_EQ(find(sheet, "setDefault:" + kTurbo), nullptr);
}

TEST_F(ModelScreens, TheSheetOffersTheCatalogueDefaultOnceAnotherModelIsChosen)
{
    const QString root = ModelManager::speechToolkitModelsRoot();
    writeFile(root + "/parakeet-tdt-0.6b-v3/ggml-parakeet-tdt-0.6b-v3-q8_0.bin", 100);
    writeFile(manager().modelFolder(kSmall) + "/ggml-small.bin", 100);
    manager().rescanDownloadedModels();
    ASSERT_TRUE(TestSupport::waitFor([&] { return state->modelSelection().downloadedModels().contains("parakeet-tdt-v3"); }));
    state->modelSelection().setSelectedSTTModel(kSmall);
    ModelDownloadView sheet(ModelSheets::dependenciesOf(*state));
    // The storage figure is the size of the models' folders, measured in the background.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !sheet.storageText().isEmpty(); }));
    EXPECT_EQ(sheet.storageText(), "Storage: 200 bytes used");
    // Parakeet is offered on its own card (the speech section below does not list it again).
    ASSERT_TRUE(click(sheet, "select:parakeet-tdt-v3"));
    EXPECT_EQ(state->modelSelection().selectedSTTModel(), "parakeet-tdt-v3");
    ASSERT_TRUE(TestSupport::waitFor([&] { return find(sheet, "select:parakeet-tdt-v3") == nullptr; }));
    ASSERT_TRUE(click(sheet, "expand:Speech-to-Text"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return find(sheet, "setDefault:" + kSmall) != nullptr; }));
    EXPECT_EQ(find(sheet, "setDefault:parakeet-tdt-v3"), nullptr);
}

TEST_F(ModelScreens, ADeleteThatCannotRemoveTheFilesLeavesTheModelReadyAndSaysSo)
{
    writeFile(manager().modelFolder(kSmall) + "/ggml-small.bin", 100);
    manager().rescanDownloadedModels();
    ASSERT_TRUE(TestSupport::waitFor([&] { return state->modelSelection().downloadedModels().contains(kSmall); }));
    ModelsRedesignView tab(ModelSheets::dependenciesOf(*state));
    tab.show();
    ASSERT_TRUE(waitForLabel(tab, "status:" + kSmall, [](const QString& t) { return t.contains("Ready"); }));

    manager().setPathRemover([](const QString&) { return false; }); // a remover that leaves everything
    ASSERT_TRUE(click(tab, "delete:" + kSmall));
    TestSupport::pump(50ms);
    EXPECT_TRUE(state->modelSelection().downloadedModels().contains(kSmall));
    EXPECT_TRUE(waitForLabel(tab, "status:" + kSmall, [](const QString& t) { return t.contains("Ready"); }));
    ASSERT_TRUE(state->notices().errorToast());
    EXPECT_TRUE(state->notices().errorToast()->startsWith(QString::fromUtf8("Couldn’t delete Whisper Small: "))) << state->notices().errorToast()->toStdString();

    manager().setPathRemover({});
    ASSERT_TRUE(click(tab, "delete:" + kSmall));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !state->modelSelection().downloadedModels().contains(kSmall); }));
    EXPECT_FALSE(QFileInfo::exists(manager().modelFolder(kSmall)));
    EXPECT_TRUE(waitForLabel(tab, "status:" + kSmall, [](const QString& t) { return t == "Not installed"; }));
}

TEST_F(ModelScreens, ClearCacheAsksThenRemovesTheSpeechModelFoldersOnlyAndUnloadsParakeet)
{
    const QString root = ModelManager::speechToolkitModelsRoot();
    writeFile(root + "/parakeet-tdt-0.6b-v3/ggml-parakeet-tdt-0.6b-v3-q8_0.bin", 100);
    for (const QString& f : {"encoder.onnx", "decoder.onnx", "joint.onnx", "vocab.txt"})
        writeFile(root + "/" + ModelManager::speechToolkitDirectories("nemotron-streaming-en-560").first() + "/" + f, 10);
    writeFile(manager().modelFolder(kSmall) + "/ggml-small.bin", 100);
    writeFile(AppPaths::dataFolder() + "/keep.txt", 10);
    manager().rescanDownloadedModels();
    ASSERT_TRUE(TestSupport::waitFor([&] { return state->modelSelection().downloadedModels().contains("parakeet-tdt-v3"); }));

    ModelDownloadView sheet(ModelSheets::dependenciesOf(*state));
    ModelsRedesignView tab(ModelSheets::dependenciesOf(*state));
    tab.show();
    int asked = 0, unloads = 0;
    bool answer = false;
    sheet.confirm = [&](QWidget*, const QString& title, const QString& text) {
        ++asked;
        EXPECT_TRUE(title.contains("speech models")) << title.toStdString();
        EXPECT_TRUE(text.contains("Parakeet"));
        return answer;
    };
    sheet.actions().unloadParakeet = [&] { ++unloads; };

    ASSERT_TRUE(click(sheet, "freeUpSpace")); // Cancel: nothing changes
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QFileInfo::exists(root + "/parakeet-tdt-0.6b-v3"));
    EXPECT_EQ(unloads, 0);

    answer = true;
    ASSERT_TRUE(click(sheet, "freeUpSpace"));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(QFileInfo::exists(root + "/parakeet-tdt-0.6b-v3"));
    EXPECT_FALSE(manager().speechToolkitModelExists("nemotron-streaming-en-560"));
    EXPECT_EQ(unloads, 1);
    EXPECT_TRUE(QFileInfo::exists(manager().modelFolder(kSmall) + "/ggml-small.bin"));
    EXPECT_TRUE(QFileInfo::exists(AppPaths::dataFolder() + "/keep.txt"));
    // No stale "on disk" afterwards.
    EXPECT_FALSE(state->modelSelection().downloadedModels().contains("parakeet-tdt-v3"));
    EXPECT_TRUE(state->modelSelection().downloadedModels().contains(kSmall));
    EXPECT_TRUE(waitForLabel(tab, "status:parakeet-tdt-v3", [](const QString& t) { return t == "Not installed"; }));
}

TEST_F(ModelScreens, ModelsTabSearchSidebarAndUnavailableEntries)
{
    ModelsRedesignView tab(ModelSheets::dependenciesOf(*state));
    tab.setSelectedCategory(ModelCategory::voiceClone); // no models of this type: corrected when shown
    tab.show();
    EXPECT_EQ(tab.selectedCategory(), ModelCategory::stt);
    EXPECT_EQ(labelText(tab, "variantCount"), "(7)");
    EXPECT_EQ(labelText(tab, "count:Speech-to-Text"), "0/7");
    EXPECT_EQ(find(tab, "count:Voice Cloning"), nullptr);
    EXPECT_TRUE(labelText(tab, "storageFacts").contains("3 categories")) << labelText(tab, "storageFacts").toStdString();
    // Entries without a source on this system say so instead of offering Download.
    auto* na = find<QLabel>(tab, "unavailable:parakeet-tdt-v2");
    ASSERT_NE(na, nullptr);
    EXPECT_EQ(na->text(), "Not available on Linux");
    EXPECT_FALSE(na->toolTip().isEmpty());
    EXPECT_EQ(find(tab, "download:parakeet-tdt-v2"), nullptr);

    tab.toggleSearch();
    tab.setSearchText("WHISPER ");
    EXPECT_EQ(labelText(tab, "variantCount"), "(3)");
    EXPECT_EQ(labelText(tab, "count:Speech-to-Text"), "0/7"); // the counts ignore the search
    tab.setSearchText("nothing like it");
    EXPECT_EQ(labelText(tab, "noMatch"), "No models match \"nothing like it\"");
    tab.setSelectedCategory(ModelCategory::llm); // the query stays and applies to the new type
    EXPECT_EQ(labelText(tab, "noMatch"), "No models match \"nothing like it\"");
    tab.toggleSearch(); // closing clears it
    EXPECT_EQ(tab.searchText(), "");
    EXPECT_EQ(labelText(tab, "variantCount"), "(3)");
}

TEST_F(ModelScreens, ALanguageModelDownloadedWhileTheChoiceIsNotOnDiskBecomesTheChoice)
{
    const QString gguf = LlamaTestModels::gemma();
    QFile file(gguf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << gguf.toStdString();
    server.addFile("google/gemma-4-E2B-it-qat-q4_0-gguf", "gemma-4-E2B_q4_0-it.gguf", file.readAll());
    const QString e2b = "gemma-4-e2b-it-qat-4bit", e4b = "gemma-4-e4b-it-qat-4bit";
    const struct {
        const char* name;
        std::optional<QString> stored; ///< none: a fresh profile
        bool storedOnDisk;
        QString download;
        std::optional<QString> chosenAfter; ///< none: the choice stays as it was
    } rows[] = {
        {"fresh profile", std::nullopt, false, e2b, e2b},
        {"the choice is on disk", e4b, true, e2b, std::nullopt},
        {"a speech model", std::nullopt, false, kSmall, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        settings->remove("selectedLLMModel");
        if (row.stored)
            state->modelSelection().setSelectedLLMModel(*row.stored);
        if (row.storedOnDisk)
            writeFile(manager().modelFolder(*row.stored) + "/gemma-4-E4B_q4_0-it.gguf", 16);
        manager().rescanDownloadedModels();
        state->refreshDownloadedModels();
        ASSERT_EQ(state->modelSelection().downloadedModels().contains(e4b), row.storedOnDisk);
        const QString before = state->modelSelection().selectedLLMModel();
        state->modelDownloads().downloadModelWithDependencies(row.download);
        ASSERT_TRUE(TestSupport::waitFor([&] { return state->modelSelection().downloadedModels().contains(row.download); }, 10s));
        EXPECT_EQ(state->modelSelection().selectedLLMModel(), row.chosenAfter.value_or(before));
        for (const QString& id : {row.download, e4b})
            manager().deleteModel(id);
    }
}

TEST_F(ModelScreens, ThePickerFetchesATinyGgufAndSelectWritesTheChoiceAndCloses)
{
    const QString gguf = LlamaTestModels::gemma();
    QFile file(gguf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << gguf.toStdString();
    server.addFile("google/gemma-4-E2B-it-qat-q4_0-gguf", "gemma-4-E2B_q4_0-it.gguf", file.readAll());
    settings->setBool("useAppleIntelligenceForAgent", true); // stored by an older setup: no such model here
    LLMModelSelectorView picker(ModelSheets::dependenciesOf(*state));
    picker.show();
    EXPECT_NE(find(picker, "noModelWarning"), nullptr); // ignored flag: nothing usable yet
    EXPECT_EQ(find(picker, "downloadedSection"), nullptr);

    // Another model is the choice and on disk, so the download does not take its place.
    const QString other = "gemma-4-e4b-it-qat-4bit";
    writeFile(manager().modelFolder(other) + "/gemma-4-E4B_q4_0-it.gguf", 16);
    manager().rescanDownloadedModels();
    state->refreshDownloadedModels();
    state->modelSelection().setSelectedLLMModel(other);

    const QString id = "gemma-4-e2b-it-qat-4bit";
    ASSERT_TRUE(state->modelSelection().downloadedModels().contains(other));
    ASSERT_TRUE(click(picker, "download:" + id));
    ASSERT_TRUE(TestSupport::waitFor([&] { return state->modelSelection().downloadedModels().contains(id); }, 10s));
    EXPECT_EQ(state->modelSelection().selectedLLMModel(), other);
    EXPECT_TRUE(picker.isVisible()); // downloading keeps it open
    ASSERT_TRUE(click(picker, "select:" + id));
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(state->modelSelection().selectedLLMModel(), id);
    EXPECT_FALSE(settings->boolOr("useAppleIntelligenceForAgent", true));
    EXPECT_TRUE(settings->boolOr("agentBrainExplicitlyChosen", false));
    EXPECT_EQ(QFileInfo(manager().modelFolder(id) + "/gemma-4-E2B_q4_0-it.gguf").size(), QFileInfo(gguf).size());

    // The GGUF model cache loads the chosen model from where the download put it, and it runs.
    ModelRuntimeLaunch::start(manager());
    std::optional<LlamaContainerCache::LoadResult> loaded;
    LlamaContainerCache::shared().loadModel(state->modelSelection().selectedLLMModel(), [&](const LlamaContainerCache::LoadResult& r) { loaded = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return loaded.has_value(); }, 60s));
    ASSERT_TRUE(loaded->has_value()) << LlamaContainerCache::describe(loaded->error()).toStdString();
    const auto answer = (**loaded)->generate({{"user", "Say something"}}, 5, 0.8f, 0.9f, 40, 1.1f);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->isEmpty());
}

TEST_F(ModelScreens, SheetsFollowTheirFlagsAndClosingClearsThem)
{
    QWidget window;
    ModelSheetPresenter download(*state, ModelSheetPresenter::Sheet::modelDownload, &window);
    ModelSheetPresenter picker(*state, ModelSheetPresenter::Sheet::llmModelSelector, &window);
    EXPECT_EQ(download.dialog(), nullptr);

    state->windowState().setShowModelDownload(true);
    ASSERT_NE(download.dialog(), nullptr);
    EXPECT_TRUE(window.isVisible()); // the main window comes forward first
    EXPECT_TRUE(download.dialog()->isVisible());
    EXPECT_EQ(download.dialog()->size(), QSize(650, 700));
    ASSERT_TRUE(click(*download.dialog(), "close"));
    EXPECT_FALSE(state->windowState().showModelDownload());

    state->windowState().setShowLLMModelSelector(true);
    ASSERT_NE(picker.dialog(), nullptr);
    EXPECT_EQ(picker.dialog()->size(), QSize(550, 600));
    state->windowState().setShowLLMModelSelector(false); // clearing the flag closes it
    EXPECT_TRUE(TestSupport::waitFor([&] { return !picker.dialog() || !picker.dialog()->isVisible(); }));
}

TEST_F(ModelScreens, ParakeetPreloadFetchesThenLoadsIsReadyOnlyForItsVersionAndClearCacheUnloadsIt)
{
    QFile model(SpeechTestModels::path("parakeet"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    server.addFile("ggml-org/parakeet-GGUF", "ggml-parakeet-tdt-0.6b-v3-q8_0.bin", model.readAll());
    ParakeetSTTEngine& engine = ParakeetSTTEngine::shared();
    ModelDownloadView sheet(ModelSheets::dependenciesOf(*state));
    sheet.show();
    ASSERT_EQ(state->modelSelection().selectedSTTModel(), "parakeet-tdt-v3");

    ASSERT_TRUE(click(sheet, "preload:parakeet-tdt-v3"));
    ASSERT_TRUE(waitForLabel(sheet, "ready:parakeet-tdt-v3", [](const QString& t) { return t == "Ready"; }));
    EXPECT_TRUE(engine.isLoaded());
    EXPECT_TRUE(manager().speechToolkitModelExists("parakeet-tdt-v3")); // fetched into the toolkit's folder first

    // V2 chosen while V3 is loaded: V2 is not "Ready" (and has no source here), V3 offers Select.
    ASSERT_TRUE(click(sheet, "expand:parakeet"));
    ASSERT_TRUE(click(sheet, "select:parakeet-tdt-v2"));
    EXPECT_EQ(state->modelSelection().selectedSTTModel(), "parakeet-tdt-v2");
    ASSERT_TRUE(TestSupport::waitFor([&] { return find(sheet, "select:parakeet-tdt-v3") != nullptr; }));
    EXPECT_EQ(find(sheet, "ready:parakeet-tdt-v2"), nullptr);
    EXPECT_EQ(labelText(sheet, "unavailable:parakeet-tdt-v2"), "Not available on Linux");
    ASSERT_TRUE(click(sheet, "select:parakeet-tdt-v3"));
    ASSERT_TRUE(waitForLabel(sheet, "ready:parakeet-tdt-v3", [](const QString& t) { return t == "Ready"; }));

    // Deleting the loaded version's files unloads it from the engine.
    sheet.actions().deleteModel("parakeet-tdt-v3");
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_FALSE(manager().speechToolkitModelExists("parakeet-tdt-v3"));
    ASSERT_TRUE(click(sheet, "preload:parakeet-tdt-v3")); // fetched again, loaded again
    ASSERT_TRUE(waitForLabel(sheet, "ready:parakeet-tdt-v3", [](const QString& t) { return t == "Ready"; }));

    sheet.confirm = [](QWidget*, const QString&, const QString&) { return true; };
    ASSERT_TRUE(click(sheet, "freeUpSpace"));
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_FALSE(manager().speechToolkitModelExists("parakeet-tdt-v3"));
    EXPECT_TRUE(TestSupport::waitFor([&] { return find(sheet, "preload:parakeet-tdt-v3") != nullptr; }));
}

TEST_F(ModelScreens, TheSheetListsParakeetOnceWithTheCatalogueSize)
{
    ModelDownloadView sheet(ModelSheets::dependenciesOf(*state));
    sheet.show();
    // Every section opened: the speech models below Parakeet's own section do not list it again.
    ASSERT_TRUE(click(sheet, "expand:parakeet"));
    TestSupport::pump(std::chrono::milliseconds(100));
    if (const QString others = "expand:" + ModelCategoryInfo::rawValue(ModelCategory::stt); find(sheet, others)) {
        ASSERT_TRUE(click(sheet, others));
        TestSupport::pump(std::chrono::milliseconds(100));
    }
    for (const QString& id : {"parakeet-tdt-v3", "parakeet-tdt-v2"})
        EXPECT_EQ(find(sheet, "link:" + id), nullptr) << id.toStdString() << " is listed twice";
    // Its size is the catalogue's, as on the Models tab and in the setup.
    QStringList texts;
    for (const QLabel* l : sheet.findChildren<QLabel*>())
        texts << l->text();
    const QString size = ModelScreenRules::fileSize(ModelDefinition::find("parakeet-tdt-v3")->size);
    EXPECT_TRUE(texts.contains(size + "  •  Auto-downloads on first use")) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.join("|").contains("~600 MB"));
}

TEST(ModelActionsWithoutManager, DeleteAndCancelOnlyChangeTheStateTables)
{
    AppStateWorld world;
    AppState& state = world.make();
    ASSERT_EQ(state.modelManager(), nullptr);
    ModelActions actions(ModelSheets::dependenciesOf(state));
    state.modelSelection().setDownloadedModels({"whisper-small-mlx", "kokoro-mlx"});
    actions.deleteModel("whisper-small-mlx");
    EXPECT_EQ(state.modelSelection().downloadedModels(), QSet<QString>{"kokoro-mlx"});

    state.modelDownloads().applyDownloadProgress("kokoro-mlx", {"kokoro-mlx", 5, 10, false, QString("stopped")});
    ASSERT_TRUE(TestSupport::waitFor([&] { return state.modelSelection().activeDownloads().contains("kokoro-mlx"); }));
    actions.cancelDownload("kokoro-mlx");
    EXPECT_TRUE(state.modelSelection().activeDownloads().isEmpty());

    // Choosing writes the category's own setting and no other.
    actions.setAsDefault(ModelCategory::tts, "qwen3-tts-0.6b");
    EXPECT_EQ(state.modelSelection().selectedTTSModel(), "qwen3-tts-0.6b");
    EXPECT_EQ(state.modelSelection().selectedSTTModel(), "parakeet-tdt-v3");
    actions.setAsDefault(ModelCategory::voiceClone, "some-clone-model");
    EXPECT_EQ(state.modelSelection().selectedVoiceCloneModel(), "some-clone-model");
    EXPECT_EQ(state.modelSelection().selectedTTSModel(), "qwen3-tts-0.6b");
}
