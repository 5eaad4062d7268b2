#pragma once
// What the Auto-Complete tab asks of the desktop and the auto-complete services (the running
// apps, the cursor-position diagnosis, the focused-field inspector), and the countdown of its
// two diagnostics: each counts down on the clock while the user switches to the target app,
// then asks its service once. The two diagnostics read the focused field over the accessibility
// bus, which the main thread never waits on: each is asked on the main thread for a job (what
// the app itself knows is read then), and the job runs on a worker thread with a deadline.

#include "AutoComplete/ContextCaptureService.h"
#include "Platform/ClockFwd.h"

#include <QObject>
#include <QString>
#include <chrono>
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
    template <class Result>
    using WorkerJob = std::function<Result()>;
    /// Runs every caret strategy on the app in front (the job, on a worker thread).
    std::function<WorkerJob<ContextCaptureService::DiagnosticReport>()> diagnoseCursorPosition;
    /// Writes the inspector's report of the app in front (the job, on a worker thread): the
    /// file's path, or why not.
    std::function<WorkerJob<std::expected<QString, QString>>()> dumpFocusedField;
};

namespace AutoCompleteDiagnostics {
/// How long a diagnostic's job may take before the tab says it got no answer.
inline constexpr std::chrono::seconds deadline{10};
/// What the tab says when it did not.
QString noAnswer();
}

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
