#include "Meetings/MeetingAppDetector.h"

#include "Meetings/MeetingApps.h"
#include "Platform/UserProcesses.h"
#include "Platform/X11FrontApp.h"

#include <algorithm>

MeetingAppDetector::MeetingAppDetector(ProcessLister processes, FrontmostReader frontmost)
    : m_processes(processes ? std::move(processes) : ProcessLister(&MeetingAppDetector::runningProcesses)),
      m_frontmost(frontmost ? std::move(frontmost) : FrontmostReader(&MeetingAppDetector::frontmostWindow))
{
}

std::optional<QString> MeetingAppDetector::displayNameFor(const QString& identifier)
{
    if (const MeetingApps::Entry* app = MeetingApps::entryFor(identifier))
        return app->recorderName;
    return std::nullopt;
}

std::optional<MeetingAppDetector::Detection> MeetingAppDetector::detect() const
{
    return detect(m_processes(), m_frontmost());
}

std::optional<MeetingAppDetector::Detection> MeetingAppDetector::detect(const QList<Process>& processes,
                                                                        const std::optional<Frontmost>& frontmost)
{
    if (frontmost && frontmost->pid > 0) {
        QList<Process> sorted = processes;
        std::sort(sorted.begin(), sorted.end(), [](const Process& a, const Process& b) { return a.pid < b.pid; });
        for (const Process& p : sorted) {
            if (p.pid != frontmost->pid)
                continue;
            for (const QString& name : p.names) {
                if (const auto display = displayNameFor(name))
                    return Detection{*display, false};
            }
        }
    }
    if (frontmost) {
        for (const QString& id : frontmost->identifiers) {
            if (const auto display = displayNameFor(id))
                return Detection{*display, true};
        }
    }
    return std::nullopt;
}

QList<MeetingAppDetector::Process> MeetingAppDetector::runningProcesses()
{
    QList<Process> out;
    UserProcesses processes;
    for (const UserProcesses::Process& p : processes.scan())
        out.append(Process{p.pid, p.names});
    return out;
}

std::optional<MeetingAppDetector::Frontmost> MeetingAppDetector::frontmostWindow()
{
    if (!X11FrontApp::hasDisplay())
        return std::nullopt;
    const auto app = X11FrontApp::frontmost();
    if (!app)
        return std::nullopt;
    Frontmost f;
    f.pid = app->pid;
    for (const QString& id : {app->desktopId, app->windowAppId, app->wmClassClass, app->wmClassName}) {
        if (!id.isEmpty())
            f.identifiers.append(id);
    }
    return f;
}
