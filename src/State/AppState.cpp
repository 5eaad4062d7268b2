#include "State/AppState.h"
#include "State/AppWiringReadAloud.h"
#include "State/AppWiringAssistant.h"
#include "State/AppWiringModelManagement.h"
#include "State/AppWiringMeetings.h"
#include "State/AppWiringSubtitles.h"
#include "State/AppWiringTextProcessing.h"
#include "State/AppWiringStudy.h"

#include "State/AppWiring.h"
#include "State/AppWiringAgent.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/JsonCodec.h"
#include "Platform/PrivateFile.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"
#include "AutoComplete/SettingsTable.h"
#include "Dictation/SettingsTable.h"
#include "Models/SettingsTable.h"
#include "Speech/SettingsTable.h"
#include "State/SettingsTable.h"
#include "System/SettingsTable.h"
#include "TextProcessing/SettingsTable.h"
#include "Speech/KokoroTTSEngine.h"
#include "Speech/Qwen3TTSEngine.h"

#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechModelUsage.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Models/ModelDefinition.h"
#include "Models/ModelManager.h"
#include "System/PermissionsManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <unistd.h>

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

/// True when `path`'s folder is `root` or lies inside it (both resolved through links).
bool isInsideFolder(const QString& path, const QString& root)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isAbsolute() || info.fileName().isEmpty() || info.fileName() == QLatin1String("..")
        || info.fileName() == QLatin1String("."))
        return false;
    const QString parent = info.absoluteDir().canonicalPath();
    return !parent.isEmpty() && (parent == canonicalRoot || parent.startsWith(canonicalRoot + QLatin1Char('/')));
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

quint64 AppState::systemPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return quint64(pages) * quint64(pageSize);
}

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
    , m_usesSharedModelManager(!d.models)
    , m_dictationAccess(d.dictation)
    , m_readAloudAccess(withSystemDefaults(d.readAloud ? *d.readAloud : ReadAloudAccess{}))
{
    // 1. Members start at their initial values; settings come from the store.
    connect(&m_settings, &SettingsStore::changed, this, &AppState::onSettingChanged);

    // 2. Replaced language-model ids.
    migrateSelectedLLMModel();
    // 3. The 1120 ms Nemotron variant is no longer offered.
    if (selectedSTTModel() == QLatin1String("nemotron-streaming-en-1120"))
        setSelectedSTTModel(QStringLiteral("nemotron-streaming-en-560"));
    // 4. The old default delay of 0.5 s becomes the new default.
    if (std::abs(autoCompleteDelay() - 0.5) < 0.001)
        setAutoCompleteDelay(0.1);
    // 5.-6.
    setupEngines();
    startWorkspaceObserver();
    // 7. Designed voices before the voice restore, which may select one.
    loadClonedVoices();
    loadDesignedVoices();
    // 8.
    setDownloadedModels(m_models.downloadedModels ? m_models.downloadedModels() : QSet<QString>());
    // 9.-10.
    restoreSelectedVoice();
    migrateLLMDefault();
}

AppState::~AppState()
{
    if (m_modelDownloads) {
        m_modelDownloads->showErrorToast = nullptr;
        m_modelDownloads->clearSurfacedErrorKeys = nullptr;
    }
    if (m_errorToastClearTask)
        m_clock.cancel(m_errorToastClearTask);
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
    const QString current = selectedLLMModel();
    if (current.isEmpty() || !m_models.hasDefinition)
        return;
    for (const auto& [old, successor] : llmSuccessors()) {
        if (old == current && m_models.hasDefinition(successor)) {
            StdoutLog::line(QStringLiteral("AppState"),
                            QStringLiteral("Migrating selectedLLMModel '%1' → '%2' (QAT successor)").arg(current, successor));
            setSelectedLLMModel(successor);
            return;
        }
    }
    if (!m_models.hasDefinition(current)) {
        const QString fallback = memoryDependentDefaultModel(physicalMemoryGiB());
        StdoutLog::line(QStringLiteral("AppState"),
                        QStringLiteral("Resetting selectedLLMModel: '%1' has no ModelDefinition → %2").arg(current, fallback));
        setSelectedLLMModel(fallback);
    }
}

void AppState::migrateLLMDefault()
{
    const double memory = physicalMemoryGiB();
    const QString fallback = memoryDependentDefaultModel(memory);
    const QString selected = selectedLLMModel();
    const bool replaceQwen = selected == QLatin1String("qwen3-4b-4bit") && !downloadedModels().contains(selected);
    const bool replaceE4B = selected == kE4B && memory < llmMemoryThresholdGiB && !downloadedModels().contains(selected);
    if (!replaceQwen && !replaceE4B)
        return;
    StdoutLog::line(QStringLiteral("AppState"), QStringLiteral("LLM default migration: %1 → %2 (RAM: %3GB)")
                                                    .arg(selected, fallback)
                                                    .arg(qint64(std::floor(memory))));
    setSelectedLLMModel(fallback);
}

void AppState::restoreSelectedVoice()
{
    const QString stored = selectedVoiceId();
    auto rest = [&](const QString& prefix) { return stored.mid(prefix.size()); };
    if (stored.startsWith(QLatin1String("kokoro:"))) {
        const QString voiceId = rest(QStringLiteral("kokoro:"));
        const auto info = KokoroTTSEngine::voiceInfo(voiceId);
        setSelectedVoice(VoiceOption::kokoro(voiceId, info ? info->name : voiceId));
    } else if (stored.startsWith(QLatin1String("qwen3:"))) {
        const QString voiceId = rest(QStringLiteral("qwen3:"));
        const auto info = Qwen3TTSEngine::voiceInfo(voiceId);
        setSelectedVoice(VoiceOption::qwen3(voiceId, info ? QStringLiteral("%1 (%2)").arg(info->name, info->language) : voiceId));
    } else if (stored.startsWith(QLatin1String("system:"))) {
        setSelectedVoice(VoiceOption::system(rest(QStringLiteral("system:")), QStringLiteral("System Voice")));
    } else if (stored.startsWith(QLatin1String("designed:"))) {
        const QUuid id(rest(QStringLiteral("designed:")));
        if (id.isNull())
            return;
        for (const auto& voice : std::as_const(m_designedVoices)) {
            if (voice.id == id) {
                setSelectedVoice(VoiceOption::designed(voice));
                return;
            }
        }
    } else if (stored.startsWith(QLatin1String("cloned:"))) {
        return; // cloned voices are not restored; the stored id stays
    } else {
        setSelectedVoice(VoiceOption::kokoro(QStringLiteral("af_heart"), QStringLiteral("Heart (US)")));
    }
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
                    self->setDownloadedModels(models);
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
    if (const auto front = m_workspace.frontmostApplication(); front && !Workspace::isThisApp(*front))
        m_lastExternalApp = *front;
}

// ---- operations -----------------------------------------------------------------------------------

void AppState::showErrorToast(const QString& message, const std::optional<QString>& key, double duration)
{
    if (key) {
        if (m_surfacedErrorKeys.contains(*key))
            return;
        m_surfacedErrorKeys.insert(*key);
    }
    if (m_errorToastClearTask) {
        m_clock.cancel(m_errorToastClearTask);
        m_errorToastClearTask = 0;
    }
    setErrorToast(message);
    QPointer<AppState> self(this);
    const auto delay = Clock::Duration(qint64(std::llround(std::max(0.0, duration) * 1000.0)));
    m_errorToastClearTask = m_clock.singleShot(delay, [self] {
        if (!self)
            return;
        self->m_errorToastClearTask = 0;
        self->setErrorToast(std::nullopt);
    });
}

void AppState::refreshDownloadedModels()
{
    if (!m_models.downloadedModels) {
        setDownloadedModels({});
        return;
    }
    if (m_models.rescanDownloadedModels)
        m_models.rescanDownloadedModels();
    setDownloadedModels(m_models.downloadedModels());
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
    const QString model = selectedSTTModel();
    if (!downloadedModels().contains(model))
        refreshDownloadedModels();

    Engine engine;
    bool v2 = false;
    QString message;
    if (model.startsWith(QLatin1String("parakeet-"))) {
        engine = Engine::parakeet;
        if (m_speech.isLoaded(engine))
            return;
        const bool onDisk = downloadedModels().contains(model)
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

// ---- user voices ----------------------------------------------------------------------------------

QString AppState::clonedVoicesFolder() const { return m_dataFolder + QStringLiteral("/Voices"); }
QString AppState::designedVoicesFolder() const { return m_dataFolder + QStringLiteral("/DesignedVoices"); }

template <class T, class Apply>
void AppState::loadVoiceFolder(const QString& folder, const QString& failureLine, Apply apply)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return;
    QDir dir(folder);
    if (!info.isDir() || !info.isReadable()) {
        std::fprintf(stdout, "%s\n", (failureLine + (info.isDir() ? QStringLiteral("The folder cannot be read.")
                                                                  : QStringLiteral("Not a folder: ") + folder))
                                         .toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QList<T> loaded;
    for (const QString& name : names) {
        if (QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto voice = T::decode(file.readAll());
        if (!voice)
            continue;
        loaded << *voice;
    }
    if (!loaded.isEmpty())
        apply(loaded);
}

void AppState::loadClonedVoices()
{
    loadVoiceFolder<ClonedVoice>(clonedVoicesFolder(), QStringLiteral("Failed to load cloned voices: "),
                                 [this](const QList<ClonedVoice>& voices) { setClonedVoices(m_clonedVoices + voices); });
}

void AppState::loadDesignedVoices()
{
    loadVoiceFolder<DesignedVoice>(designedVoicesFolder(), QStringLiteral("Failed to load designed voices: "),
                                   [this](const QList<DesignedVoice>& voices) { setDesignedVoices(m_designedVoices + voices); });
}

void AppState::deleteClonedVoice(const ClonedVoice& voice)
{
    QList<ClonedVoice> remaining = m_clonedVoices;
    remaining.removeIf([&](const ClonedVoice& v) { return v.id == voice.id; });
    setClonedVoices(remaining);

    const QString folder = clonedVoicesFolder();
    QFile::remove(folder + QLatin1Char('/') + JsonCodec::uuidText(voice.id) + QStringLiteral(".json"));
    // The paths come from a file on disk: only files inside the app's voice folders are removed.
    for (const auto& path : {voice.referenceAudioPath, voice.embeddingPath}) {
        if (!path || path->isEmpty())
            continue;
        if (isInsideFolder(*path, folder) || isInsideFolder(*path, designedVoicesFolder()))
            QFile::remove(*path);
        else
            StdoutLog::line(QStringLiteral("AppState"),
                            QStringLiteral("Not deleting a voice file outside the voices folders (%1 characters of path)")
                                .arg(path->size()));
    }
}

std::expected<void, QString> AppState::saveDesignedVoice(const DesignedVoice& voice)
{
    const QString folder = designedVoicesFolder();
    if (const auto made = AppPaths::ensureFolder(folder); !made) {
        StdoutLog::line(QStringLiteral("AppState"), QStringLiteral("Could not make the designed voices folder: ") + made.error());
        return std::unexpected(made.error());
    }
    const auto written = PrivateFile::write(folder + QLatin1Char('/') + JsonCodec::uuidText(voice.id) + QStringLiteral(".json"), voice.encode());
    if (!written)
        StdoutLog::line(QStringLiteral("AppState"), QStringLiteral("Could not save a designed voice: ") + written.error());
    return written;
}

std::expected<void, QString> AppState::updateDesignedVoice(const DesignedVoice& voice)
{
    for (qsizetype i = 0; i < m_designedVoices.size(); ++i) {
        if (m_designedVoices.at(i).id != voice.id)
            continue;
        // The file first: the list shows what is on disk.
        if (auto saved = saveDesignedVoice(voice); !saved)
            return saved;
        QList<DesignedVoice> updated = m_designedVoices;
        updated[i] = voice;
        setDesignedVoices(updated);
        // The selected voice reads with the new description from now on.
        if (m_selectedVoice && m_selectedVoice->designedVoice() && m_selectedVoice->designedVoice()->id == voice.id)
            setSelectedVoice(VoiceOption::designed(voice));
        return {};
    }
    return {};
}

std::expected<void, QString> AppState::deleteDesignedVoice(const DesignedVoice& voice)
{
    const QString path = designedVoicesFolder() + QLatin1Char('/') + JsonCodec::uuidText(voice.id) + QStringLiteral(".json");
    QFile file(path);
    if (QFileInfo::exists(path) && !file.remove()) {
        StdoutLog::line(QStringLiteral("AppState"), QStringLiteral("Could not remove a designed voice: ") + file.errorString());
        return std::unexpected(QStringLiteral("Its file could not be removed: %1").arg(file.errorString()));
    }
    QList<DesignedVoice> remaining = m_designedVoices;
    remaining.removeIf([&](const DesignedVoice& v) { return v.id == voice.id; });
    setDesignedVoices(remaining);
    // A removed voice no longer reads: nothing is selected instead.
    if (m_selectedVoice && m_selectedVoice->designedVoice() && m_selectedVoice->designedVoice()->id == voice.id)
        setSelectedVoice(std::nullopt);
    return {};
}

// ---- small members --------------------------------------------------------------------------------

QString AppState::AgentResultContent::iconName() const
{
    const QString type = transformationType.toLower();
    if (type == QLatin1String("summarize") || type == QLatin1String("summary"))
        return QStringLiteral("doc.text.magnifyingglass");
    if (type == QLatin1String("key_points") || type == QLatin1String("keypoints"))
        return QStringLiteral("list.bullet.rectangle.portrait");
    if (type == QLatin1String("list"))
        return QStringLiteral("list.bullet");
    if (type == QLatin1String("table"))
        return QStringLiteral("tablecells");
    if (type == QLatin1String("explain"))
        return QStringLiteral("lightbulb");
    if (type == QLatin1String("extract"))
        return QStringLiteral("arrow.up.doc");
    if (type == QLatin1String("answer"))
        return QStringLiteral("questionmark.bubble");
    if (type == QLatin1String("unsupported"))
        return QStringLiteral("exclamationmark.triangle");
    return QStringLiteral("sparkles");
}

void AppState::setSelectedVoice(const std::optional<VoiceOption>& voice)
{
    m_selectedVoice = voice;
    emit selectedVoiceChanged();
    if (voice)
        setSelectedVoiceId(voice->id());
}

AIEnhancementMode AppState::aiEnhancementMode() const
{
    return AIEnhancementModes::fromRawValue(aiEnhancementModeRaw()).value_or(AIEnhancementMode::proofread);
}

QStringList AppState::autoCompleteExcludedAppBundleIds() const
{
    const auto array = JsonCodec::decodeArray(autoCompleteExcludedAppBundleIdsJSON().toUtf8());
    if (!array)
        return {};
    QStringList ids;
    for (const QJsonValue& v : *array) {
        if (!v.isString())
            return {};
        ids << v.toString();
    }
    return ids;
}

void AppState::setAutoCompleteExcludedAppBundleIds(const QStringList& ids)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        unique << id;
    }
    setAutoCompleteExcludedAppBundleIdsJSON(QString::fromUtf8(JsonCodec::encode(QJsonArray::fromStringList(unique))));
}

namespace {
template <class T>
AppState::SettingDefinition row(const char* member, const Setting<T>& setting, void (AppState::*changed)())
{
    return {QString::fromLatin1(member), setting.key, SettingsStore::typeFor<T>(), QVariant::fromValue(setting.fallback), changed};
}
}

const QList<AppState::SettingDefinition>& AppState::settingsTable()
{
    static const QList<SettingDefinition> table = {
        row("hasSeenGoogleDocsAxOnboarding", Settings::hasSeenGoogleDocsAxOnboarding, &AppState::hasSeenGoogleDocsAxOnboardingChanged),
        row("hasSeenVSCodeAxOnboarding", Settings::hasSeenVSCodeAxOnboarding, &AppState::hasSeenVSCodeAxOnboardingChanged),
        row("hasSeenBrowserAutomationHint", Settings::hasSeenBrowserAutomationHint, &AppState::hasSeenBrowserAutomationHintChanged),
        row("selectedSTTModel", Settings::selectedSTTModel, &AppState::selectedSTTModelChanged),
        row("selectedTTSModel", Settings::selectedTTSModel, &AppState::selectedTTSModelChanged),
        row("selectedVoiceCloneModel", Settings::selectedVoiceCloneModel, &AppState::selectedVoiceCloneModelChanged),
        row("selectedLLMModel", Settings::selectedLLMModel, &AppState::selectedLLMModelChanged),
        row("dictationHotkey", Settings::dictationHotkey, &AppState::dictationHotkeyChanged),
        row("readAloudHotkey", Settings::readAloudHotkey, &AppState::readAloudHotkeyChanged),
        row("stopHotkey", Settings::stopHotkey, &AppState::stopHotkeyChanged),
        row("speechRate", Settings::speechRate, &AppState::speechRateChanged),
        row("autoPunctuation", Settings::autoPunctuation, &AppState::autoPunctuationChanged),
        row("enableDiarization", Settings::enableDiarization, &AppState::enableDiarizationChanged),
        row("launchAtLogin", Settings::launchAtLogin, &AppState::launchAtLoginChanged),
        row("selectedLanguage", Settings::selectedLanguage, &AppState::selectedLanguageChanged),
        row("selectedVoiceId", Settings::selectedVoiceId, &AppState::selectedVoiceIdChanged),
        row("compactOverlay", Settings::compactOverlay, &AppState::compactOverlayChanged),
        row("useAppleSpeechFallback", Settings::useAppleSpeechFallback, &AppState::useAppleSpeechFallbackChanged),
        row("aiTextEnhancement", Settings::aiTextEnhancement, &AppState::aiTextEnhancementChanged),
        row("aiEnhancementModeRaw", Settings::aiEnhancementMode, &AppState::aiEnhancementModeRawChanged),
        row("dictationModeRaw", Settings::dictationMode, &AppState::dictationModeRawChanged),
        row("includeClipboardContext", Settings::includeClipboardContext, &AppState::includeClipboardContextChanged),
        row("includeSelectedTextContext", Settings::includeSelectedTextContext, &AppState::includeSelectedTextContextChanged),
        row("customDictationPrefix", Settings::customDictationPrefix, &AppState::customDictationPrefixChanged),
        row("commandModeEnabled", Settings::commandModeEnabled, &AppState::commandModeEnabledChanged),
        row("autoCompleteEnabled", Settings::autoCompleteEnabled, &AppState::autoCompleteEnabledChanged),
        row("autoCompleteEnabledConfirmed", Settings::autoCompleteEnabledConfirmed, &AppState::autoCompleteEnabledConfirmedChanged),
        row("autoCompleteDelay", Settings::autoCompleteDelay, &AppState::autoCompleteDelayChanged),
        row("autoCompleteDuringDictation", Settings::autoCompleteDuringDictation, &AppState::autoCompleteDuringDictationChanged),
        row("autoCompleteIncludeTrailingSpace", Settings::autoCompleteIncludeTrailingSpace, &AppState::autoCompleteIncludeTrailingSpaceChanged),
        row("autoCompleteMaxWords", Settings::autoCompleteMaxWords, &AppState::autoCompleteMaxWordsChanged),
        row("autoCompleteCustomInstructions", Settings::autoCompleteCustomInstructions, &AppState::autoCompleteCustomInstructionsChanged),
        row("autoCompleteExcludedAppBundleIdsJSON", Settings::autoCompleteExcludedAppBundleIdsJSON, &AppState::autoCompleteExcludedAppBundleIdsJSONChanged),
        row("autoCompleteUseClipboard", Settings::autoCompleteUseClipboard, &AppState::autoCompleteUseClipboardChanged),
        row("autoCompleteUseScreenOCR", Settings::autoCompleteUseScreenOCR, &AppState::autoCompleteUseScreenOCRChanged),
        row("autoCompleteEmojiEnabled", Settings::autoCompleteEmojiEnabled, &AppState::autoCompleteEmojiEnabledChanged),
        row("autoCompleteAllowMidLine", Settings::autoCompleteAllowMidLine, &AppState::autoCompleteAllowMidLineChanged),
        row("autoCompleteMultiLine", Settings::autoCompleteMultiLine, &AppState::autoCompleteMultiLineChanged),
    };
    return table;
}

void AppState::onSettingChanged(const QString& key)
{
    static const QHash<QString, void (AppState::*)()> signalForKey = [] {
        QHash<QString, void (AppState::*)()> map;
        for (const SettingDefinition& d : settingsTable())
            map.insert(d.key, d.changed);
        return map;
    }();
    if (const auto it = signalForKey.constFind(key); it != signalForKey.constEnd())
        emit (this->*it.value())();
}

// ---- settings ---------------------------------------------------------------------------------------

bool AppState::hasSeenGoogleDocsAxOnboarding() const { return m_settings.value(Settings::hasSeenGoogleDocsAxOnboarding); }
void AppState::setHasSeenGoogleDocsAxOnboarding(bool value) { m_settings.set(Settings::hasSeenGoogleDocsAxOnboarding, value); }

bool AppState::hasSeenVSCodeAxOnboarding() const { return m_settings.value(Settings::hasSeenVSCodeAxOnboarding); }
void AppState::setHasSeenVSCodeAxOnboarding(bool value) { m_settings.set(Settings::hasSeenVSCodeAxOnboarding, value); }

bool AppState::hasSeenBrowserAutomationHint() const { return m_settings.value(Settings::hasSeenBrowserAutomationHint); }
void AppState::setHasSeenBrowserAutomationHint(bool value) { m_settings.set(Settings::hasSeenBrowserAutomationHint, value); }

QString AppState::selectedSTTModel() const { return m_settings.value(Settings::selectedSTTModel); }
void AppState::setSelectedSTTModel(const QString& value) { m_settings.set(Settings::selectedSTTModel, value); }

QString AppState::selectedTTSModel() const { return m_settings.value(Settings::selectedTTSModel); }
void AppState::setSelectedTTSModel(const QString& value) { m_settings.set(Settings::selectedTTSModel, value); }

QString AppState::selectedVoiceCloneModel() const { return m_settings.value(Settings::selectedVoiceCloneModel); }
void AppState::setSelectedVoiceCloneModel(const QString& value) { m_settings.set(Settings::selectedVoiceCloneModel, value); }

QString AppState::selectedLLMModel() const { return m_settings.value(Settings::selectedLLMModel); }
void AppState::setSelectedLLMModel(const QString& value) { m_settings.set(Settings::selectedLLMModel, value); }

QString AppState::dictationHotkey() const { return m_settings.value(Settings::dictationHotkey); }
void AppState::setDictationHotkey(const QString& value) { m_settings.set(Settings::dictationHotkey, value); }

QString AppState::readAloudHotkey() const { return m_settings.value(Settings::readAloudHotkey); }
void AppState::setReadAloudHotkey(const QString& value) { m_settings.set(Settings::readAloudHotkey, value); }

QString AppState::stopHotkey() const { return m_settings.value(Settings::stopHotkey); }
void AppState::setStopHotkey(const QString& value) { m_settings.set(Settings::stopHotkey, value); }

double AppState::speechRate() const { return m_settings.value(Settings::speechRate); }
void AppState::setSpeechRate(double value) { m_settings.set(Settings::speechRate, value); }

bool AppState::autoPunctuation() const { return m_settings.value(Settings::autoPunctuation); }
void AppState::setAutoPunctuation(bool value) { m_settings.set(Settings::autoPunctuation, value); }

bool AppState::enableDiarization() const { return m_settings.value(Settings::enableDiarization); }
void AppState::setEnableDiarization(bool value) { m_settings.set(Settings::enableDiarization, value); }

bool AppState::launchAtLogin() const { return m_settings.value(Settings::launchAtLogin); }
void AppState::setLaunchAtLogin(bool value) { m_settings.set(Settings::launchAtLogin, value); }

QString AppState::selectedLanguage() const { return m_settings.value(Settings::selectedLanguage); }
void AppState::setSelectedLanguage(const QString& value) { m_settings.set(Settings::selectedLanguage, value); }

QString AppState::selectedVoiceId() const { return m_settings.value(Settings::selectedVoiceId); }
void AppState::setSelectedVoiceId(const QString& value) { m_settings.set(Settings::selectedVoiceId, value); }

bool AppState::compactOverlay() const { return m_settings.value(Settings::compactOverlay); }
void AppState::setCompactOverlay(bool value) { m_settings.set(Settings::compactOverlay, value); }

bool AppState::useAppleSpeechFallback() const { return m_settings.value(Settings::useAppleSpeechFallback); }
void AppState::setUseAppleSpeechFallback(bool value) { m_settings.set(Settings::useAppleSpeechFallback, value); }

bool AppState::aiTextEnhancement() const { return m_settings.value(Settings::aiTextEnhancement); }
void AppState::setAiTextEnhancement(bool value) { m_settings.set(Settings::aiTextEnhancement, value); }

QString AppState::aiEnhancementModeRaw() const { return m_settings.value(Settings::aiEnhancementMode); }
void AppState::setAiEnhancementModeRaw(const QString& value) { m_settings.set(Settings::aiEnhancementMode, value); }

QString AppState::dictationModeRaw() const { return m_settings.value(Settings::dictationMode); }
void AppState::setDictationModeRaw(const QString& value) { m_settings.set(Settings::dictationMode, value); }

bool AppState::includeClipboardContext() const { return m_settings.value(Settings::includeClipboardContext); }
void AppState::setIncludeClipboardContext(bool value) { m_settings.set(Settings::includeClipboardContext, value); }

bool AppState::includeSelectedTextContext() const { return m_settings.value(Settings::includeSelectedTextContext); }
void AppState::setIncludeSelectedTextContext(bool value) { m_settings.set(Settings::includeSelectedTextContext, value); }

QString AppState::customDictationPrefix() const { return m_settings.value(Settings::customDictationPrefix); }
void AppState::setCustomDictationPrefix(const QString& value) { m_settings.set(Settings::customDictationPrefix, value); }

bool AppState::commandModeEnabled() const { return m_settings.value(Settings::commandModeEnabled); }
void AppState::setCommandModeEnabled(bool value) { m_settings.set(Settings::commandModeEnabled, value); }

bool AppState::autoCompleteEnabled() const { return m_settings.value(Settings::autoCompleteEnabled); }
void AppState::setAutoCompleteEnabled(bool value) { m_settings.set(Settings::autoCompleteEnabled, value); }

bool AppState::autoCompleteEnabledConfirmed() const { return m_settings.value(Settings::autoCompleteEnabledConfirmed); }
void AppState::setAutoCompleteEnabledConfirmed(bool value) { m_settings.set(Settings::autoCompleteEnabledConfirmed, value); }

double AppState::autoCompleteDelay() const { return m_settings.value(Settings::autoCompleteDelay); }
void AppState::setAutoCompleteDelay(double value) { m_settings.set(Settings::autoCompleteDelay, value); }

bool AppState::autoCompleteDuringDictation() const { return m_settings.value(Settings::autoCompleteDuringDictation); }
void AppState::setAutoCompleteDuringDictation(bool value) { m_settings.set(Settings::autoCompleteDuringDictation, value); }

bool AppState::autoCompleteIncludeTrailingSpace() const { return m_settings.value(Settings::autoCompleteIncludeTrailingSpace); }
void AppState::setAutoCompleteIncludeTrailingSpace(bool value) { m_settings.set(Settings::autoCompleteIncludeTrailingSpace, value); }

int AppState::autoCompleteMaxWords() const { return m_settings.value(Settings::autoCompleteMaxWords); }
void AppState::setAutoCompleteMaxWords(int value) { m_settings.set(Settings::autoCompleteMaxWords, value); }

QString AppState::autoCompleteCustomInstructions() const { return m_settings.value(Settings::autoCompleteCustomInstructions); }
void AppState::setAutoCompleteCustomInstructions(const QString& value) { m_settings.set(Settings::autoCompleteCustomInstructions, value); }

QString AppState::autoCompleteExcludedAppBundleIdsJSON() const { return m_settings.value(Settings::autoCompleteExcludedAppBundleIdsJSON); }
void AppState::setAutoCompleteExcludedAppBundleIdsJSON(const QString& value) { m_settings.set(Settings::autoCompleteExcludedAppBundleIdsJSON, value); }

bool AppState::autoCompleteUseClipboard() const { return m_settings.value(Settings::autoCompleteUseClipboard); }
void AppState::setAutoCompleteUseClipboard(bool value) { m_settings.set(Settings::autoCompleteUseClipboard, value); }

bool AppState::autoCompleteUseScreenOCR() const { return m_settings.value(Settings::autoCompleteUseScreenOCR); }
void AppState::setAutoCompleteUseScreenOCR(bool value) { m_settings.set(Settings::autoCompleteUseScreenOCR, value); }

bool AppState::autoCompleteEmojiEnabled() const { return m_settings.value(Settings::autoCompleteEmojiEnabled); }
void AppState::setAutoCompleteEmojiEnabled(bool value) { m_settings.set(Settings::autoCompleteEmojiEnabled, value); }

bool AppState::autoCompleteAllowMidLine() const { return m_settings.value(Settings::autoCompleteAllowMidLine); }
void AppState::setAutoCompleteAllowMidLine(bool value) { m_settings.set(Settings::autoCompleteAllowMidLine, value); }

bool AppState::autoCompleteMultiLine() const { return m_settings.value(Settings::autoCompleteMultiLine); }
void AppState::setAutoCompleteMultiLine(bool value) { m_settings.set(Settings::autoCompleteMultiLine, value); }
// ---- published setters ------------------------------------------------------------------------------

void AppState::setSelectedTab(AppTab value)
{
    // A navigation request: announced also when it repeats the current value.
    m_selectedTab = value;
    emit selectedTabChanged();
}

void AppState::setPendingMeetingId(const QString& id)
{
    if (m_pendingMeetingId == id)
        return;
    m_pendingMeetingId = id;
    emit pendingMeetingIdChanged();
}

void AppState::setShowOnboarding(bool value)
{
    if (m_showOnboarding == value)
        return;
    m_showOnboarding = value;
    emit showOnboardingChanged();
}

void AppState::setShowSettings(bool value)
{
    if (m_showSettings == value)
        return;
    m_showSettings = value;
    emit showSettingsChanged();
}

void AppState::setShowAbout(bool value)
{
    if (m_showAbout == value)
        return;
    m_showAbout = value;
    emit showAboutChanged();
}

void AppState::setShowModelDownload(bool value)
{
    if (m_showModelDownload == value)
        return;
    m_showModelDownload = value;
    emit showModelDownloadChanged();
}

void AppState::setShowLLMModelSelector(bool value)
{
    if (m_showLLMModelSelector == value)
        return;
    m_showLLMModelSelector = value;
    emit showLLMModelSelectorChanged();
}

void AppState::setShowAgentOnboarding(bool value)
{
    if (m_showAgentOnboarding == value)
        return;
    m_showAgentOnboarding = value;
    emit showAgentOnboardingChanged();
}

void AppState::setShowKeyboardShortcuts(bool value)
{
    if (m_showKeyboardShortcuts == value)
        return;
    m_showKeyboardShortcuts = value;
    emit showKeyboardShortcutsChanged();
}

void AppState::setShowWhatsNew(bool value)
{
    if (m_showWhatsNew == value)
        return;
    m_showWhatsNew = value;
    emit showWhatsNewChanged();
}

void AppState::setShowReportIssue(bool value)
{
    if (m_showReportIssue == value)
        return;
    m_showReportIssue = value;
    emit showReportIssueChanged();
}

void AppState::setIsListening(bool value)
{
    if (m_isListening == value)
        return;
    m_isListening = value;
    emit isListeningChanged();
}

void AppState::setDictationState(const DictationState& value)
{
    if (m_dictationState == value)
        return;
    m_dictationState = value;
    emit dictationStateChanged();
}

void AppState::setCurrentTranscript(const QString& value)
{
    if (m_currentTranscript == value)
        return;
    m_currentTranscript = value;
    emit currentTranscriptChanged();
}

void AppState::setAudioLevel(float value)
{
    if (m_audioLevel == value)
        return;
    m_audioLevel = value;
    emit audioLevelChanged();
}

void AppState::setIsChatMode(bool value)
{
    if (m_isChatMode == value)
        return;
    m_isChatMode = value;
    emit isChatModeChanged();
}

void AppState::setChatResponse(const QString& value)
{
    if (m_chatResponse == value)
        return;
    m_chatResponse = value;
    emit chatResponseChanged();
}

void AppState::setDictationStartedFromApp(bool value)
{
    if (m_dictationStartedFromApp == value)
        return;
    m_dictationStartedFromApp = value;
    emit dictationStartedFromAppChanged();
}

void AppState::setPendingDictationText(const std::optional<QString>& value)
{
    if (m_pendingDictationText == value)
        return;
    m_pendingDictationText = value;
    emit pendingDictationTextChanged();
}

void AppState::setPendingImportedText(const std::optional<QString>& value)
{
    if (m_pendingImportedText == value)
        return;
    m_pendingImportedText = value;
    emit pendingImportedTextChanged();
}

void AppState::setProcessingStatus(const std::optional<QString>& value)
{
    if (m_processingStatus == value)
        return;
    m_processingStatus = value;
    emit processingStatusChanged();
}

void AppState::setClipboardToast(const std::optional<QString>& value)
{
    if (m_clipboardToast == value)
        return;
    m_clipboardToast = value;
    emit clipboardToastChanged();
}

void AppState::setErrorToast(const std::optional<QString>& value)
{
    if (m_errorToast == value)
        return;
    m_errorToast = value;
    emit errorToastChanged();
}

void AppState::setShowGoogleDocsAxHint(bool value)
{
    if (m_showGoogleDocsAxHint == value)
        return;
    m_showGoogleDocsAxHint = value;
    emit showGoogleDocsAxHintChanged();
}

void AppState::setShowVSCodeAxHint(bool value)
{
    if (m_showVSCodeAxHint == value)
        return;
    m_showVSCodeAxHint = value;
    emit showVSCodeAxHintChanged();
}

void AppState::setShowModelChoiceHint(bool value)
{
    if (m_showModelChoiceHint == value)
        return;
    m_showModelChoiceHint = value;
    emit showModelChoiceHintChanged();
}

void AppState::setShowBrowserAutomationHint(bool value)
{
    if (m_showBrowserAutomationHint == value)
        return;
    m_showBrowserAutomationHint = value;
    emit showBrowserAutomationHintChanged();
}

void AppState::setBrowserAutomationDeniedAppName(const std::optional<QString>& value)
{
    if (m_browserAutomationDeniedAppName == value)
        return;
    m_browserAutomationDeniedAppName = value;
    emit browserAutomationDeniedAppNameChanged();
}

void AppState::setIsDiarizing(bool value)
{
    if (m_isDiarizing == value)
        return;
    m_isDiarizing = value;
    emit isDiarizingChanged();
}

void AppState::setDiarizedTranscript(const std::shared_ptr<const DiarizedTranscript>& value)
{
    if (m_diarizedTranscript == value)
        return;
    m_diarizedTranscript = value;
    emit diarizedTranscriptChanged();
}

void AppState::setShowResultOverlay(bool value)
{
    if (m_showResultOverlay == value)
        return;
    m_showResultOverlay = value;
    emit showResultOverlayChanged();
}

void AppState::setResultOverlayContent(const std::optional<AgentResultContent>& value)
{
    if (m_resultOverlayContent == value)
        return;
    m_resultOverlayContent = value;
    emit resultOverlayContentChanged();
}

void AppState::setIsReading(bool value)
{
    if (m_isReading == value)
        return;
    m_isReading = value;
    emit isReadingChanged();
}

void AppState::setIsGeneratingAudio(bool value)
{
    if (m_isGeneratingAudio == value)
        return;
    m_isGeneratingAudio = value;
    emit isGeneratingAudioChanged();
}

void AppState::setIsPausedReading(bool value)
{
    if (m_isPausedReading == value)
        return;
    m_isPausedReading = value;
    emit isPausedReadingChanged();
}

void AppState::setReadingProgress(double value)
{
    if (m_readingProgress == value)
        return;
    m_readingProgress = value;
    emit readingProgressChanged();
}

void AppState::setTtsChunkInfo(const QString& value)
{
    if (m_ttsChunkInfo == value)
        return;
    m_ttsChunkInfo = value;
    emit ttsChunkInfoChanged();
}

void AppState::setCurrentReadingText(const QString& value)
{
    if (m_currentReadingText == value)
        return;
    m_currentReadingText = value;
    emit currentReadingTextChanged();
}

void AppState::setReadAloudError(const std::optional<ReadAloudEngine::ReadAloudError>& value)
{
    if (m_readAloudError == value)
        return;
    m_readAloudError = value;
    emit readAloudErrorChanged();
}

void AppState::setIsRecordingVoice(bool value)
{
    if (m_isRecordingVoice == value)
        return;
    m_isRecordingVoice = value;
    emit isRecordingVoiceChanged();
}

void AppState::setIsProcessingVoice(bool value)
{
    if (m_isProcessingVoice == value)
        return;
    m_isProcessingVoice = value;
    emit isProcessingVoiceChanged();
}

void AppState::setClonedVoices(const QList<ClonedVoice>& value)
{
    m_clonedVoices = value;
    emit clonedVoicesChanged();
}

void AppState::setDesignedVoices(const QList<DesignedVoice>& value)
{
    m_designedVoices = value;
    emit designedVoicesChanged();
}

void AppState::setDownloadedModels(const QSet<QString>& value)
{
    if (m_downloadedModels == value)
        return;
    m_downloadedModels = value;
    emit downloadedModelsChanged();
}

void AppState::setActiveDownloads(const QMap<QString, DownloadProgress>& value)
{
    if (m_activeDownloads == value)
        return;
    m_activeDownloads = value;
    emit activeDownloadsChanged();
}

void AppState::setHasMicrophonePermission(bool value)
{
    if (m_hasMicrophonePermission == value)
        return;
    m_hasMicrophonePermission = value;
    emit hasMicrophonePermissionChanged();
}

void AppState::setHasAccessibilityPermission(bool value)
{
    if (m_hasAccessibilityPermission == value)
        return;
    m_hasAccessibilityPermission = value;
    emit hasAccessibilityPermissionChanged();
}

void AppState::setHasInputMonitoringPermission(bool value)
{
    if (m_hasInputMonitoringPermission == value)
        return;
    m_hasInputMonitoringPermission = value;
    emit hasInputMonitoringPermissionChanged();
}

void AppState::setTranscriptionMode(TranscriptionMode value)
{
    if (m_transcriptionMode == value)
        return;
    m_transcriptionMode = value;
    emit transcriptionModeChanged();
}

void AppState::setIsAutoCompleteActive(bool value)
{
    if (m_isAutoCompleteActive == value)
        return;
    m_isAutoCompleteActive = value;
    emit isAutoCompleteActiveChanged();
}

void AppState::setCurrentAutoCompleteSuggestion(const QString& value)
{
    if (m_currentAutoCompleteSuggestion == value)
        return;
    m_currentAutoCompleteSuggestion = value;
    emit currentAutoCompleteSuggestionChanged();
}

void AppState::setAutoCompleteCursorPosition(const QPointF& value)
{
    if (m_autoCompleteCursorPosition == value)
        return;
    m_autoCompleteCursorPosition = value;
    emit autoCompleteCursorPositionChanged();
}

void AppState::setManualCategoryOverride(std::optional<AppCategory> value)
{
    if (m_manualCategoryOverride == value)
        return;
    m_manualCategoryOverride = value;
    emit manualCategoryOverrideChanged();
}

// ---- dictation control ---------------------------------------------------------------------------

QString AppState::microphoneDeniedMessage()
{
    return QStringLiteral("Microphone access denied. Allow this app to record in your desktop's sound "
                          "settings (the input device must be available).");
}

QString AppState::loadingModelStatus()
{
    return QStringLiteral("Loading speech recognition model...");
}

QString AppState::stateText(const DictationState& state)
{
    switch (state.kind()) {
    case DictationState::Kind::idle: return QStringLiteral("idle");
    case DictationState::Kind::listening: return QStringLiteral("listening");
    case DictationState::Kind::processing: return QStringLiteral("processing");
    case DictationState::Kind::error: return QStringLiteral("error(\"%1\")").arg(state.message());
    }
    return {};
}

namespace {
QString modeName(TranscriptionMode mode)
{
    return mode == TranscriptionMode::agent ? QStringLiteral("Agent") : QStringLiteral("Direct");
}
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
}

void AppState::startDictation()
{
    setTranscriptionMode(TranscriptionMode::direct);
    debug.log(QStringLiteral("startDictation() called - defaulting to Direct mode"), DebugConsole::LogLevel::info, QStringLiteral("App"));
    startDictationInternal();
}

void AppState::startDictation(TranscriptionMode mode)
{
    if (mode == TranscriptionMode::agent && !m_settings.value(Settings::hasShownAgentOnboarding)) {
        debug.log(QStringLiteral("Agent mode requested - showing onboarding first"), DebugConsole::LogLevel::info, QStringLiteral("App"));
        pendingAgentModeActivation = true;
        setShowAgentOnboarding(true);
        return;
    }
    setTranscriptionMode(mode);
    debug.log(QStringLiteral("Starting dictation in %1 mode").arg(modeName(mode)), DebugConsole::LogLevel::info, QStringLiteral("App"));
    startDictationInternal();
}

void AppState::startChatDictation()
{
    debug.log(QStringLiteral("startChatDictation() called - enabling chat mode"), DebugConsole::LogLevel::info, QStringLiteral("App"));
    setIsChatMode(true);
    setChatResponse(QString());
    startDictation();
}

void AppState::agentOnboardingFinished()
{
    if (!pendingAgentModeActivation)
        return;
    pendingAgentModeActivation = false;
    setTranscriptionMode(TranscriptionMode::agent);
    debug.log(QStringLiteral("Continuing agent mode after onboarding"), DebugConsole::LogLevel::info, QStringLiteral("App"));
    startDictationInternal();
}

void AppState::startDictationInternal()
{
    using Level = DebugConsole::LogLevel;
    const QString app = QStringLiteral("App");
    const QString modelCategory = QStringLiteral("Model");
    debug.log(QStringLiteral("startDictationInternal() called (mode: %1)").arg(modeName(transcriptionMode())), Level::info, app);
    debug.log(QStringLiteral("Microphone permission: ") + boolText(hasMicrophonePermission()), Level::debug, QStringLiteral("Permissions"));
    QStringList ids;
    for (const QString& id : downloadedModels())
        ids << QLatin1Char('"') + id + QLatin1Char('"');
    debug.log(QStringLiteral("Downloaded models: [") + ids.join(QStringLiteral(", ")) + QLatin1Char(']'), Level::debug, modelCategory);
    const QString model = selectedSTTModel();
    debug.log(QStringLiteral("Selected STT model: ") + model, Level::debug, modelCategory);

    const auto kind = dictationState().kind();
    if (kind == DictationState::Kind::listening || kind == DictationState::Kind::processing) {
        debug.log(QStringLiteral("Already %1, ignoring duplicate start").arg(stateText(dictationState())), Level::info, app);
        return;
    }

    if (!hasMicrophonePermission()) {
        debug.log(QStringLiteral("No microphone permission - requesting..."), Level::warning, QStringLiteral("Permissions"));
        QPointer<AppState> self(this);
        auto onResult = [self](bool granted) {
            if (!self)
                return;
            self->debug.log(QStringLiteral("Microphone permission request result: ") + boolText(granted), DebugConsole::LogLevel::info, QStringLiteral("Permissions"));
            if (granted) {
                self->setHasMicrophonePermission(true);
                self->startDictationInternal();
            } else {
                self->setDictationState(DictationState::error(microphoneDeniedMessage()));
                self->setIsListening(false);
            }
        };
        if (m_dictationAccess && m_dictationAccess->requestMicrophonePermission) {
            m_dictationAccess->requestMicrophonePermission(onResult);
        } else {
            // Linux asks no question: the permissions service probes the microphone and, when
            // none opens, shows where to look.
            const bool granted = PermissionsManager::shared().requestMicrophonePermission();
            QMetaObject::invokeMethod(this, [onResult, granted] { onResult(granted); }, Qt::QueuedConnection);
        }
        return;
    }

    if (!downloadedModels().contains(model)) {
        debug.log(QStringLiteral("Model not found in cache, rescanning disk..."), Level::info, modelCategory);
        refreshDownloadedModels();
        if (!downloadedModels().contains(model))
            debug.log(QStringLiteral("STT model '%1' not downloaded - will auto-download when needed").arg(model), Level::info, modelCategory);
    }

    debug.log(QStringLiteral("Starting dictation engine..."), Level::info, app);

    using Engine = SpeechModelLoading::Engine;
    const Engine engine = model.startsWith(QLatin1String("parakeet-")) ? Engine::parakeet
        : model.startsWith(QLatin1String("nemotron-"))                ? Engine::nemotron
                                                                       : Engine::whisper;
    if (m_speech.isLoaded && !m_speech.isLoaded(engine))
        setProcessingStatus(loadingModelStatus());

    const auto front = m_workspace.frontmostApplication();
    setDictationStartedFromApp(front && Workspace::isThisApp(*front));
    debug.log(QStringLiteral("Dictation started from app: ") + boolText(dictationStartedFromApp()), Level::debug, app);

    const bool setting = enableDiarization();
    const bool effective = setting && dictationStartedFromApp();
    const bool hasAccess = m_dictationAccess.has_value();
    if (hasAccess && m_dictationAccess->setEnableDiarization)
        m_dictationAccess->setEnableDiarization(effective);
    else if (!hasAccess && m_dictationEngine)
        m_dictationEngine->enableDiarization = effective;
    debug.log(QStringLiteral("Diarization enabled: %1 (setting %2, in-app %3)")
                  .arg(boolText(effective), boolText(setting), boolText(dictationStartedFromApp())),
              Level::debug, app);

    setDiarizedTranscript(nullptr);
    setDictationState(DictationState::listening());
    setIsListening(true);
    const quint64 generation = ++m_dictationGeneration;
    Q_UNUSED(generation);

    QPointer<AppState> self(this);
    auto started = [self] {
        if (self && self->processingStatus() == loadingModelStatus())
            self->setProcessingStatus(std::nullopt);
    };
    if (hasAccess && m_dictationAccess->startListening)
        m_dictationAccess->startListening(started);
    else if (!hasAccess && m_dictationEngine)
        m_dictationEngine->startListening(started);
    else
        started();
}

void AppState::resetDictationToIdle()
{
    setDictationState(DictationState::idle());
    setIsListening(false);
    if (!dictationStartedFromApp())
        setCurrentTranscript(QString());
    setDictationStartedFromApp(false);
}

void AppState::stopDictation()
{
    using Level = DebugConsole::LogLevel;
    const QString app = QStringLiteral("App");
    debug.log(QStringLiteral("stopDictation() called, current state: ") + stateText(dictationState()), Level::info, app);
    switch (dictationState().kind()) {
    case DictationState::Kind::listening: {
        setDictationState(DictationState::processing());
        setIsListening(false);
        debug.log(QStringLiteral("State set to processing, isListening=false"), Level::info, app);
        debug.log(QStringLiteral("Starting async stop..."), Level::info, app);
        const quint64 generation = m_dictationGeneration;
        QPointer<AppState> self(this);
        auto stopped = [self, generation] {
            if (!self)
                return;
            self->debug.log(QStringLiteral("DictationEngine.stopListening() completed"), DebugConsole::LogLevel::info, QStringLiteral("App"));
            // A completion that arrives after a newer dictation began (the time-out forced idle
            // and the user started again) must not end that newer dictation.
            if (generation != self->m_dictationGeneration) {
                self->debug.log(QStringLiteral("Late stop completion of an earlier dictation ignored"), DebugConsole::LogLevel::info, QStringLiteral("App"));
                return;
            }
            self->setDictationState(DictationState::idle());
            if (self->dictationStartedFromApp()) {
                self->debug.log(QStringLiteral("Dictation state set to IDLE, transcript preserved for viewing"), DebugConsole::LogLevel::info, QStringLiteral("App"));
            } else {
                self->setCurrentTranscript(QString());
                self->debug.log(QStringLiteral("Dictation state set to IDLE, transcript cleared"), DebugConsole::LogLevel::info, QStringLiteral("App"));
            }
            self->setDictationStartedFromApp(false);
        };
        const bool hasAccess = m_dictationAccess.has_value();
        if (hasAccess && m_dictationAccess->stopListening)
            m_dictationAccess->stopListening(stopped);
        else if (!hasAccess && m_dictationEngine)
            m_dictationEngine->stopListening(stopped);
        else
            stopped();
        break;
    }
    case DictationState::Kind::processing: {
        debug.log(QStringLiteral("Already processing, ensuring transition to idle"), Level::info, app);
        QPointer<AppState> self(this);
        m_clock.singleShot(500ms, [self] {
            if (!self || self->dictationState().kind() != DictationState::Kind::processing)
                return;
            self->debug.log(QStringLiteral("Forcing state to idle after timeout"), DebugConsole::LogLevel::warning, QStringLiteral("App"));
            self->resetDictationToIdle();
        });
        break;
    }
    case DictationState::Kind::idle:
        debug.log(QStringLiteral("Already idle, nothing to stop"), Level::warning, app);
        break;
    case DictationState::Kind::error:
        debug.log(QStringLiteral("Resetting from error state to idle"), Level::info, app);
        resetDictationToIdle();
        break;
    }
}

void AppState::stopAll()
{
    debug.log(QStringLiteral("stopAll() called - stopping dictation and read aloud"), DebugConsole::LogLevel::info, QStringLiteral("App"));
    setDictationState(DictationState::idle());
    setIsListening(false);
    setIsReading(false);
    setIsGeneratingAudio(false);
    setTtsChunkInfo(QString());
    if (!dictationStartedFromApp())
        setCurrentTranscript(QString());
    setDictationStartedFromApp(false);
    // A stop completion still running for the stopped dictation must not touch a later one.
    ++m_dictationGeneration;

    const bool hasAccess = m_dictationAccess.has_value();
    std::function<void()> stopReading = [this, hasAccess] {
        if (hasAccess && m_dictationAccess->stopReadAloud)
            m_dictationAccess->stopReadAloud([] {});
    };
    QPointer<AppState> self(this);
    auto afterDictation = [self, stopReading] {
        if (self)
            stopReading();
    };
    if (hasAccess && m_dictationAccess->stopListening)
        m_dictationAccess->stopListening(afterDictation);
    else if (!hasAccess && m_dictationEngine)
        m_dictationEngine->stopListening(afterDictation);
    else
        afterDictation();
    // Without injected access the state's own read-aloud engine is stopped too.
    if (!hasAccess && m_readAloudEngine)
        m_readAloudEngine->stop();
}
