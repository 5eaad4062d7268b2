#pragma once
// What the Auto-Complete tab asks of the desktop and the auto-complete services (the running
// apps, the cursor-position diagnosis, the focused-field inspector), and the countdown of its
// two diagnostics: each counts down on the clock while the user switches to the target app,
// then asks its service once.

#include "AutoComplete/ContextCaptureService.h"
#include "Platform/ClockFwd.h"

#include <QObject>
#include <QString>
#include <expected>
#include <functional>
#include <optional>

#include "UI/Settings/AutoCompleteTabLogic.h"

/// Each port left empty takes the app's own: the workspace's client windows, the desktop
/// files, the running auto-complete services' diagnosis (none: "not available"), and the
/// inspector over AT-SPI writing to the desktop folder.
struct AutoCompleteTabDependencies {
    std::function<QList<AutoCompleteTabLogic::RunningApp>()> runningApps;
    /// The installed app's name for a bundle id.
    std::function<std::optional<QString>(const QString& bundleId)> installedName;
    /// Runs every caret strategy on the app in front.
    std::function<ContextCaptureService::DiagnosticReport()> diagnoseCursorPosition;
    /// Writes the inspector's report of the app in front: the file's path, or why not.
    std::function<std::expected<QString, QString>()> dumpFocusedField;
};

/// Counts n, n-1, ... 1 with a second each, then runs the action once with the count at 0.
/// Starting again cancels the earlier count; cancelling sets the count to 0 at once.
class DiagnosticCountdown : public QObject {
    Q_OBJECT
public:
    DiagnosticCountdown(Clock& clock, int seconds, QObject* parent = nullptr);
    ~DiagnosticCountdown() override;

    void start(std::function<void()> action);
    void cancel();
    int countdown() const { return m_count; }
    bool isCounting() const { return m_count > 0; }
    /// Once this object has no owner: deletes itself after its action ran or was cancelled.
    void finishAlone();

signals:
    void countdownChanged(int seconds);

private:
    void tick();
    Clock& m_clock;
    int m_seconds;
    int m_count = 0;
    ClockTimerId m_timer = 0;
    std::function<void()> m_action;
    bool m_alone = false;
};
