#include "State/AppState.h"

#include "State/AppWiring.h"
#include "State/AppWiringAgent.h"
#include "State/AppWiringAssistant.h"
#include "State/AppWiringMeetings.h"
#include "State/AppWiringModelManagement.h"
#include "State/AppWiringReadAloud.h"
#include "State/AppWiringStudy.h"
#include "State/AppWiringSubtitles.h"
#include "State/AppWiringTextProcessing.h"

#include "Dictation/DictationEngine.h"

#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechModelUsage.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Models/ModelDefinition.h"
#include "Models/ModelDownloadCoordinator.h"
#include "Models/ModelManager.h"
#include "Models/ProcessMemory.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"
#include "System/PermissionsManager.h"

#include <QPointer>
#include <cmath>

using namespace std::chrono_literals;

namespace {
const QString kE4B = QStringLiteral("gemma-4-e4b-it-qat-4bit");
const QString kE2B = QStringLiteral("gemma-4-e2b-it-qat-4bit");

/// Language-model ids that were replaced, and their successors.
const QList<QPair<QString, QString>>& llmSuccessors()
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("gemma-4-e2b-it-4bit"), kE2B},
        {QStringLiteral("gemma-4-e4b-it-4bit"), kE4B},
    };
    return table;
}

/// The shared model manager and catalogue.
AppState::ModelAccess defaultModelAccess()
{
    AppState::ModelAccess a;
    ModelManager* manager = &ModelManager::shared();
    a.hasDefinition = [](const QString& id) { return ModelDefinition::find(id, &SettingsStore::shared()).has_value(); };
    a.downloadedModels = [manager] { return manager->downloadedModels(); };
    a.rescanDownloadedModels = [manager] { manager->rescanDownloadedModels(); };
    a.speechToolkitModelExists = [manager](const QString& id) { return manager->speechToolkitModelExists(id); };
    a.onDownloadedModelsChanged = [manager](QObject* context, std::function<void()> handler) {
        return QObject::connect(manager, &ModelManager::downloadedModelsChanged, context, std::move(handler),
                                Qt::DirectConnection);
    };
    return a;
}

/// The shared speech-recognition engines.
AppState::SpeechModelLoading defaultSpeechLoading()
{
    using Engine = AppState::SpeechModelLoading::Engine;
    using Completion = AppState::SpeechModelLoading::Completion;
    AppState::SpeechModelLoading s;
    s.isLoaded = [](Engine e) {
        switch (e) {
        case Engine::parakeet:
            return ParakeetSTTEngine::shared().isLoaded();
        case Engine::nemotron:
            return NemotronSTTEngine::shared().isLoaded();
        case Engine::whisper:
            return WhisperSTTEngine::shared().isLoaded();
        }
        return false;
    };
    s.whisperModelKnown = [](const QString& id) { return WhisperSTTEngine::modelInfo(id).has_value(); };
    s.whisperModelFolderExists = [](const QString& id) { return WhisperSTTEngine::modelFolderExists(id); };
    s.load = [](Engine e, const QString& id, bool v2, Completion done) {
        auto report = [done](const auto& result) {
            if (result)
                done(std::nullopt);
            else
                done(result.error().description());
        };
        switch (e) {
        case Engine::parakeet:
            ParakeetSTTEngine::shared().loadModel(v2 ? ParakeetSTTEngine::ParakeetModelVersion::v2
                                                     : ParakeetSTTEngine::ParakeetModelVersion::v3,
                                                  {}, report);
            return;
        case Engine::nemotron:
            NemotronSTTEngine::shared().loadModel(std::nullopt, false, {}, report);
            return;
        case Engine::whisper:
            WhisperSTTEngine::shared().loadModel(id, report);
            return;
        }
    };
    s.recordUsage = [](Engine e) {
        using T = ModelMemoryManager::ModelType;
        SpeechModelUsage::record(e == Engine::parakeet ? T::parakeet : e == Engine::nemotron ? T::nemotron : T::whisper);
    };
    return s;
}
}

// ---- construction -------------------------------------------------------------------------------

AppState& AppState::shared()
{
    return SharedRegistry::get<AppState>([] {
        auto state = std::make_unique<AppState>();
        state->m_cancellables << wirePermissions(*state, PermissionsManager::shared());
        return state;
    });
}

quint64 AppState::systemPhysicalMemory() { return quint64(ProcessMemory::physicalMemoryBytes()); }

QString AppState::memoryDependentDefaultModel(double memoryGiB)
{
    return memoryGiB >= llmMemoryThresholdGiB ? kE4B : kE2B;
}

AppState::AppState()
    : AppState(Dependencies{})
{
}

AppState::AppState(Dependencies d, QObject* parent)
    : QObject(parent)
    , debug(d.debug ? *d.debug : DebugConsole::shared())
    , m_settings(d.settings ? *d.settings : SettingsStore::shared())
    , m_clock(d.clock ? *d.clock : Clock::shared())
    , m_workspace(d.workspace ? *d.workspace : Workspace::shared())
    , m_physicalMemoryBytes(d.physicalMemoryBytes ? d.physicalMemoryBytes : &AppState::systemPhysicalMemory)
    , m_models(d.models ? *d.models : defaultModelAccess())
    , m_speech(d.speech ? *d.speech : defaultSpeechLoading())
    , m_dataFolder(d.dataFolder.isEmpty() ? AppPaths::dataFolder() : d.dataFolder)
    , m_windowState(std::make_unique<WindowState>(m_settings, this))
    , m_notices(std::make_unique<Notices>(m_settings, m_clock, this))
    , m_permissionStatus(std::make_unique<PermissionStatus>(m_settings, this))
    , m_modelSelection(std::make_unique<ModelSelection>(m_settings, this))
    , m_dictationStatus(std::make_unique<DictationStatus>(m_settings, this))
    , m_dictationSettings(std::make_unique<DictationSettings>(m_settings, this))
    , m_meetingState(std::make_unique<MeetingState>(m_settings, this))
    , m_readAloudStatus(std::make_unique<ReadAloudStatus>(m_settings, this))
    , m_voiceLibrary(std::make_unique<VoiceLibrary>(m_settings, m_dataFolder, this))
    , m_autoCompleteState(std::make_unique<AutoCompleteState>(m_settings, this))
    , m_usesSharedModelManager(!d.models)
    , m_dictationAccess(d.dictation)
    , m_readAloudAccess(withSystemDefaults(d.readAloud ? *d.readAloud : ReadAloudAccess{}))
{
    // 1. Members start at their initial values; settings come from the store.

    // 2. Replaced language-model ids.
    migrateSelectedLLMModel();
    // 3. The 1120 ms Nemotron variant is no longer offered.
    if (modelSelection().selectedSTTModel() == QLatin1String("nemotron-streaming-en-1120"))
        modelSelection().setSelectedSTTModel(QStringLiteral("nemotron-streaming-en-560"));
    // 4. The old default delay of 0.5 s becomes the new default.
    if (std::abs(autoCompleteState().autoCompleteDelay() - 0.5) < 0.001)
        autoCompleteState().setAutoCompleteDelay(0.1);
    // 5.-6.
    setupEngines();
    startWorkspaceObserver();
    // 7. Designed voices before the voice restore, which may select one.
    voiceLibrary().loadClonedVoices();
    voiceLibrary().loadDesignedVoices();
    // 8.
    modelSelection().setDownloadedModels(m_models.downloadedModels ? m_models.downloadedModels() : QSet<QString>());
    // 9.-10.
    voiceLibrary().restoreSelectedVoice();
    migrateLLMDefault();
}

AppState::~AppState()
{
    if (m_modelDownloads) {
        m_modelDownloads->showErrorToast = nullptr;
        m_modelDownloads->clearSurfacedErrorKeys = nullptr;
    }
    for (const auto& c : std::as_const(m_cancellables))
        disconnect(c);
    disconnect(m_workspaceObserver);
}

double AppState::physicalMemoryGiB() const
{
    return double(m_physicalMemoryBytes()) / double(1ull << 30);
}

void AppState::migrateSelectedLLMModel()
{
    const QString current = modelSelection().selectedLLMModel();
    if (current.isEmpty() || !m_models.hasDefinition)
        return;
    for (const auto& [old, successor] : llmSuccessors()) {
        if (old == current && m_models.hasDefinition(successor)) {
            StdoutLog::line(QStringLiteral("AppState"),
                            QStringLiteral("Migrating selectedLLMModel '%1' → '%2' (QAT successor)").arg(current, successor));
            modelSelection().setSelectedLLMModel(successor);
            return;
        }
    }
    if (!m_models.hasDefinition(current)) {
        const QString fallback = memoryDependentDefaultModel(physicalMemoryGiB());
        StdoutLog::line(QStringLiteral("AppState"),
                        QStringLiteral("Resetting selectedLLMModel: '%1' has no ModelDefinition → %2").arg(current, fallback));
        modelSelection().setSelectedLLMModel(fallback);
    }
}

void AppState::migrateLLMDefault()
{
    const double memory = physicalMemoryGiB();
    const QString fallback = memoryDependentDefaultModel(memory);
    const QString selected = modelSelection().selectedLLMModel();
    const bool replaceQwen = selected == QLatin1String("qwen3-4b-4bit") && !modelSelection().downloadedModels().contains(selected);
    const bool replaceE4B = selected == kE4B && memory < llmMemoryThresholdGiB && !modelSelection().downloadedModels().contains(selected);
    if (!replaceQwen && !replaceE4B)
        return;
    StdoutLog::line(QStringLiteral("AppState"), QStringLiteral("LLM default migration: %1 → %2 (RAM: %3GB)")
                                                    .arg(selected, fallback)
                                                    .arg(qint64(std::floor(memory))));
    modelSelection().setSelectedLLMModel(fallback);
}

void AppState::setupEngines()
{
    if (m_usesSharedModelManager)
        m_modelManager = &ModelManager::shared();
    if (m_modelManager)
        m_cancellables << wireModelManagement(*m_modelManager);
    {
        DictationEngine::Dependencies engine;
        engine.clock = &m_clock;
        engine.debug = &debug;
        engine.workspace = &m_workspace;
        m_dictationEngine = std::make_unique<DictationEngine>([this] { return dictationInputs(*this); }, std::move(engine));
    }
    wireAssistant(*this);
    wireStudy(*this);
    m_readAloudEngine = std::make_unique<ReadAloudEngine>();
    wireReadAloud(*this, *m_readAloudEngine);
    m_modelDownloads = std::make_unique<ModelDownloadCoordinator>(m_modelManager);

    m_cancellables << wireEngines(*this);
    m_cancellables << wireTextProcessing(*this);
    m_cancellables << wireMeetings(*this);
    m_cancellables << wireSubtitles(*this);
    m_cancellables << wireAgent(*this);

    if (m_models.onDownloadedModelsChanged && m_models.downloadedModels) {
        QPointer<AppState> self(this);
        auto read = m_models.downloadedModels;
        m_cancellables << m_models.onDownloadedModelsChanged(this, [self, read] {
            const QSet<QString> models = read();
            if (!self)
                return;
            QMetaObject::invokeMethod(self.data(), [self, models] {
                if (self)
                    self->modelSelection().setDownloadedModels(models);
            }, Qt::QueuedConnection);
        });
    }
}

void AppState::startWorkspaceObserver()
{
    QPointer<AppState> self(this);
    m_workspaceObserver = connect(&m_workspace, &Workspace::applicationActivated, this,
                                  [self](const Workspace::RunningApplication& app) {
        if (Workspace::isThisApp(app))
            return;
        QMetaObject::invokeMethod(self.data(), [self, app] {
            if (self)
                self->m_lastExternalApp = app;
        }, Qt::QueuedConnection);
    });
    // The app in front as the state starts, asked off the main thread (a busy X server would
    // hold the app's start); a switch the observer saw meanwhile is newer and stays.
    m_workspace.askFrontmostApplication(this, m_clock, DictationEngine::frontAppDeadline, [self](Workspace::FrontAnswer front) {
        if (self && front && *front && !Workspace::isThisApp(**front) && !self->m_lastExternalApp)
            self->m_lastExternalApp = **front;
    });
}

// ---- operations -----------------------------------------------------------------------------------

void AppState::refreshDownloadedModels()
{
    if (!m_models.downloadedModels) {
        modelSelection().setDownloadedModels({});
        return;
    }
    if (m_models.rescanDownloadedModels)
        m_models.rescanDownloadedModels();
    modelSelection().setDownloadedModels(m_models.downloadedModels());
}

quint64 AppState::preloadSTTModel()
{
    QPointer<AppState> self(this);
    return m_clock.singleShot(1500ms, [self] {
        if (self)
            self->runPreload();
    });
}

void AppState::runPreload()
{
    using Engine = SpeechModelLoading::Engine;
    const QString model = modelSelection().selectedSTTModel();
    if (!modelSelection().downloadedModels().contains(model))
        refreshDownloadedModels();

    Engine engine;
    bool v2 = false;
    QString message;
    if (model.startsWith(QLatin1String("parakeet-"))) {
        engine = Engine::parakeet;
        if (m_speech.isLoaded(engine))
            return;
        const bool onDisk = modelSelection().downloadedModels().contains(model)
            || (m_models.speechToolkitModelExists && m_models.speechToolkitModelExists(model));
        if (!onDisk)
            return;
        v2 = model.contains(QLatin1String("v2"));
        message = QStringLiteral("Preloading Parakeet STT model at launch...");
    } else if (model.startsWith(QLatin1String("nemotron-"))) {
        engine = Engine::nemotron;
        if (m_speech.isLoaded(engine))
            return;
        message = QStringLiteral("Preloading Nemotron STT model at launch...");
    } else {
        engine = Engine::whisper;
        if (!m_speech.whisperModelKnown(model))
            return;
        if (m_speech.isLoaded(engine) || !m_speech.whisperModelFolderExists(model))
            return;
        message = QStringLiteral("Preloading Whisper STT model at launch...");
    }
    debug.log(message, DebugConsole::LogLevel::info, QStringLiteral("Model"));
    QPointer<AppState> self(this);
    auto recordUsage = m_speech.recordUsage;
    m_speech.load(engine, model, v2, [self, engine, recordUsage](std::optional<QString> error) {
        if (!self)
            return;
        if (error) {
            self->debug.log(QStringLiteral("STT preload failed (will load on first use): ") + *error,
                            DebugConsole::LogLevel::warning, QStringLiteral("Model"));
            return;
        }
        if (recordUsage)
            recordUsage(engine);
        self->debug.log(QStringLiteral("STT model preloaded — first dictation starts without the load stall"),
                        DebugConsole::LogLevel::success, QStringLiteral("Model"));
    });
}

// ---- settings ---------------------------------------------------------------------------------------

const QList<AppState::SettingDefinition>& AppState::settingsTable()
{
    static const QList<SettingDefinition> table = WindowState::settingsTable() + Notices::settingsTable()
        + ModelSelection::settingsTable() + DictationSettings::settingsTable() + MeetingState::settingsTable()
        + ReadAloudStatus::settingsTable() + VoiceLibrary::settingsTable() + AutoCompleteState::settingsTable();
    return table;
}

#include "moc_AppState.cpp"
