#include "Models/LlamaContainerCache.h"

#include "Base/DebugConsole.h"
#include "Models/ModelMemoryManager.h"
#include "Models/ProcessMemory.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "Platform/WorkPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

namespace {

const QString category = QStringLiteral("LLM");

std::function<std::optional<LlamaContainerCache::CatalogueEntry>(const QString&)>& catalogue()
{
    static std::function<std::optional<LlamaContainerCache::CatalogueEntry>(const QString&)> find;
    return find;
}

std::function<QString()>& modelsDirectoryProvider()
{
    static std::function<QString()> directory;
    return directory;
}

void log(const QString& message, DebugConsole::LogEntry::LogLevel level)
{
    DebugConsole::shared().log(message, level, category);
}

} // namespace

QString LlamaContainerCache::CacheError::description() const
{
    if (kind == Kind::modelNotDownloaded)
        return QStringLiteral("%1 is not downloaded yet. Download it in Settings → Models, or pick a model that is "
                              "already downloaded.")
            .arg(displayName);
    return QStringLiteral("%1 needs about %2 GB of memory and this computer has %3 GB. Pick a smaller model in "
                          "Settings → Models.")
        .arg(displayName)
        .arg(neededGB)
        .arg(physicalGB);
}

QString LlamaContainerCache::describe(const LoadError& error)
{
    if (const auto* cache = std::get_if<CacheError>(&error))
        return cache->description();
    return std::get<LlamaModel::LlamaError>(error).description();
}

LlamaContainerCache::Dependencies LlamaContainerCache::defaultDependencies()
{
    Dependencies env;
    env.find = [](const QString& id) -> std::optional<CatalogueEntry> {
        if (catalogue())
            return catalogue()(id);
        return std::nullopt;
    };
    env.modelsDirectory = [] {
        if (modelsDirectoryProvider())
            return modelsDirectoryProvider()();
        return AppPaths::dataSubfolder(QStringLiteral("Models"));
    };
    env.physicalMemoryBytes = [] { return ProcessMemory::physicalMemoryBytes(); };
    env.createModel = [](const QString& path, uint32_t contextSize, int32_t layers) {
        return LlamaModel::create(path, contextSize, layers);
    };
    return env;
}

void LlamaContainerCache::setCatalogue(std::function<std::optional<CatalogueEntry>(const QString&)> find)
{
    catalogue() = std::move(find);
}

void LlamaContainerCache::setModelsDirectory(std::function<QString()> directory)
{
    modelsDirectoryProvider() = std::move(directory);
}

LlamaContainerCache::LlamaContainerCache(Dependencies env, Clock* clock, QObject* parent)
    : QObject(parent), m_env(std::move(env)), m_clock(clock)
{
}

LlamaContainerCache::~LlamaContainerCache()
{
    *m_alive = false;
}

LlamaContainerCache& LlamaContainerCache::shared()
{
    return SharedRegistry::get<LlamaContainerCache>();
}

QDateTime LlamaContainerCache::now() const
{
    return (m_clock ? *m_clock : Clock::shared()).now();
}

uint32_t LlamaContainerCache::contextSizeFor(const QString& modelId) const
{
    if (modelId == QLatin1String(autocompleteModelId))
        return 2048;
    return ProcessMemory::physicalGigabytes(m_env.physicalMemoryBytes()) >= 18 ? 8192 : 4096;
}

bool LlamaContainerCache::isModelOnDisk(const QString& modelId) const
{
    const auto entry = m_env.find(modelId);
    if (!entry || entry->ggufFilename.isEmpty())
        return false;
    return QFileInfo::exists(QDir(m_env.modelsDirectory()).filePath(modelId + QLatin1Char('/') + entry->ggufFilename));
}

void LlamaContainerCache::loadModel(const QString& modelId, Completion completion)
{
    // 1. Already loaded.
    if (auto it = m_models.find(modelId); it != m_models.end()) {
        m_lastUsed[modelId] = now();
        completion(it->second);
        return;
    }
    // 2. A load for the id runs: wait for it.
    if (auto it = m_inflightLoads.find(modelId); it != m_inflightLoads.end()) {
        it->second.push_back(std::move(completion));
        return;
    }
    // 3. Catalogue entry with a GGUF file.
    const auto entry = m_env.find(modelId);
    if (!entry || entry->ggufFilename.isEmpty()) {
        completion(std::unexpected(LoadError(LlamaModel::LlamaError::modelLoadFailed(modelId))));
        return;
    }
    log(QStringLiteral("[LlamaContainerCache] Loading %1 (%2)…").arg(modelId, entry->ggufFilename),
        DebugConsole::LogEntry::LogLevel::info);

    auto refuse = [&](const CacheError& error) {
        setLastLoadError(LoadFailure{modelId, entry->name, error.description(), now()});
        log(QStringLiteral("[LlamaContainerCache] ") + error.description()
                + (error.expectedPath.isEmpty() ? QString() : QStringLiteral(" (looked for ") + error.expectedPath + QLatin1Char(')')),
            DebugConsole::LogEntry::LogLevel::error);
        completion(std::unexpected(LoadError(error)));
    };
    // 5. The file must be on disk.
    const QString path = QDir(m_env.modelsDirectory()).filePath(modelId + QLatin1Char('/') + entry->ggufFilename);
    if (!QFileInfo::exists(path)) {
        CacheError error;
        error.kind = CacheError::Kind::modelNotDownloaded;
        error.modelId = modelId;
        error.displayName = entry->name;
        error.expectedPath = path;
        refuse(error);
        return;
    }
    // 6. Memory check.
    if (entry->minRAMGB) {
        const int64_t physical = ProcessMemory::physicalGigabytes(m_env.physicalMemoryBytes());
        if (*entry->minRAMGB > physical) {
            CacheError error;
            error.kind = CacheError::Kind::insufficientMemory;
            error.displayName = entry->name;
            error.neededGB = *entry->minRAMGB;
            error.physicalGB = physical;
            refuse(error);
            return;
        }
    }
    // 7. Evict the other idle models of the same kind (chat vs autocomplete).
    const bool isAutocomplete = entry->id == QLatin1String(autocompleteModelId);
    std::vector<QString> others;
    for (const auto& [id, model] : m_models)
        if (id != modelId)
            others.push_back(id);
    for (const QString& other : others) {
        auto it = m_models.find(other);
        if (it == m_models.end() || it->second->isGenerating())
            continue;
        const auto otherEntry = m_env.find(other);
        const bool otherIsAutocomplete = otherEntry && otherEntry->id == QLatin1String(autocompleteModelId);
        if (otherIsAutocomplete == isAutocomplete) {
            log(QStringLiteral("[LlamaContainerCache] Evicting %1 before loading %2").arg(other, modelId),
                DebugConsole::LogEntry::LogLevel::info);
            unloadModel(other);
        }
    }
    // 8. The memory manager watches what we load.
    ModelMemoryManager::shared();
    // 9. Context size.
    const uint32_t contextSize = contextSizeFor(modelId);
    // 10. Load off the main thread.
    m_inflightLoads[modelId].push_back(std::move(completion));
    auto create = m_env.createModel;
    std::weak_ptr<bool> alive = m_alive;
    const QString name = entry->name;
    WorkPool::instance()->start(
        [this, alive, create, path, contextSize, modelId, name] {
            auto result = create(path, contextSize, gpuLayers);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, alive, modelId, name, result = std::move(result)]() mutable {
                    auto flag = alive.lock();
                    if (!flag || !*flag)
                        return;
                    finishLoad(modelId, name, std::move(result));
                },
                Qt::QueuedConnection);
        },
        QThread::HighPriority);
}

void LlamaContainerCache::finishLoad(const QString& modelId, const QString& displayName,
                                     std::expected<std::shared_ptr<LlamaModel>, LlamaModel::LlamaError> result)
{
    std::vector<Completion> waiting = std::move(m_inflightLoads[modelId]);
    m_inflightLoads.erase(modelId);
    if (result) {
        m_models[modelId] = *result;
        m_loadedModelIds.insert(modelId);
        m_lastUsed[modelId] = now();
        ModelMemoryManager::shared().watchLoadedModels();
        emit loadedModelIdsChanged();
        if (m_lastLoadError && m_lastLoadError->modelId == modelId)
            setLastLoadError(std::nullopt);
        log(QStringLiteral("[LlamaContainerCache] Loaded %1 (%2 total), app memory %3 MB")
                .arg(modelId)
                .arg(m_models.size())
                .arg(ProcessMemory::appMemoryMB()),
            DebugConsole::LogEntry::LogLevel::success);
        for (auto& c : waiting)
            c(*result);
        return;
    }
    const QString description = result.error().description();
    setLastLoadError(LoadFailure{modelId, displayName, description, now()});
    log(QStringLiteral("[LlamaContainerCache] Load failed: %1 → %2").arg(modelId, description),
        DebugConsole::LogEntry::LogLevel::error);
    for (auto& c : waiting)
        c(std::unexpected(LoadError(result.error())));
}

void LlamaContainerCache::unloadModel(const QString& modelId)
{
    if (isGenerating(modelId)) {
        log(QStringLiteral("[LlamaContainerCache] Not unloading %1: a generation is running").arg(modelId),
            DebugConsole::LogEntry::LogLevel::warning);
        return;
    }
    const bool wasLoaded = m_models.erase(modelId) > 0;
    m_lastUsed.erase(modelId);
    if (m_loadedModelIds.remove(modelId) || wasLoaded)
        emit loadedModelIdsChanged();
    log(QStringLiteral("[LlamaContainerCache] Unloaded %1, app memory %2 MB").arg(modelId).arg(ProcessMemory::appMemoryMB()),
        DebugConsole::LogEntry::LogLevel::info);
}

void LlamaContainerCache::markUsed(const QString& modelId)
{
    if (m_models.count(modelId))
        m_lastUsed[modelId] = now();
}

bool LlamaContainerCache::isGenerating(const QString& modelId) const
{
    auto it = m_models.find(modelId);
    return it != m_models.end() && it->second->isGenerating();
}

std::vector<std::pair<QString, QDateTime>> LlamaContainerCache::loadedWithLastUse() const
{
    std::vector<std::pair<QString, QDateTime>> out;
    for (const auto& [id, model] : m_models) {
        auto it = m_lastUsed.find(id);
        out.emplace_back(id, it != m_lastUsed.end() ? it->second : QDateTime());
    }
    return out;
}

std::shared_ptr<LlamaModel> LlamaContainerCache::model(const QString& modelId) const
{
    auto it = m_models.find(modelId);
    return it != m_models.end() ? it->second : nullptr;
}

void LlamaContainerCache::setLastLoadError(std::optional<LoadFailure> failure)
{
    if (m_lastLoadError == failure)
        return;
    m_lastLoadError = std::move(failure);
    emit lastLoadErrorChanged();
}

#include "moc_LlamaContainerCache.cpp"
