#include "AppStateFixture.h"

#include "Platform/JsonCodec.h"

#include <QDir>
#include <QSignalSpy>

using namespace std::chrono_literals;
using Engine = AppState::SpeechModelLoading::Engine;

TEST(AppStateStartup, MemoryDependentDefault)
{
    EXPECT_EQ(AppState::memoryDependentDefaultModel(18.0), QString("gemma-4-e4b-it-qat-4bit"));
    EXPECT_EQ(AppState::memoryDependentDefaultModel(17.999), QString("gemma-4-e2b-it-qat-4bit"));
    EXPECT_EQ(AppState::memoryDependentDefaultModel(16.0), QString("gemma-4-e2b-it-qat-4bit"));
    EXPECT_GT(AppState::systemPhysicalMemory(), 0u);
}

TEST(AppStateStartup, LanguageModelCorrections)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        quint64 memoryGiB;
        QSet<QString> downloaded;
        bool successorInCatalogue;
        QString expected;
        QString stdoutLine; // empty: nothing written
    };
    const std::vector<Case> cases = {
        {"e2b successor", QString("gemma-4-e2b-it-4bit"), 32, {}, true, "gemma-4-e2b-it-qat-4bit",
         "[AppState] Migrating selectedLLMModel 'gemma-4-e2b-it-4bit' → 'gemma-4-e2b-it-qat-4bit' (QAT successor)"},
        {"e4b successor on 32 GiB", QString("gemma-4-e4b-it-4bit"), 32, {}, true, "gemma-4-e4b-it-qat-4bit",
         "[AppState] Migrating selectedLLMModel 'gemma-4-e4b-it-4bit' → 'gemma-4-e4b-it-qat-4bit' (QAT successor)"},
        {"successor not in catalogue", QString("gemma-4-e2b-it-4bit"), 32, {}, false, "gemma-4-e4b-it-qat-4bit",
         "[AppState] Resetting selectedLLMModel: 'gemma-4-e2b-it-4bit' has no ModelDefinition → gemma-4-e4b-it-qat-4bit"},
        {"unknown id on 16 GiB", QString("llama-9000"), 16, {}, true, "gemma-4-e2b-it-qat-4bit",
         "[AppState] Resetting selectedLLMModel: 'llama-9000' has no ModelDefinition → gemma-4-e2b-it-qat-4bit"},
        {"empty id is left", QString(""), 32, {}, true, "", ""},
        {"default on exactly 18 GiB stays", std::nullopt, 18, {}, true, "gemma-4-e4b-it-qat-4bit", ""},
        {"default on 16 GiB, not downloaded", std::nullopt, 16, {}, true, "gemma-4-e2b-it-qat-4bit",
         "[AppState] LLM default migration: gemma-4-e4b-it-qat-4bit → gemma-4-e2b-it-qat-4bit (RAM: 16GB)"},
        {"e4b on 16 GiB, downloaded", QString("gemma-4-e4b-it-qat-4bit"), 16, {"gemma-4-e4b-it-qat-4bit"}, true,
         "gemma-4-e4b-it-qat-4bit", ""},
        {"qwen3 not downloaded on 32 GiB", QString("qwen3-4b-4bit"), 32, {}, true, "gemma-4-e4b-it-qat-4bit",
         "[AppState] LLM default migration: qwen3-4b-4bit → gemma-4-e4b-it-qat-4bit (RAM: 32GB)"},
        {"qwen3 downloaded", QString("qwen3-4b-4bit"), 8, {"qwen3-4b-4bit"}, true, "qwen3-4b-4bit", ""},
        {"e4b successor then memory rule on 16 GiB", QString("gemma-4-e4b-it-4bit"), 16, {}, true,
         "gemma-4-e2b-it-qat-4bit", "[AppState] LLM default migration: gemma-4-e4b-it-qat-4bit → gemma-4-e2b-it-qat-4bit (RAM: 16GB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateWorld world;
        if (c.stored)
            world.store().setString("selectedLLMModel", *c.stored);
        world.models.downloaded = c.downloaded;
        if (!c.successorInCatalogue)
            world.models.catalogue.remove("gemma-4-e2b-it-qat-4bit");
        StdoutCapture out;
        AppState& s = world.make(c.memoryGiB);
        const QString printed = out.text();
        EXPECT_EQ(s.modelSelection().selectedLLMModel(), c.expected);
        if (c.stdoutLine.isEmpty())
            EXPECT_FALSE(printed.contains("selectedLLMModel") || printed.contains("LLM default")) << printed.toStdString();
        else
            EXPECT_TRUE(printed.contains(c.stdoutLine)) << printed.toStdString();

        // A second start finds nothing left to change.
        StdoutCapture again;
        world.make(c.memoryGiB);
        EXPECT_EQ(world.state->modelSelection().selectedLLMModel(), c.expected);
        EXPECT_FALSE(again.text().contains("LLM")) ;
    }
}

TEST(AppStateStartup, WithoutACatalogueNoIdIsReset)
{
    AppStateWorld world;
    world.store().setString("selectedLLMModel", "some-model-the-catalogue-may-know");
    AppState::Dependencies d;
    d.settings = world.settings.get();
    d.clock = &world.clock;
    d.debug = &world.debug;
    d.workspace = &world.workspace;
    d.models = AppState::ModelAccess{}; // no catalogue, no manager
    d.speech = world.speech.access();
    d.dataFolder = TestSupport::homeFolder();
    AppState s(d);
    EXPECT_EQ(s.modelSelection().selectedLLMModel(), QString("some-model-the-catalogue-may-know"));
    EXPECT_TRUE(s.modelSelection().downloadedModels().isEmpty());
    s.refreshDownloadedModels();
    EXPECT_TRUE(s.modelSelection().downloadedModels().isEmpty());
}

TEST(AppStateStartup, SpeechModelAndDelayCorrections)
{
    const std::vector<std::tuple<QString, QString>> stt = {
        {"nemotron-streaming-en-1120", "nemotron-streaming-en-560"},
        {"nemotron-streaming-en-560", "nemotron-streaming-en-560"},
        {"nemotron-streaming-en-1120x", "nemotron-streaming-en-1120x"},
        {"whisper-small-mlx", "whisper-small-mlx"},
    };
    for (const auto& [stored, expected] : stt) {
        AppStateWorld world;
        world.store().setString("selectedSTTModel", stored);
        EXPECT_EQ(world.make().modelSelection().selectedSTTModel(), expected) << stored.toStdString();
    }
    const std::vector<std::pair<double, double>> delays = {{0.5, 0.1}, {0.5009, 0.1}, {0.4995, 0.1}, {0.4, 0.4},
                                                           {0.502, 0.502}, {0.1, 0.1}};
    for (const auto& [stored, expected] : delays) {
        AppStateWorld world;
        world.store().setDouble("autoCompleteDelay", stored);
        EXPECT_DOUBLE_EQ(world.make().autoCompleteState().autoCompleteDelay(), expected) << stored;
    }
}

TEST(AppStateStartup, SelectedVoiceIsRestoredFromItsId)
{
    const QUuid designedId("{0b6c9f0e-0d7f-4a53-9f7e-4c2a3c7c9a11}");
    struct Case {
        QString stored;
        std::optional<QString> expectedId; // none: no voice selected
        QString expectedName;
        QString storedAfter;
    };
    const QString designedText = "designed:" + JsonCodec::uuidText(designedId);
    const std::vector<Case> cases = {
        {"kokoro:bm_lewis", "kokoro:bm_lewis", "Lewis (UK)", "kokoro:bm_lewis"},
        {"kokoro:xx_unknown", "kokoro:xx_unknown", "xx_unknown", "kokoro:xx_unknown"},
        {"qwen3:Ryan", "qwen3:Ryan", "Ryan (English)", "qwen3:Ryan"},
        {"qwen3:german_default", "qwen3:german_default", "German (german)", "qwen3:german_default"},
        {"qwen3:nobody", "qwen3:nobody", "nobody", "qwen3:nobody"},
        {"system:en-us", "system:en-us", "System Voice", "system:en-us"},
        {designedText, designedText, "Narrator", designedText},
        {"designed:" + designedId.toString(QUuid::WithoutBraces), designedText, "Narrator", designedText}, // lower case
        {"designed:not-a-uuid", std::nullopt, {}, "designed:not-a-uuid"},
        {"designed:11111111-2222-3333-4444-555555555555", std::nullopt, {}, "designed:11111111-2222-3333-4444-555555555555"},
        {"cloned:11111111-2222-3333-4444-555555555555", std::nullopt, {}, "cloned:11111111-2222-3333-4444-555555555555"},
        {"supertonic3:F1", "kokoro:af_heart", "Heart (US)", "kokoro:af_heart"},
        {"", "kokoro:af_heart", "Heart (US)", "kokoro:af_heart"},
        {"Kokoro:af_bella", "kokoro:af_heart", "Heart (US)", "kokoro:af_heart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        AppStateWorld world;
        world.store().setString("selectedVoiceId", c.stored);
        // A designed voice on disk, loaded before the restore.
        const QString folder = TestSupport::homeFolder() + "/data/Halcyra/DesignedVoices";
        QDir().mkpath(folder);
        QFile f(folder + "/" + JsonCodec::uuidText(designedId) + ".json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DesignedVoice{designedId, "Narrator", "calm and low", QDateTime::currentDateTimeUtc()}.encode());
        f.close();

        AppState& s = world.make();
        if (c.expectedId) {
            ASSERT_TRUE(s.voiceLibrary().selectedVoice().has_value());
            EXPECT_EQ(s.voiceLibrary().selectedVoice()->id(), *c.expectedId);
            EXPECT_EQ(s.voiceLibrary().selectedVoice()->name(), c.expectedName);
        } else {
            EXPECT_FALSE(s.voiceLibrary().selectedVoice().has_value());
        }
        EXPECT_EQ(s.voiceLibrary().selectedVoiceId(), c.storedAfter);
    }
}

TEST(AppStateStartup, LastExternalAppIsNeverThisApp)
{
    {
        AppStateWorld world;
        world.workspace.front = FakeWorkspace::thisApp();
        AppState& s = world.make();
        EXPECT_FALSE(s.lastExternalApp().has_value());
        world.workspace.bringForward(FakeWorkspace::thisApp());
        TestSupport::pump(20ms);
        EXPECT_FALSE(s.lastExternalApp().has_value());
        world.workspace.bringForward(FakeWorkspace::app(4242, "org.mozilla.firefox"));
        EXPECT_FALSE(s.lastExternalApp().has_value()); // delivered on a later turn of the loop
        ASSERT_TRUE(TestSupport::waitFor([&] { return s.lastExternalApp().has_value(); }));
        EXPECT_EQ(s.lastExternalApp()->bundleIdentifier, QString("org.mozilla.firefox"));
        world.workspace.bringForward(FakeWorkspace::thisApp());
        TestSupport::pump(20ms);
        EXPECT_EQ(s.lastExternalApp()->processIdentifier, 4242); // still the other app
    }
    {
        AppStateWorld world;
        world.workspace.front = FakeWorkspace::app(77, "org.gnome.TextEditor");
        EXPECT_EQ(world.make().lastExternalApp()->processIdentifier, 77); // at once, at start
    }
}

TEST(AppStateStartup, EngineStateIsMirroredOnALaterTurn)
{
    AppStateWorld world;
    AppState& s = world.make();
    ASSERT_NE(s.dictationEngine(), nullptr);
    ASSERT_NE(s.readAloudEngine(), nullptr);

    s.dictationEngine()->setIsListening(true);
    s.dictationEngine()->setCurrentTranscript("hello");
    s.dictationEngine()->setAudioLevel(42);
    s.readAloudEngine()->setIsReading(true);
    s.readAloudEngine()->setProgress(0.25);
    s.readAloudEngine()->setIsGenerating(true);
    s.readAloudEngine()->setIsPaused(true);
    s.readAloudEngine()->setError(ReadAloudEngine::ReadAloudError::noTextProvided());
    EXPECT_FALSE(s.dictationStatus().isListening()); // never during the engine's own update
    EXPECT_FALSE(s.readAloudStatus().isReading());

    // Values are taken when they change: a quick second change arrives in order.
    s.readAloudEngine()->setProgress(0.5);
    QList<double> progress;
    QObject::connect(&s.readAloudStatus(), &ReadAloudStatus::readingProgressChanged, [&] { progress << s.readAloudStatus().readingProgress(); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return s.readAloudStatus().readAloudError().has_value(); }));
    EXPECT_TRUE(s.dictationStatus().isListening());
    EXPECT_EQ(s.dictationStatus().currentTranscript(), QString("hello"));
    EXPECT_FLOAT_EQ(s.dictationStatus().audioLevel(), 42);
    EXPECT_TRUE(s.readAloudStatus().isReading());
    EXPECT_TRUE(s.readAloudStatus().isGeneratingAudio());
    EXPECT_TRUE(s.readAloudStatus().isPausedReading());
    EXPECT_EQ(progress, QList<double>({0.25, 0.5}));
    EXPECT_EQ(s.readAloudStatus().readAloudError()->description(), QString("No text provided for reading"));
}

TEST(AppStateStartup, DownloadedModelsFollowTheManager)
{
    AppStateWorld world;
    world.models.downloaded = {"parakeet-tdt-v3"};
    AppState& s = world.make();
    EXPECT_EQ(s.modelSelection().downloadedModels(), QSet<QString>({"parakeet-tdt-v3"}));
    world.models.publish({"parakeet-tdt-v3", "kokoro-mlx"});
    EXPECT_EQ(s.modelSelection().downloadedModels().size(), 1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return s.modelSelection().downloadedModels().size() == 2; }));

    world.models.onDisk = {"whisper-small-mlx"};
    s.refreshDownloadedModels();
    EXPECT_EQ(world.models.rescans, 1);
    EXPECT_EQ(s.modelSelection().downloadedModels(), QSet<QString>({"whisper-small-mlx"}));
}

TEST(AppStateStartup, SpeechModelPreload)
{
    struct Case {
        const char* name;
        QString model;
        QSet<QString> downloaded;     // at start
        QSet<QString> onDiskAfterRescan;
        QSet<QString> toolkitOnDisk;
        QSet<Engine> alreadyLoaded;
        QSet<QString> whisperKnown, whisperOnDisk;
        std::optional<QString> failure;
        std::optional<Engine> expectedLoad;
        bool expectV2;
        QString expectedFirstLog; // empty: nothing logged
    };
    const std::vector<Case> cases = {
        {"parakeet v3 downloaded", "parakeet-tdt-v3", {"parakeet-tdt-v3"}, {}, {}, {}, {}, {}, std::nullopt,
         Engine::parakeet, false, "Preloading Parakeet STT model at launch..."},
        {"parakeet v2 found by rescan", "parakeet-tdt-v2", {}, {"parakeet-tdt-v2"}, {}, {}, {}, {}, std::nullopt,
         Engine::parakeet, true, "Preloading Parakeet STT model at launch..."},
        {"parakeet on disk for the toolkit", "parakeet-tdt-v3", {}, {}, {"parakeet-tdt-v3"}, {}, {}, {}, std::nullopt,
         Engine::parakeet, false, "Preloading Parakeet STT model at launch..."},
        {"parakeet missing", "parakeet-tdt-v3", {}, {}, {}, {}, {}, {}, std::nullopt, std::nullopt, false, ""},
        {"parakeet already loaded", "parakeet-tdt-v3", {"parakeet-tdt-v3"}, {}, {}, {Engine::parakeet}, {}, {},
         std::nullopt, std::nullopt, false, ""},
        {"nemotron, no presence check", "nemotron-streaming-en-560", {}, {}, {}, {}, {}, {},
         QString("“Nemotron” isn’t downloaded yet. Open Models and tap Download first."), Engine::nemotron, false,
         "Preloading Nemotron STT model at launch..."},
        {"whisper on disk", "whisper-small-mlx", {}, {}, {}, {}, {"whisper-small-mlx"}, {"whisper-small-mlx"},
         std::nullopt, Engine::whisper, false, "Preloading Whisper STT model at launch..."},
        {"whisper folder missing", "whisper-small-mlx", {}, {}, {}, {}, {"whisper-small-mlx"}, {}, std::nullopt,
         std::nullopt, false, ""},
        {"unknown model", "vosk-tiny", {}, {}, {}, {}, {}, {}, std::nullopt, std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateWorld world;
        world.store().setString("selectedSTTModel", c.model);
        world.models.downloaded = c.downloaded;
        world.models.onDisk = c.downloaded + c.onDiskAfterRescan;
        world.models.speechToolkitOnDisk = c.toolkitOnDisk;
        world.speech.loaded = c.alreadyLoaded;
        world.speech.whisperKnown = c.whisperKnown;
        world.speech.whisperOnDisk = c.whisperOnDisk;
        world.speech.failWith = c.failure;
        AppState& s = world.make();
        world.logs();
        world.debug.clear();

        s.preloadSTTModel();
        world.clock.advance(1499ms);
        EXPECT_TRUE(world.speech.loads.isEmpty());
        world.clock.advance(1ms);

        if (!c.expectedLoad) {
            EXPECT_TRUE(world.speech.loads.isEmpty());
            EXPECT_TRUE(world.logs().isEmpty());
            continue;
        }
        ASSERT_EQ(world.speech.loads.size(), 1);
        EXPECT_EQ(world.speech.loads[0].engine, *c.expectedLoad);
        EXPECT_EQ(world.speech.loads[0].modelId, c.model);
        EXPECT_EQ(world.speech.loads[0].parakeetV2, c.expectV2);
        const auto logs = world.logs();
        ASSERT_EQ(logs.size(), 2);
        EXPECT_EQ(logs[0].message, c.expectedFirstLog);
        EXPECT_EQ(logs[0].category, QString("Model"));
        if (c.failure) {
            EXPECT_EQ(logs[1].level, DebugConsole::LogLevel::warning);
            EXPECT_EQ(logs[1].message, "STT preload failed (will load on first use): " + *c.failure);
            EXPECT_TRUE(world.speech.usage.isEmpty());
        } else {
            EXPECT_EQ(logs[1].level, DebugConsole::LogLevel::success);
            EXPECT_EQ(logs[1].message, QString("STT model preloaded — first dictation starts without the load stall"));
            EXPECT_EQ(world.speech.usage, QList<Engine>({*c.expectedLoad}));
        }
    }
}

TEST(AppStateStartup, ACancelledOrOrphanedPreloadDoesNothing)
{
    AppStateWorld world;
    world.models.downloaded = {"parakeet-tdt-v3"};
    AppState& s = world.make();
    world.clock.cancel(s.preloadSTTModel());
    world.clock.advance(2s);
    EXPECT_TRUE(world.speech.loads.isEmpty());

    world.state->preloadSTTModel();
    world.state.reset();
    world.clock.advance(2s);
    EXPECT_TRUE(world.speech.loads.isEmpty());
}

TEST(AppStateStartup, ModelDownloadReportsReachTheState)
{
    AppStateWorld world;
    AppState& s = world.make();
    s.notices().showErrorToast("keyed", QString("llm-not-downloaded-x"), 6);
    DownloadProgress running{"whisper-small-mlx", 10, 100, false, std::nullopt};
    s.modelDownloads().applyDownloadProgress("whisper-small-mlx", running);
    ASSERT_TRUE(TestSupport::waitFor([&] { return s.modelSelection().activeDownloads().contains("whisper-small-mlx"); }));
    EXPECT_EQ(s.modelSelection().activeDownloads().value("whisper-small-mlx").bytesDownloaded, 10);

    DownloadProgress failed{"kokoro-mlx", 0, 0, false, QString("network down")};
    s.modelDownloads().applyDownloadProgress("kokoro-mlx", failed);
    ASSERT_TRUE(TestSupport::waitFor([&] { return s.notices().errorToast().has_value() && s.notices().errorToast()->contains("network down"); }));
    world.clock.advance(std::chrono::seconds(6));
    EXPECT_FALSE(s.notices().errorToast().has_value());

    DownloadProgress done{"whisper-small-mlx", 100, 100, true, std::nullopt};
    s.modelDownloads().applyDownloadProgress("whisper-small-mlx", done);
    ASSERT_TRUE(TestSupport::waitFor([&] { return s.modelSelection().downloadedModels().contains("whisper-small-mlx"); }));
    EXPECT_FALSE(s.modelSelection().activeDownloads().contains("whisper-small-mlx"));
    EXPECT_TRUE(s.notices().surfacedErrorKeys().isEmpty()); // a completed download forgets the shown keys
}
