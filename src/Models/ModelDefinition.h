#pragma once
// The built-in model catalogue: every model the app knows how to fetch and run, named by its id
// everywhere else. The list is fixed; only where each entry's files come from depends on the
// settings (the model hub's base address and per-entry repository overrides), because the
// Linux runtimes read the public exports of each model rather than the original formats.
//
// Settings read here:
//   "modelHubBaseURL"            string, default "https://huggingface.co"
//   "modelRepositoryOverrides"   dictionary: model id -> "owner/repo", or
//                                {"repository": "owner/repo", "files": ["a.bin", ...]}
//   "ggufCommunityPublisher"     string, default "unsloth" (owner of the autocomplete GGUF repo)
//   "speechToolkitPublisher"     string, default "FluidInference" (owner of the multilingual
//                                Nemotron page)

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>
#include <utility>

enum class ModelCategory { stt, tts, voiceClone, llm };
enum class ModelQuality { basic, good, great, excellent };

namespace ModelCategoryInfo {
QString rawValue(ModelCategory category);
std::optional<ModelCategory> fromRawValue(const QString& raw);
QList<ModelCategory> allCases();
}
namespace ModelQualityInfo {
QString rawValue(ModelQuality quality);
std::optional<ModelQuality> fromRawValue(const QString& raw);
QList<ModelQuality> allCases();
}

class SettingsStore;

struct ModelDefinition {
    QString id;
    QString name;
    QString description;
    qint64 size = 0;
    QString downloadURL;
    QString huggingFaceURL;
    ModelCategory category = ModelCategory::stt;
    bool isDefault = false;
    QStringList requiredFiles;
    QStringList dependencies;
    bool isHidden = false;
    std::optional<QString> mlxModelId;
    std::optional<QString> ggufFilename;
    std::optional<int> minRAMGB;
    std::optional<ModelQuality> qualityRating;
    std::optional<QString> license;
    std::optional<int> contextWindow;

    bool operator==(const ModelDefinition&) const = default;

    /// True when the entry has files this system can fetch (or a runtime of its own fetches it).
    bool isAvailableForDownload() const { return !downloadURL.isEmpty() && !requiredFiles.isEmpty(); }

    // ---- serialised form (keys as the field names, in declared order) ----
    QJsonObject toJson() const;
    enum class DecodeError { missingKey, wrongType, badRawValue };
    static std::expected<ModelDefinition, DecodeError> fromJson(const QJsonObject& object);
    static QString decodeErrorDescription(DecodeError error);

    // ---- queries over the built-in catalogue (fresh copies every time) ----
    static constexpr const char* defaultHubBase = "https://huggingface.co";
    /// The fifteen entries in catalogue order, the hidden one included, with sources resolved
    /// against `settings` (the shared store when none is given).
    static QList<ModelDefinition> allModels(const SettingsStore* settings = nullptr);
    static std::optional<ModelDefinition> find(const QString& id, const SettingsStore* settings = nullptr);
    static QList<ModelDefinition> visibleModels(const SettingsStore* settings = nullptr);
    static QList<ModelDefinition> models(ModelCategory category, const SettingsStore* settings = nullptr);
    static std::optional<ModelDefinition> defaultModel(ModelCategory category, const SettingsStore* settings = nullptr);
    static QList<ModelDefinition> defaultTTSModels(const SettingsStore* settings = nullptr);
    static QList<ModelDefinition> alternativeModels(ModelCategory category, const SettingsStore* settings = nullptr);
    static std::pair<QList<ModelDefinition>, QList<ModelDefinition>> featuredModels(
        ModelCategory category, const QSet<QString>& downloadedIds, const std::optional<QString>& activeModelId,
        const SettingsStore* settings = nullptr);

    /// The hub base address in force (no trailing "/").
    static QString hubBase(const SettingsStore* settings = nullptr);

    std::optional<QString> contextWindowLabel() const;
};
