#include "UI/Kit/ModelScreenRules.h"

#include "Models/ModelManager.h"

#include <QLocale>
#include <algorithm>

namespace ModelScreenRules {

DownloadState downloadState(const std::optional<DownloadProgress>& progress)
{
    if (!progress)
        return DownloadState::idle;
    return progress->failureMessage ? DownloadState::failed : DownloadState::downloading;
}

double fractionDone(const DownloadProgress& progress)
{
    if (progress.totalBytes < 1)
        return 0;
    return std::clamp(double(progress.bytesDownloaded) / double(progress.totalBytes), 0.0, 1.0);
}

int percent(const DownloadProgress& progress) { return int(fractionDone(progress) * 100.0); }

double barWidth(const DownloadProgress& progress, double width) { return fractionDone(progress) * width; }

QString displayName(const QString& name)
{
    QString out = name;
    return out.remove(QStringLiteral(" (Recommended)"));
}

QString fileSize(qint64 bytes)
{
    return QLocale(QLocale::English).formattedDataSize(std::max<qint64>(bytes, 0), bytes >= 1000000000 ? 2 : 0,
                                                       QLocale::DataSizeSIFormat);
}

QString byteCounts(const DownloadProgress& progress)
{
    return fileSize(progress.bytesDownloaded) + QStringLiteral(" / ") + fileSize(progress.totalBytes);
}

QString categorySymbol(ModelCategory category)
{
    switch (category) {
    case ModelCategory::stt: return QStringLiteral("mic.fill");
    case ModelCategory::tts: return QStringLiteral("speaker.wave.2.fill");
    case ModelCategory::voiceClone: return QStringLiteral("person.wave.2.fill");
    case ModelCategory::llm: return QStringLiteral("brain");
    }
    return {};
}

QString categoryTag(ModelCategory category)
{
    switch (category) {
    case ModelCategory::stt: return QStringLiteral("STT");
    case ModelCategory::tts: return QStringLiteral("TTS");
    case ModelCategory::voiceClone: return QStringLiteral("CLONE");
    case ModelCategory::llm: return QStringLiteral("LLM");
    }
    return {};
}

QString categoryTitle(ModelCategory category)
{
    return category == ModelCategory::llm ? QStringLiteral("AI Summarization and Autocomplete")
                                          : ModelCategoryInfo::rawValue(category);
}

QString categoryDescription(ModelCategory category)
{
    switch (category) {
    case ModelCategory::stt:
        return QStringLiteral("Convert speech to written text. Used for dictation, subtitles, and meeting transcripts. "
                              "Includes Parakeet (ultra-fast, fetched for whisper.cpp on first use) and Whisper variants.");
    case ModelCategory::tts:
        return QStringLiteral("Generate natural-sounding speech from text for Read Aloud and Voice Design.");
    case ModelCategory::voiceClone:
        return QStringLiteral("Clone any voice with just 10+ seconds of audio. Models auto-download on first use.");
    case ModelCategory::llm:
        return QStringLiteral("Powers summaries, rewrites, chat, and inline autocomplete — all from the same model. "
                              "Runs fully offline on this computer.");
    }
    return {};
}

bool isSpeechToolkitModel(const QString& modelId)
{
    return modelId.startsWith(QLatin1String("parakeet-")) || modelId.startsWith(QLatin1String("nemotron-"));
}

QString speechToolkitBadge() { return QStringLiteral("WHISPER.CPP / ONNX"); }

QString Selections::of(ModelCategory category) const
{
    switch (category) {
    case ModelCategory::stt: return stt;
    case ModelCategory::tts: return tts;
    case ModelCategory::voiceClone: return voiceClone;
    case ModelCategory::llm: return llm;
    }
    return {};
}

QString unavailableReason(const ModelDefinition& model)
{
    return model.isAvailableForDownload() ? QString() : ModelManager::notAvailableText();
}

QString unavailableLabel() { return QStringLiteral("Not available on Linux"); }

QString deleteFailedMessage(const QString& name, const QString& reason)
{
    return QStringLiteral("Couldn’t delete ") + name + QStringLiteral(": ") + reason;
}

CardState cardState(bool downloaded, const std::optional<DownloadProgress>& progress, bool availableForDownload)
{
    if (downloaded)
        return CardState::onDisk;
    switch (downloadState(progress)) {
    case DownloadState::downloading: return CardState::downloading;
    case DownloadState::failed: return CardState::failed;
    case DownloadState::idle: break;
    }
    return availableForDownload ? CardState::absent : CardState::unavailable;
}

bool offersSetDefault(const QString& modelId, const QString& selectedId) { return modelId != selectedId; }

Steps steps(const QList<ModelDefinition>& visibleModels)
{
    Steps s;
    for (const ModelDefinition& m : visibleModels) {
        if (m.category == ModelCategory::stt && !m.id.startsWith(QLatin1String("parakeet-")))
            s.otherSpeechModels = true;
        if (m.category == ModelCategory::llm && (m.mlxModelId || m.ggufFilename))
            s.prediction = true;
        if (m.category == ModelCategory::tts)
            s.voice = true;
    }
    return s;
}

QList<ModelDefinition> sectionModels(const std::pair<QList<ModelDefinition>, QList<ModelDefinition>>& featured)
{
    return featured.first + featured.second;
}

QString expandLabel(bool expanded, int otherCount, const std::optional<QString>& otherLabel, ModelCategory category)
{
    if (expanded)
        return QStringLiteral("Hide other models");
    const QString label = otherLabel ? *otherLabel
                                     : QStringLiteral("other ") + ModelCategoryInfo::rawValue(category) + QStringLiteral(" models");
    return QStringLiteral("Show %1 ").arg(otherCount) + label;
}

ParakeetAction parakeetAction(const QString& cardVersionId, const QString& selectedSTTModel,
                              const std::optional<QString>& loadedVersionId, bool busy)
{
    if (busy)
        return ParakeetAction::busy;
    if (cardVersionId != selectedSTTModel)
        return ParakeetAction::select;
    // Ready only when the engine holds this very version.
    if (loadedVersionId && *loadedVersionId == cardVersionId)
        return ParakeetAction::ready;
    return ParakeetAction::preload;
}

QString parakeetToggleLabel(bool expanded, int otherCount)
{
    if (expanded)
        return QStringLiteral("Hide other versions");
    return QStringLiteral("Show %1 other Parakeet version").arg(otherCount) + (otherCount == 1 ? QString() : QStringLiteral("s"));
}

QList<ModelDefinition> categoryModels(ModelCategory category, const QList<ModelDefinition>& visibleModels)
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& m : visibleModels) {
        if (m.category != category || m.isHidden)
            continue;
        if (category == ModelCategory::llm && !m.mlxModelId && !m.ggufFilename)
            continue;
        out << m;
    }
    return out;
}

QList<ModelCategory> availableCategories(const QList<ModelDefinition>& visibleModels)
{
    QList<ModelCategory> out;
    for (ModelCategory c : ModelCategoryInfo::allCases())
        if (!categoryModels(c, visibleModels).isEmpty())
            out << c;
    return out;
}

ModelCategory correctedCategory(ModelCategory current, const QList<ModelCategory>& available)
{
    if (available.contains(current) || available.isEmpty())
        return current;
    return available.first();
}

std::optional<ModelDefinition> heroModel(const QList<ModelDefinition>& models, const QString& activeId, const IsDownloaded& isDownloaded)
{
    if (models.isEmpty())
        return std::nullopt;
    for (const ModelDefinition& m : models)
        if (m.id == activeId)
            return m;
    for (const ModelDefinition& m : models)
        if (isDownloaded(m.id))
            return m;
    for (const ModelDefinition& m : models)
        if (m.isDefault)
            return m;
    return models.first();
}

QList<ModelDefinition> filteredModels(const QList<ModelDefinition>& models, const QString& query)
{
    if (query.isEmpty())
        return models;
    const QString q = query.toLower();
    QList<ModelDefinition> out;
    for (const ModelDefinition& m : models)
        if (m.name.toLower().contains(q) || m.description.toLower().contains(q))
            out << m;
    return out;
}

double Storage::fill(double width) const
{
    if (totalBytes < 1)
        return 0;
    return std::max(0.0, width * double(downloadedBytes) / double(totalBytes));
}

Storage storage(const QList<ModelDefinition>& visibleModels, const IsDownloaded& isDownloaded)
{
    Storage s;
    for (ModelCategory c : ModelCategoryInfo::allCases()) {
        for (const ModelDefinition& m : categoryModels(c, visibleModels)) {
            s.totalBytes += m.size;
            if (isDownloaded(m.id))
                s.downloadedBytes += m.size;
        }
    }
    return s;
}

int downloadedCount(const QList<ModelDefinition>& models, const IsDownloaded& isDownloaded)
{
    return int(std::count_if(models.begin(), models.end(), [&](const ModelDefinition& m) { return isDownloaded(m.id); }));
}

HeroControl heroPrimaryControl(bool isActive, bool isDownloaded, DownloadState state, bool availableForDownload)
{
    if (isActive && isDownloaded)
        return HeroControl::active;
    if (state == DownloadState::downloading)
        return HeroControl::progress;
    if (state == DownloadState::failed)
        return HeroControl::retry;
    if (!isDownloaded)
        return availableForDownload ? HeroControl::download : HeroControl::unavailable;
    return HeroControl::use;
}

QStringList heroBadges(bool isActive, bool isDefault)
{
    if (isActive)
        return {QStringLiteral("CURRENTLY SELECTED")};
    if (isDefault)
        return {QStringLiteral("RECOMMENDED"), QStringLiteral("DEFAULT")};
    return {};
}

QString heroDownloadTitle(qint64 size) { return QStringLiteral("Download \u00B7 ") + fileSize(size); }

VariantStatus variantStatus(bool isActive, bool isDownloaded, DownloadState state)
{
    if (isDownloaded)
        return isActive ? VariantStatus::active : VariantStatus::ready;
    switch (state) {
    case DownloadState::downloading: return VariantStatus::downloading;
    case DownloadState::failed: return VariantStatus::failed;
    case DownloadState::idle: break;
    }
    return VariantStatus::notInstalled;
}

VariantActions variantActions(bool isActive, bool isDownloaded, DownloadState state, bool availableForDownload)
{
    if (isDownloaded)
        return isActive ? VariantActions::deleteOnly : VariantActions::useAndDelete;
    switch (state) {
    case DownloadState::downloading: return VariantActions::cancel;
    case DownloadState::failed: return VariantActions::retry;
    case DownloadState::idle: break;
    }
    return availableForDownload ? VariantActions::download : VariantActions::unavailable;
}

QString variantTooltip(const QString& name, bool isDownloaded)
{
    return isDownloaded ? QStringLiteral("Click to use ") + name : QStringLiteral("Download ") + name + QStringLiteral(" first to use it");
}

QString noMatchText(const QString& query) { return QStringLiteral("No models match \"") + query + QLatin1Char('"'); }

QList<ModelDefinition> pickerModels(const QList<ModelDefinition>& visibleModels)
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& m : visibleModels)
        if (m.category == ModelCategory::llm && !m.isHidden && m.ggufFilename)
            out << m;
    return out;
}

QList<ModelDefinition> downloadedOf(const QList<ModelDefinition>& models, const QSet<QString>& downloaded)
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& m : models)
        if (downloaded.contains(m.id))
            out << m;
    return out;
}

QList<ModelDefinition> availableOf(const QList<ModelDefinition>& models, const QSet<QString>& downloaded)
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& m : models)
        if (!downloaded.contains(m.id))
            out << m;
    return out;
}

bool hasConfiguredModel(const QString& selectedLLMModel, const QSet<QString>& downloaded)
{
    return !selectedLLMModel.isEmpty() && downloaded.contains(selectedLLMModel);
}

int qualityStars(ModelQuality quality)
{
    switch (quality) {
    case ModelQuality::basic: return 2;
    case ModelQuality::good: return 3;
    case ModelQuality::great: return 4;
    case ModelQuality::excellent: return 5;
    }
    return 0;
}

bool isLongContext(const std::optional<int>& contextWindow) { return contextWindow && *contextWindow >= 32000; }

}
