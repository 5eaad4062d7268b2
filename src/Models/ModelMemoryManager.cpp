#include "Models/ModelMemoryManager.h"

#include "Base/DebugConsole.h"
#include "Models/LlamaContainerCache.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Models/SettingsTable.h"
#include "Platform/SharedRegistry.h"

#include <QPointer>
#include <cstdio>

namespace {

const QString autocompleteId = QString::fromLatin1(LlamaContainerCache::autocompleteModelId);

} // namespace

QString ModelMemoryManager::rawValue(ModelType type)
{
    switch (type) {
    case ModelType::whisper: return QStringLiteral("Whisper STT");
    case ModelType::diarization: return QStringLiteral("Diarization");
    case ModelType::parakeet: return QStringLiteral("Parakeet STT");
    case ModelType::nemotron: return QStringLiteral("Nemotron STT");
    case ModelType::kokoro: return QStringLiteral("Kokoro TTS");
    case ModelType::qwen3: return QStringLiteral("Qwen3 TTS");
    case ModelType::voiceClone: return QStringLiteral("Voice Clone TTS");
    case ModelType::summarizer: return QStringLiteral("Meeting Summarizer (legacy)");
    }
    return {};
}

std::optional<ModelMemoryManager::ModelType> ModelMemoryManager::fromRawValue(const QString& raw)
{
    for (ModelType type : allTypes)
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

ModelMemoryManager::ModelMemoryManager() : ModelMemoryManager(Dependencies{}) {}

ModelMemoryManager::ModelMemoryManager(Dependencies env, QObject* parent)
    : QObject(parent),
      m_env(std::move(env)),
      m_clock(m_env.clock ? *m_env.clock : Clock::shared()),
      m_settings(m_env.settings ? *m_env.settings : SettingsStore::shared())
{
    m_lastSelectedLLM = selections().selectedLLMModel;
    print(QStringLiteral("[ModelMemoryManager] Initialized - primary models stay loaded, others unload after %1s idle")
              .arg(int(idleTimeoutSeconds)));

    // Memory pressure: the kernel's pressure-stall file, read every few seconds where present.
    m_pressureReadable = ProcessMemory::readPressure(m_env.pressureFile).has_value();
    // Any settings change may be a new language-model selection.
    m_settingsConnection = connect(&m_settings, &SettingsStore::changed, this, [this](const QString&) {
        QMetaObject::invokeMethod(this, [this] { selectedLLMChanged(); }, Qt::QueuedConnection);
    });
    // The sweep and the pressure reads start once there is a model to watch (an engine's or a
    // language model loaded): with none, nothing here wakes the app.
}

void ModelMemoryManager::watchLoadedModels() { setWatching(true); }

bool ModelMemoryManager::isWatching() const { return m_cleanupTimer != 0; }

bool ModelMemoryManager::hasModelsToWatch() const
{
    for (const auto& [type, engine] : m_engines)
        if (engine && engine->isLoaded())
            return true;
    return !llama().loadedWithLastUse().empty();
}

void ModelMemoryManager::engineStateChanged()
{
    for (const auto& [type, engine] : m_engines)
        if (engine && engine->isLoaded()) {
            setWatching(true);
            return;
        }
}

void ModelMemoryManager::setWatching(bool on)
{
    if (on == isWatching())
        return;
    if (!on) {
        m_clock.cancel(m_cleanupTimer);
        m_cleanupTimer = 0;
        if (m_pressureTimer)
            m_clock.cancel(m_pressureTimer);
        m_pressureTimer = 0;
        m_lastPressure = ProcessMemory::Pressure::none;
        return;
    }
    QPointer<ModelMemoryManager> self(this);
    if (m_pressureReadable)
        m_pressureTimer = m_clock.repeating(std::chrono::milliseconds(pressurePollMs), [self] {
            if (!self)
                return;
            self->checkMemoryPressure();
            if (!self->hasModelsToWatch())
                self->setWatching(false);
        });
    m_cleanupTimer = m_clock.repeating(std::chrono::milliseconds(qint64(checkIntervalSeconds * 1000)), [self] {
        if (!self)
            return;
        self->unloadIdleModels();
        if (!self->hasModelsToWatch())
            self->setWatching(false);
    });
}

ModelMemoryManager::~ModelMemoryManager()
{
    setWatching(false);
    disconnect(m_settingsConnection);
}

ModelMemoryManager& ModelMemoryManager::shared()
{
    return SharedRegistry::get<ModelMemoryManager>();
}

void ModelMemoryManager::registerEngine(ModelType type, ManagedModel* engine)
{
    m_engines[type] = engine;
    // An engine that says when its model comes and goes starts the watch when it loads one.
    if (auto* object = dynamic_cast<QObject*>(engine))
        for (const char* signal : {"isLoadedChanged()", "stateChanged()"})
            if (object->metaObject()->indexOfSignal(signal) >= 0) {
                const QByteArray name = QByteArray::number(QSIGNAL_CODE) + signal;
                connect(object, name.constData(), this, SLOT(engineStateChanged()), Qt::UniqueConnection);
                break;
            }
    if (engine && engine->isLoaded())
        setWatching(true);
}

void ModelMemoryManager::unregisterEngine(ModelType type, ManagedModel* engine)
{
    auto it = m_engines.find(type);
    if (it != m_engines.end() && it->second == engine)
        m_engines.erase(it);
}

ModelMemoryManager::Selections ModelMemoryManager::selections() const
{
    Selections s;
    s.selectedSTTModel = m_settings.value(Settings::selectedSTTModelOrNone);
    s.selectedTTSModel = m_settings.value(Settings::selectedTTSModelOrNone);
    s.selectedVoiceId = m_settings.value(Settings::selectedVoiceIdOrNone);
    s.selectedLLMModel = m_settings.value(Settings::selectedLLMModel);
    s.autoCompleteEnabled = m_settings.value(Settings::autoCompleteEnabled);
    return s;
}

QDateTime ModelMemoryManager::now() const
{
    return m_clock.now();
}

double ModelMemoryManager::idleSeconds(const QDateTime& since) const
{
    return double(since.msecsTo(now())) / 1000.0;
}

void ModelMemoryManager::print(const QString& message) const
{
    if (m_env.print) {
        m_env.print(message);
        return;
    }
    const QByteArray line = message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

LlamaContainerCache& ModelMemoryManager::llama() const
{
    return m_env.llamaCache ? m_env.llamaCache() : LlamaContainerCache::shared();
}

void ModelMemoryManager::markUsed(ModelType type)
{
    m_lastUsageTime[type] = now();
    setWatching(true); // its model is loaded, or is about to be
}

std::optional<QDateTime> ModelMemoryManager::lastUsageTime(ModelType type) const
{
    auto it = m_lastUsageTime.find(type);
    if (it == m_lastUsageTime.end())
        return std::nullopt;
    return it->second;
}

bool ModelMemoryManager::isModelLoaded(ModelType type) const
{
    if (type == ModelType::summarizer)
        return false;
    auto it = m_engines.find(type);
    return it != m_engines.end() && it->second && it->second->isLoaded();
}

bool ModelMemoryManager::isEngineGenerating(ModelType type) const
{
    auto it = m_engines.find(type);
    return it != m_engines.end() && it->second && it->second->isGenerating();
}

bool ModelMemoryManager::isPrimaryModel(ModelType type) const
{
    const Selections s = selections();
    switch (type) {
    case ModelType::whisper:
        return !s.selectedSTTModel.startsWith(QLatin1String("parakeet-"))
            && !s.selectedSTTModel.startsWith(QLatin1String("nemotron-"));
    case ModelType::diarization:
    case ModelType::summarizer:
        return false;
    case ModelType::parakeet:
        return s.selectedSTTModel.startsWith(QLatin1String("parakeet-"));
    case ModelType::nemotron:
        return s.selectedSTTModel.startsWith(QLatin1String("nemotron-"));
    case ModelType::kokoro:
        return s.selectedTTSModel == QLatin1String("kokoro-mlx");
    case ModelType::qwen3:
        return s.selectedTTSModel.startsWith(QLatin1String("qwen3-tts"))
            || s.selectedVoiceId.startsWith(QLatin1String("qwen3:"))
            || s.selectedVoiceId.startsWith(QLatin1String("designed:"));
    case ModelType::voiceClone:
        return s.selectedTTSModel == QLatin1String("chatterbox-turbo")
            || s.selectedTTSModel == QLatin1String("chatterbox-full");
    }
    return false;
}

void ModelMemoryManager::unloadModel(ModelType type)
{
    auto it = m_engines.find(type);
    if (type != ModelType::summarizer && it != m_engines.end() && it->second)
        it->second->unloadModel();
    m_lastUsageTime.erase(type);
    DebugConsole::shared().log(QStringLiteral("Unloaded %1, app memory %2 MB").arg(rawValue(type)).arg(ProcessMemory::appMemoryMB()),
                               DebugConsole::LogLevel::info, QStringLiteral("Memory"));
}

void ModelMemoryManager::unloadIdleModels()
{
    // A. Engines that are not primary, idle for more than five minutes.
    for (ModelType type : allTypes) {
        if (isPrimaryModel(type))
            continue;
        if (auto used = lastUsageTime(type); used && idleSeconds(*used) <= idleTimeoutSeconds)
            continue;
        if (!isModelLoaded(type))
            continue;
        if ((type == ModelType::qwen3 || type == ModelType::kokoro) && isEngineGenerating(type))
            continue;
        print(QStringLiteral("[ModelMemoryManager] Unloading idle non-primary model: ") + rawValue(type));
        unloadModel(type);
    }
    // B. MLX language models do not exist on this system.

    // C. GGUF language models.
    const Selections s = selections();
    const bool autocompleteDownloaded =
        m_env.isModelDownloaded ? m_env.isModelDownloaded(autocompleteId) : llama().isModelOnDisk(autocompleteId);
    const QString protectedId = autocompleteDownloaded ? autocompleteId : s.selectedLLMModel;
    LlamaContainerCache& cache = llama();
    for (const auto& [id, lastUsed] : cache.loadedWithLastUse()) {
        if (s.autoCompleteEnabled && id == protectedId)
            continue;
        const double limit = id == s.selectedLLMModel ? chatModelIdleSeconds : idleTimeoutSeconds;
        const double idle = lastUsed.isValid() ? idleSeconds(lastUsed) : std::numeric_limits<double>::infinity();
        if (!(idle > limit))
            continue;
        if (cache.isGenerating(id))
            continue;
        print(QStringLiteral("[ModelMemoryManager] Unloading idle GGUF LLM: ") + id);
        cache.unloadModel(id);
    }

    // D. Kokoro, also when primary, after two minutes.
    if (isModelLoaded(ModelType::kokoro) && !isEngineGenerating(ModelType::kokoro)) {
        if (auto used = lastUsageTime(ModelType::kokoro); used && idleSeconds(*used) > kokoroIdleSeconds) {
            print(QStringLiteral("[ModelMemoryManager] Unloading idle Kokoro"));
            unloadModel(ModelType::kokoro);
        }
    }
}

void ModelMemoryManager::selectedLLMChanged()
{
    const QString current = selections().selectedLLMModel;
    if (current == m_lastSelectedLLM)
        return;
    m_lastSelectedLLM = current;
    LlamaContainerCache& cache = llama();
    for (const auto& [id, lastUsed] : cache.loadedWithLastUse()) {
        if (id == current || id == autocompleteId)
            continue;
        print(QStringLiteral("[ModelMemoryManager] LLM switched to %1: unloading %2").arg(current, id));
        cache.unloadModel(id);
    }
}

void ModelMemoryManager::handleMemoryPressure(bool isCritical)
{
    print(QStringLiteral("[ModelMemoryManager] ⚠️ Memory pressure (%1) - unloading idle models...")
              .arg(isCritical ? QStringLiteral("critical") : QStringLiteral("warning")));
    for (ModelType type : allTypes) {
        if (!isModelLoaded(type))
            continue;
        const bool primary = isPrimaryModel(type);
        const auto used = lastUsageTime(type);
        const bool idleEnough = isCritical || !used || idleSeconds(*used) >= 30;
        if ((type == ModelType::qwen3 || type == ModelType::kokoro) && isEngineGenerating(type))
            continue;
        bool unload = false;
        if (primary) {
            if (!idleEnough)
                continue;
            if (type == ModelType::whisper || type == ModelType::parakeet || type == ModelType::nemotron)
                continue;
            unload = isCritical || !used || idleSeconds(*used) > idleTimeoutSeconds;
        } else {
            unload = idleEnough;
        }
        if (unload) {
            print(QStringLiteral("[ModelMemoryManager] Memory pressure: Unloading %1 (primary: %2)")
                      .arg(rawValue(type), primary ? QStringLiteral("true") : QStringLiteral("false")));
            unloadModel(type);
        }
    }

    const QString selected = selections().selectedLLMModel;
    LlamaContainerCache& cache = llama();
    for (const auto& [id, lastUsed] : cache.loadedWithLastUse()) {
        if (id == selected || id == autocompleteId)
            continue;
        print(QStringLiteral("[ModelMemoryManager] Memory pressure: Unloading GGUF LLM ") + id);
        cache.unloadModel(id);
    }
    if (isCritical) {
        QStringList ids{selected};
        if (autocompleteId != selected)
            ids << autocompleteId;
        for (const QString& id : ids) {
            if (!cache.model(id) || cache.isGenerating(id))
                continue;
            print(QStringLiteral("[ModelMemoryManager] Critical memory pressure: Unloading LLM ") + id);
            cache.unloadModel(id);
        }
    }
    print(QStringLiteral("[ModelMemoryManager] App memory after eviction: %1 MB").arg(ProcessMemory::appMemoryMB()));
}

void ModelMemoryManager::checkMemoryPressure()
{
    const auto level = ProcessMemory::readPressure(m_env.pressureFile);
    if (!level)
        return;
    const auto previous = m_lastPressure;
    m_lastPressure = *level;
    // React when pressure rises; a level that persists is handled once.
    if (int(*level) > int(previous))
        handleMemoryPressure(*level == ProcessMemory::Pressure::critical);
}

#include "moc_ModelMemoryManager.cpp"
