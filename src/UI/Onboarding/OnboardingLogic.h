#pragma once
// The decisions of the first-run setup, apart from its widgets: step order, the colour palette,
// the starter kit's recommendation and download order, the hotkey preset a stored shortcut
// corresponds to, and the status lines of background downloads.

#include "Base/AppStateTypes.h"
#include "Models/ModelDefinition.h"
#include "System/HotkeyManager.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace Onboarding {

enum class Step { welcome = 0, pickKit = 1, demo = 2, permissions = 3, hotkey = 4, complete = 5 };
std::optional<Step> stepFromRaw(int raw);
QList<Step> allSteps();
/// Whether the capsule of `capsule` is drawn in the accent colour while `current` is shown.
bool capsuleFilled(Step capsule, Step current);

struct Swatch {
    QString name;
    QString hex;
};
const QList<Swatch>& accentPalette();
bool isSwatchSelected(const QString& storedHex, const QString& swatchHex);
/// Luma above 0.6: the check mark on it is black.
bool isLight(const QString& hex);

/// Whole GiB of memory: MemTotal rounded up (the kernel keeps part of the installed memory, so
/// a 16 GiB machine reports a little less).
int wholeGiB(quint64 bytes);
QString recommendedLLMModelId(quint64 memoryBytes);
/// Runnable here means a GGUF file: entries with only an MLX id cannot load on this system.
bool isRunnable(const ModelDefinition& model);
/// Whether this system can fetch and run the model: a language model needs a GGUF file, the
/// others files of their own to download (or the speech toolkit's).
bool hasLinuxSource(const ModelDefinition& model);
QList<ModelDefinition> availableLLMModels(const QList<ModelDefinition>& llmModels, int gib);
QList<ModelDefinition> starterLLMModels(const QList<ModelDefinition>& available, const QString& recommendedId);
QStringList pendingDownloadIds(const QSet<QString>& selected, const QSet<QString>& downloaded);
qint64 totalDownloadBytes(const QStringList& pending, const QList<ModelDefinition>& catalogue, bool parakeetLoaded);
/// Language models first, each part in ascending id order.
QStringList downloadOrder(const QStringList& pending, const QList<ModelDefinition>& catalogue);
/// The language model the kit makes current: the first selected one in catalogue order, or none.
std::optional<QString> chosenLLMModel(const QSet<QString>& selected, const QList<ModelDefinition>& catalogue);
/// Selecting a language model pill deselects every other runnable language model.
QSet<QString> toggleLLM(QSet<QString> selected, const QString& id, const QList<ModelDefinition>& llmModels);
QString byteCount(qint64 bytes);

enum class HotkeyPreset { globe, control, custom };
HotkeyPreset detectHotkeyPreset(const QString& description);

/// The background-download line: none, or (failed, text, fraction).
struct StatusLine {
    bool failed = false;
    QString text;
    double fraction = 0;
};
std::optional<StatusLine> statusLine(const QStringList& modelIds, const QMap<QString, DownloadProgress>& activeDownloads,
                                     const QList<ModelDefinition>& catalogue);
double fraction(const DownloadProgress& progress);

struct AiStatus {
    QString icon;
    enum class Tone { ready, downloading, later } tone;
    QString text;
};
AiStatus aiStatusLine(const QString& selectedLLM, const QSet<QString>& downloaded, const QMap<QString, DownloadProgress>& activeDownloads);

/// The completion page's quick reference: every row shows the shortcut in force.
QList<std::pair<QString, QString>> quickReference(const QString& dictationDescription, const QString& agentDescription,
                                                 const QString& readAloudShortcut, const QString& stopShortcut);
/// The same where the desktop's own shortcuts run Quorvel's (Wayland): only the rows of what
/// acts there, with the keys the desktop holds (`unnamed` where it names none: "Your shortcut"
/// where it does not tell them, as GNOME, or "Not bound in sway yet" where its configuration
/// binds none); `toggleOnly`: a press-only shortcut (GNOME's), which starts and ends a dictation.
QList<std::pair<QString, QString>> desktopQuickReference(const std::function<std::optional<QString>(HotkeyManager::Hotkey)>& shortcutOn,
                                                        bool toggleOnly, const QString& unnamed = QStringLiteral("Your shortcut"));

// ---- Agent Mode sheet -------------------------------------------------------------------------
std::optional<ModelDefinition> recommendedAgentModel(const QList<ModelDefinition>& llmModels, int gib);
struct RamVerdict {
    bool good;
    QString rating;
};
RamVerdict ramVerdict(int gib);
enum class AgentOption { onDeviceMLX, skipForNow };
QString primaryButtonTitle(AgentOption option, const std::optional<ModelDefinition>& recommended, const QSet<QString>& downloaded);
}
