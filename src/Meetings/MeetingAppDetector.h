#pragma once
// Names the meeting app in use when a recording starts. Linux has no bundle identifiers: apps
// are known by their process names (/proc/<pid>/comm, the executable's and argv[0]'s file
// names), their WM_CLASS and their desktop-file id, each looked up case-insensitively in the
// one table of meeting apps (Meetings/MeetingApps.h).
//   1. The first running process (in process-id order) with a known name that owns the
//      active window wins ("Detected meeting app: ").
//   2. Else the frontmost window's app, when its WM_CLASS or desktop id is known (browsers run
//      under wrapper names, so their process can miss) ("Detected meeting app (frontmost): ").
//   3. Else nothing is detected.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class MeetingAppDetector {
public:
    struct Process {
        qint64 pid = 0;
        QStringList names; ///< comm, executable file name, argv[0] file name
    };
    struct Frontmost {
        qint64 pid = 0;
        QStringList identifiers; ///< WM_CLASS parts, desktop id
    };
    struct Detection {
        QString displayName;
        bool byFrontmostWindow = false;
        bool operator==(const Detection&) const = default;
    };
    using ProcessLister = std::function<QList<Process>()>;
    using FrontmostReader = std::function<std::optional<Frontmost>()>;

    /// Defaults: /proc and the X11 active window.
    explicit MeetingAppDetector(ProcessLister processes = {}, FrontmostReader frontmost = {});

    /// The display name for a process name, WM_CLASS or desktop id; none when unknown.
    static std::optional<QString> displayNameFor(const QString& identifier);
    std::optional<Detection> detect() const;
    static std::optional<Detection> detect(const QList<Process>& processes, const std::optional<Frontmost>& frontmost);

    static QList<Process> runningProcesses();
    static std::optional<Frontmost> frontmostWindow();

private:
    ProcessLister m_processes;
    FrontmostReader m_frontmost;
};
