#pragma once
// The journal's probe on the X11 desktop: idle time from the screen-saver extension, the front
// app from the workspace, and, while the accessibility bus is on, the active window's title
// (_NET_WM_NAME) and the focused element's text and caret read over AT-SPI on a worker thread
// with its own bus connection and 0.5 s per call, so an app that does not answer never holds
// the main thread.

#include <QSet>
#include <chrono>
#include <functional>
#include <memory>

#include "Assistant/WorkJournalProbe.h"

class LiveWorkJournalProbe : public WorkJournalProbing {
public:
    static constexpr int callTimeoutMs = 500;

    double secondsSinceLastInput() override;
    std::optional<WorkJournalFrontApp> frontApp() override;
    /// The idle time and the app in front asked of the X server on a desktop-wait thread (another
    /// client may hold the server for as long as it pleases); not known after `activityDeadline`.
    void activity(double idleLimit, std::function<void(Activity)> done) override;
    static constexpr std::chrono::milliseconds activityDeadline{2000};
    void focus(const QString& bundleID, qint32 pid, std::function<void(WorkJournalFocusRead)> done) override;

    /// The accessibility reads for one process; keeps no state, runs on any thread.
    static WorkJournalFocusRead readFocus(qint32 pid);
    /// Processes whose accessibility this probe switched on; only grows.
    const QSet<qint32>& wokenPids() const { return *m_wokenPids; }
    /// Whether reads are allowed (the accessibility bus is on); the desktop's answer by default.
    /// Asked on the worker that reads, before each read.
    std::function<bool()> accessibilityEnabled;

private:
    /// Shared with the workers, which add to it on the main thread once they have switched.
    std::shared_ptr<QSet<qint32>> m_wokenPids = std::make_shared<QSet<qint32>>();
};
