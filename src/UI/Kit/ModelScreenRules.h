#pragma once
// What the model screens show, as pure functions of the catalogue, the downloaded ids, the
// download table and the selected ids: which models a list holds, which card state and which
// buttons apply, percentages and bar widths, labels. The widgets only draw these answers.

#include "Base/AppStateTypes.h"
#include "Models/ModelDefinition.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace ModelScreenRules {

// ---- downloads ----------------------------------------------------------------------------------
enum class DownloadState { idle, downloading, failed };
DownloadState downloadState(const std::optional<DownloadProgress>& progress);
/// bytesDownloaded / totalBytes, at most 1; 0 when totalBytes is below 1.
double fractionDone(const DownloadProgress& progress);
/// The fraction as a whole percentage, the fraction dropped.
int percent(const DownloadProgress& progress);
/// A bar `width` wide filled by the fraction (full when more arrived than announced).
double barWidth(const DownloadProgress& progress, double width);
/// Byte counts as the screens write them (decimal units).
QString fileSize(qint64 bytes);
/// A model's name without " (Recommended)", for cards whose badge says so.
QString displayName(const QString& name);
/// "12 MB / 481 MB".
QString byteCounts(const DownloadProgress& progress);

// ---- categories ---------------------------------------------------------------------------------
QString categorySymbol(ModelCategory category);
QString categoryTag(ModelCategory category);
/// The detail header's title ("AI Summarization and Autocomplete" for language models).
QString categoryTitle(ModelCategory category);
QString categoryDescription(ModelCategory category);
/// Parakeet and Nemotron ids: fetched into the speech toolkit's folder.
bool isSpeechToolkitModel(const QString& modelId);
/// The short name of the toolkit on the badges ("WHISPER.CPP / ONNX").
QString speechToolkitBadge();

/// The selected id of each category.
struct Selections {
    QString stt, tts, voiceClone, llm;
    QString of(ModelCategory category) const;
};

// ---- entries this system cannot fetch -----------------------------------------------------------
/// Empty when the entry can be downloaded here; else why not (shown as a tooltip).
QString unavailableReason(const ModelDefinition& model);
QString unavailableLabel(); ///< "Not available on Linux"
/// The error toast of a model whose files could not be removed.
QString deleteFailedMessage(const QString& name, const QString& reason);

// ---- the download sheet -------------------------------------------------------------------------
enum class CardState { onDisk, downloading, failed, absent, unavailable };
CardState cardState(bool downloaded, const std::optional<DownloadProgress>& progress, bool availableForDownload);
/// "Set Default" is offered on a downloaded card unless its model is the selected one.
bool offersSetDefault(const QString& modelId, const QString& selectedId);
/// Which steps the sheet shows: the other speech models' list, step 2, step 3.
struct Steps {
    bool otherSpeechModels = false;
    bool prediction = false;
    bool voice = false;
};
Steps steps(const QList<ModelDefinition>& visibleModels);
/// The featured picks then the rest; the first one is the card shown collapsed.
QList<ModelDefinition> sectionModels(const std::pair<QList<ModelDefinition>, QList<ModelDefinition>>& featured);
QString expandLabel(bool expanded, int otherCount, const std::optional<QString>& otherLabel, ModelCategory category);

enum class ParakeetAction { busy, select, ready, preload };
/// `loadedVersionId`: the id of the version the engine holds (none when nothing is loaded).
ParakeetAction parakeetAction(const QString& cardVersionId, const QString& selectedSTTModel,
                              const std::optional<QString>& loadedVersionId, bool busy);
QString parakeetToggleLabel(bool expanded, int otherCount);

// ---- the Models tab -----------------------------------------------------------------------------
using IsDownloaded = std::function<bool(const QString& modelId)>;
/// The category's visible models; language models only with an MLX id or a GGUF file.
QList<ModelDefinition> categoryModels(ModelCategory category, const QList<ModelDefinition>& visibleModels);
QList<ModelCategory> availableCategories(const QList<ModelDefinition>& visibleModels);
/// `current` when available, else the first available category (unchanged when none is).
ModelCategory correctedCategory(ModelCategory current, const QList<ModelCategory>& available);
/// Selected, else the first downloaded, else the first default, else the first.
std::optional<ModelDefinition> heroModel(const QList<ModelDefinition>& models, const QString& activeId, const IsDownloaded& isDownloaded);
/// Lower-cased name or description containing the lower-cased query (not trimmed).
QList<ModelDefinition> filteredModels(const QList<ModelDefinition>& models, const QString& query);
struct Storage {
    qint64 downloadedBytes = 0;
    qint64 totalBytes = 0;
    /// The storage bar's fill in a `width` wide track.
    double fill(double width) const;
};
Storage storage(const QList<ModelDefinition>& visibleModels, const IsDownloaded& isDownloaded);
int downloadedCount(const QList<ModelDefinition>& models, const IsDownloaded& isDownloaded);

enum class HeroControl { active, progress, retry, download, use, unavailable };
HeroControl heroPrimaryControl(bool isActive, bool isDownloaded, DownloadState state, bool availableForDownload);
/// The badges after the name: "CURRENTLY SELECTED", or "RECOMMENDED" and "DEFAULT", or none.
QStringList heroBadges(bool isActive, bool isDefault);
QString heroDownloadTitle(qint64 size); ///< "Download · 481 MB"

enum class VariantStatus { active, ready, downloading, failed, notInstalled };
VariantStatus variantStatus(bool isActive, bool isDownloaded, DownloadState state);
enum class VariantActions { useAndDelete, deleteOnly, download, retry, cancel, unavailable };
VariantActions variantActions(bool isActive, bool isDownloaded, DownloadState state, bool availableForDownload);
QString variantTooltip(const QString& name, bool isDownloaded);
QString noMatchText(const QString& query);

// ---- the language-model picker ------------------------------------------------------------------
/// The visible language models with a GGUF file, in catalogue order.
QList<ModelDefinition> pickerModels(const QList<ModelDefinition>& visibleModels);
QList<ModelDefinition> downloadedOf(const QList<ModelDefinition>& models, const QSet<QString>& downloaded);
QList<ModelDefinition> availableOf(const QList<ModelDefinition>& models, const QSet<QString>& downloaded);
/// A local model is chosen and on disk (this system has no built-in model to fall back on).
bool hasConfiguredModel(const QString& selectedLLMModel, const QSet<QString>& downloaded);
/// The star count of a quality rating (2 to 5).
int qualityStars(ModelQuality quality);
/// Context windows of 32000 tokens and more suit long meetings (drawn green).
bool isLongContext(const std::optional<int>& contextWindow);

}
