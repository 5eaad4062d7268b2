#include "UI/Onboarding/OnboardingLogic.h"

#include "UI/Kit/ModelScreenRules.h"

#include "Base/Theme.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace Onboarding {

std::optional<Step> stepFromRaw(int raw)
{
    if (raw < 0 || raw > 5)
        return std::nullopt;
    return Step(raw);
}

QList<Step> allSteps() { return {Step::welcome, Step::pickKit, Step::demo, Step::permissions, Step::hotkey, Step::complete}; }

bool capsuleFilled(Step capsule, Step current) { return int(capsule) <= int(current); }

const QList<Swatch>& accentPalette()
{
    static const QList<Swatch> palette{{"Red", "E53E3E"},    {"Orange", "F97316"}, {"Golden Yellow", "EAB308"}, {"Blue", "3B82F6"},
                                       {"Indigo", "6366F1"}, {"Purple", "8B5CF6"}, {"Pink", "EC4899"},         {"Green", "22C55E"},
                                       {"Teal", "14B8A6"},   {"Cyan", "06B6D4"}};
    return palette;
}

bool isSwatchSelected(const QString& storedHex, const QString& swatchHex) { return storedHex.toUpper() == swatchHex.toUpper(); }

bool isLight(const QString& hex)
{
    const QColor c = Color::hex(hex);
    return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF() > 0.6;
}

int wholeGiB(quint64 bytes)
{
    constexpr quint64 gib = quint64(1) << 30;
    return int((bytes + gib - 1) / gib);
}

QString recommendedLLMModelId(quint64 memoryBytes)
{
    return wholeGiB(memoryBytes) >= 18 ? QStringLiteral("gemma-4-e4b-it-qat-4bit") : QStringLiteral("gemma-4-e2b-it-qat-4bit");
}

bool isRunnable(const ModelDefinition& model) { return model.ggufFilename.has_value(); }

bool hasLinuxSource(const ModelDefinition& model)
{
    if (model.category == ModelCategory::llm)
        return isRunnable(model);
    return !model.requiredFiles.isEmpty() || model.id.startsWith(QLatin1String("parakeet-")) || model.id.startsWith(QLatin1String("nemotron-"));
}

QList<ModelDefinition> availableLLMModels(const QList<ModelDefinition>& llmModels, int gib)
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& m : llmModels)
        if (m.category == ModelCategory::llm && isRunnable(m) && (!m.minRAMGB || *m.minRAMGB <= gib))
            out.append(m);
    auto rank = [](const ModelDefinition& m) { return m.qualityRating ? int(*m.qualityRating) : -1; };
    std::stable_sort(out.begin(), out.end(), [&](const ModelDefinition& a, const ModelDefinition& b) { return rank(a) > rank(b); });
    return out;
}

QList<ModelDefinition> starterLLMModels(const QList<ModelDefinition>& available, const QString& recommendedId)
{
    QList<ModelDefinition> first, rest;
    for (const ModelDefinition& m : available)
        (m.id == recommendedId ? first : rest).append(m);
    return first + rest;
}

QStringList pendingDownloadIds(const QSet<QString>& selected, const QSet<QString>& downloaded)
{
    QStringList out;
    for (const QString& id : selected)
        if (!downloaded.contains(id))
            out << id;
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
std::optional<ModelDefinition> findIn(const QList<ModelDefinition>& catalogue, const QString& id)
{
    for (const ModelDefinition& m : catalogue)
        if (m.id == id)
            return m;
    return std::nullopt;
}
}

qint64 totalDownloadBytes(const QStringList& pending, const QList<ModelDefinition>& catalogue, bool parakeetLoaded)
{
    // The speech model comes first, whatever else is picked: its size is the catalogue's.
    const auto parakeet = findIn(catalogue, QStringLiteral("parakeet-tdt-v3"));
    qint64 total = parakeetLoaded || !parakeet ? 0 : parakeet->size;
    for (const QString& id : pending)
        if (const auto m = findIn(catalogue, id))
            total += m->size;
    return total;
}

QStringList downloadOrder(const QStringList& pending, const QList<ModelDefinition>& catalogue)
{
    QStringList ordered = pending;
    std::sort(ordered.begin(), ordered.end());
    auto isLLM = [&](const QString& id) {
        const auto m = findIn(catalogue, id);
        return m && m->category == ModelCategory::llm;
    };
    std::stable_sort(ordered.begin(), ordered.end(), [&](const QString& a, const QString& b) { return isLLM(a) && !isLLM(b); });
    return ordered;
}

std::optional<QString> chosenLLMModel(const QSet<QString>& selected, const QList<ModelDefinition>& catalogue)
{
    for (const ModelDefinition& m : catalogue)
        if (m.category == ModelCategory::llm && selected.contains(m.id))
            return m.id;
    return std::nullopt;
}

QSet<QString> toggleLLM(QSet<QString> selected, const QString& id, const QList<ModelDefinition>& llmModels)
{
    if (selected.remove(id))
        return selected;
    for (const ModelDefinition& m : llmModels)
        if (m.category == ModelCategory::llm && (m.ggufFilename || m.mlxModelId))
            selected.remove(m.id);
    selected.insert(id);
    return selected;
}

QString byteCount(qint64 bytes) { return ModelScreenRules::fileSize(bytes); }

HotkeyPreset detectHotkeyPreset(const QString& description)
{
    // The preset whose hotkey is stored: Right Ctrl (the Globe key) alone or Ctrl alone, in
    // either style.
    const QString keys = description.section(QStringLiteral(" ("), 0, 0);
    if (keys == QStringLiteral("Right Ctrl"))
        return HotkeyPreset::globe;
    if (keys == QStringLiteral("Ctrl"))
        return HotkeyPreset::control;
    return HotkeyPreset::custom;
}

double fraction(const DownloadProgress& progress)
{
    if (progress.totalBytes < 1)
        return 0;
    return std::min(1.0, double(progress.bytesDownloaded) / double(progress.totalBytes));
}

std::optional<StatusLine> statusLine(const QStringList& modelIds, const QMap<QString, DownloadProgress>& activeDownloads,
                                     const QList<ModelDefinition>& catalogue)
{
    for (const QString& id : modelIds) {
        if (!activeDownloads.contains(id))
            continue;
        const DownloadProgress& p = activeDownloads.value(id);
        const auto entry = findIn(catalogue, id);
        const QString name = entry ? ModelScreenRules::displayName(entry->name) : id;
        if (p.failureMessage)
            return StatusLine{true, QStringLiteral("Couldn't download %1. Try again in Settings → Models.").arg(name), 0};
        const double f = fraction(p);
        return StatusLine{false, QStringLiteral("Downloading %1… %2%").arg(name).arg(int(std::trunc(f * 100))), f};
    }
    return std::nullopt;
}

AiStatus aiStatusLine(const QString& selectedLLM, const QSet<QString>& downloaded, const QMap<QString, DownloadProgress>& activeDownloads)
{
    if (downloaded.contains(selectedLLM))
        return {QStringLiteral("checkmark.circle.fill"), AiStatus::Tone::ready, QStringLiteral("Your AI is ready — this works in every app you type in")};
    if (activeDownloads.contains(selectedLLM) && !activeDownloads.value(selectedLLM).failureMessage)
        return {QStringLiteral("arrow.down.circle"), AiStatus::Tone::downloading, QStringLiteral("Your AI is downloading. It works in every app once it's done")};
    return {QStringLiteral("arrow.down.circle"), AiStatus::Tone::later, QStringLiteral("Download a model in Settings → Models when you're ready")};
}

QList<std::pair<QString, QString>> quickReference(const QString& dictationDescription, const QString& agentDescription,
                                                 const QString& readAloudShortcut, const QString& stopShortcut)
{
    // "Right Ctrl (hold/2x)" reads "Right Ctrl hold"; a toggle shortcut reads as its keys.
    const auto keys = [](QString text) {
        text.replace(QStringLiteral(" (hold/2x)"), QStringLiteral(" hold"))
            .replace(QStringLiteral(" (hold)"), QStringLiteral(" hold"))
            .replace(QStringLiteral(" (double-tap)"), QStringLiteral(" double-tap"));
        return text.remove(QStringLiteral(" (toggle)"));
    };
    return {{keys(dictationDescription), QStringLiteral("Hold to dictate")},
            {keys(agentDescription), QStringLiteral("Agent mode")},
            {readAloudShortcut, QStringLiteral("Read Selection")},
            {stopShortcut, QStringLiteral("Stop All")}};
}

QList<std::pair<QString, QString>> desktopQuickReference(const std::function<std::optional<QString>(HotkeyManager::Hotkey)>& shortcutOn,
                                                        bool toggleOnly, const QString& unnamed)
{
    using H = HotkeyManager::Hotkey;
    const std::pair<H, QString> rows[] = {{H::dictation, toggleOnly ? QStringLiteral("Press to start and stop dictating") : QStringLiteral("Hold to dictate")},
                                          {H::agent, QStringLiteral("Agent mode")},
                                          {H::readAloud, QStringLiteral("Read Selection")},
                                          {H::stop, QStringLiteral("Stop All")}};
    QList<std::pair<QString, QString>> out;
    for (const auto& [hotkey, action] : rows)
        if (const std::optional<QString> keys = shortcutOn(hotkey))
            out.append({keys->isEmpty() ? unnamed : *keys, action});
    return out;
}

std::optional<ModelDefinition> recommendedAgentModel(const QList<ModelDefinition>& llmModels, int gib)
{
    QList<ModelDefinition> compatible;
    for (const ModelDefinition& m : llmModels)
        if (m.category == ModelCategory::llm && isRunnable(m) && (!m.minRAMGB || *m.minRAMGB <= gib))
            compatible.append(m);
    for (const ModelDefinition& m : compatible)
        if (m.isDefault)
            return m;
    if (compatible.isEmpty())
        return std::nullopt;
    return compatible.first();
}

RamVerdict ramVerdict(int gib)
{
    if (gib >= 16)
        return {true, QStringLiteral("Excellent for on-device AI models")};
    if (gib >= 8)
        return {false, QStringLiteral("On-device AI may cause occasional slowdowns")};
    return {false, QStringLiteral("On-device AI may significantly slow your system")};
}

QString primaryButtonTitle(AgentOption option, const std::optional<ModelDefinition>& recommended, const QSet<QString>& downloaded)
{
    if (option == AgentOption::skipForNow)
        return QStringLiteral("Skip for Now");
    if (recommended && downloaded.contains(recommended->id))
        return QStringLiteral("Enable Agent Mode");
    return QStringLiteral("Download & Enable");
}
}
