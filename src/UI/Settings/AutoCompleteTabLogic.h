#pragma once
// The lists and texts behind the Auto-Complete tab's sections, apart from the widgets: the
// running-app candidates of the "Add Running App…" menus, display names, the per-app
// instruction list and its draft, the delay texts and the cursor-diagnosis report lines.

#include "AutoComplete/ContextCaptureService.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class SettingsStore;

namespace AutoCompleteTabLogic {

/// A running app as the workspace sees it (a window on the window manager's client list).
struct RunningApp {
    QString bundleId; ///< may be empty
    QString localizedName;
};
struct Candidate {
    QString name;
    QString bundleId;
    bool operator==(const Candidate&) const = default;
};

/// Apps with a bundle id, not this app, not in `leaveOut` (compared with `sensitivity`), one
/// per id, named by their localized name (else the id), sorted by name ignoring case.
QList<Candidate> candidates(const QList<RunningApp>& running, const QStringList& leaveOut, const QString& ownBundleId,
                            Qt::CaseSensitivity sensitivity = Qt::CaseSensitive);

/// The first running app with exactly that id gives its name (or the id when it has none); else
/// the installed app's name without ".app"; else the id.
QString displayName(const QString& bundleId, const QList<RunningApp>& running,
                    const std::function<std::optional<QString>(const QString&)>& installedName);

/// The curated ids and every id with stored instructions, sorted by `name` ignoring case.
QStringList instructionList(SettingsStore& settings, const std::function<QString(const QString&)>& name);

/// Stores the draft for the app trimmed; a blank draft removes the app's instructions.
void saveInstructionsDraft(const std::optional<QString>& bundleId, const QString& draft, SettingsStore& settings);

/// "0.1s" and "Suggestion delay: 0.10 seconds".
QString delayText(double seconds);
QString delayAccessibleName(double seconds);

/// "N names, organizations, dates across M apps".
QString memoryCountLine(int records, int apps);

/// One line of the cursor-diagnosis report view.
struct ReportLine {
    enum class Kind { divider, heading, value, warning, strategy };
    Kind kind = Kind::value;
    QString text;
    QString detail;  ///< strategy: its detail line
    bool ok = false; ///< strategy: it found a point
    bool operator==(const ReportLine&) const = default;
};
QList<ReportLine> reportLines(const ContextCaptureService::DiagnosticReport& report);
}
