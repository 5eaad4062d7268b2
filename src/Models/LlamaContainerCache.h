#pragma once
// The loaded GGUF language models, one LlamaModel per catalogue id, shared by every feature.
// Loads on first request (off the main thread), lets concurrent requests for one id share a
// load, refuses a model that is not on disk or needs more memory than the machine has, evicts
// the other idle chat models before a load (never the autocomplete model for a chat model),
// and publishes the loaded ids and the last load failure. Main thread only.

#include "Models/LlamaModel.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class Clock;

class LlamaContainerCache : public QObject {
    Q_OBJECT
public:
    static constexpr const char* autocompleteModelId = "gemma-4-e2b-base-q4km";
    static constexpr int32_t gpuLayers = 2147483647;

    /// What the cache needs of a catalogue entry.
    struct CatalogueEntry {
        QString id;
        QString name;
        QString ggufFilename;             ///< empty: not a GGUF model
        std::optional<int64_t> minRAMGB;
    };

    struct LoadFailure {
        QString modelId;
        QString displayName;
        QString underlying;
        QDateTime timestamp;
        bool operator==(const LoadFailure&) const = default;
    };

    struct CacheError {
        enum class Kind { modelNotDownloaded, insufficientMemory };
        Kind kind = Kind::modelNotDownloaded;
        QString modelId, displayName, expectedPath;
        int64_t neededGB = 0, physicalGB = 0;
        QString description() const;
    };

    using LoadError = std::variant<CacheError, LlamaModel::LlamaError>;
    static QString describe(const LoadError& error);
    using LoadResult = std::expected<std::shared_ptr<LlamaModel>, LoadError>;
    using Completion = std::function<void(const LoadResult&)>;

    /// The collaborators; every one has a working default except the catalogue, which the app
    /// wires to the model catalogue at start-up (`setCatalogue`).
    struct Dependencies {
        std::function<std::optional<CatalogueEntry>(const QString& id)> find;
        std::function<QString()> modelsDirectory;
        std::function<int64_t()> physicalMemoryBytes;
        std::function<std::expected<std::shared_ptr<LlamaModel>, LlamaModel::LlamaError>(
            const QString& path, uint32_t contextSize, int32_t gpuLayers)>
            createModel;
    };
    static Dependencies defaultDependencies();
    /// The catalogue lookup the shared instance uses (set once at start-up).
    static void setCatalogue(std::function<std::optional<CatalogueEntry>(const QString&)> find);
    /// The folder with one sub-folder per downloaded model id the shared instance uses.
    static void setModelsDirectory(std::function<QString()> directory);

    explicit LlamaContainerCache(Dependencies env = defaultDependencies(), Clock* clock = nullptr,
                                 QObject* parent = nullptr);
    ~LlamaContainerCache() override;
    static LlamaContainerCache& shared();

    void loadModel(const QString& modelId, Completion completion);
    void unloadModel(const QString& modelId);
    void markUsed(const QString& modelId);
    bool isGenerating(const QString& modelId) const;

    QSet<QString> loadedModelIds() const { return m_loadedModelIds; }
    std::optional<LoadFailure> lastLoadError() const { return m_lastLoadError; }
    /// Loaded ids in map order with their last use.
    std::vector<std::pair<QString, QDateTime>> loadedWithLastUse() const;
    std::shared_ptr<LlamaModel> model(const QString& modelId) const;
    bool isLoading(const QString& modelId) const { return m_inflightLoads.count(modelId) > 0; }
    /// Whether the catalogue entry's GGUF file is on disk.
    bool isModelOnDisk(const QString& modelId) const;
    /// The context size a model gets: 2048 for autocomplete, else by physical memory.
    uint32_t contextSizeFor(const QString& modelId) const;

signals:
    void loadedModelIdsChanged();
    void lastLoadErrorChanged();

private:
    void setLastLoadError(std::optional<LoadFailure> failure);
    void finishLoad(const QString& modelId, const QString& displayName,
                    std::expected<std::shared_ptr<LlamaModel>, LlamaModel::LlamaError> result);
    QDateTime now() const;

    Dependencies m_env;
    Clock* m_clock;
    QSet<QString> m_loadedModelIds;
    std::optional<LoadFailure> m_lastLoadError;
    std::map<QString, std::shared_ptr<LlamaModel>> m_models;
    std::map<QString, std::vector<Completion>> m_inflightLoads;
    std::map<QString, QDateTime> m_lastUsed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
