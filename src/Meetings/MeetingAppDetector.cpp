#include "Meetings/MeetingAppDetector.h"

#include "Platform/X11FrontApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace {

const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> t;
        const auto add = [&t](const QString& display, std::initializer_list<const char*> ids) {
            for (const char* id : ids)
                t.insert(QString::fromLatin1(id), display);
        };
        add(QStringLiteral("Zoom"), {"zoom", "zoom.real", "zoomlauncher", "us.zoom.zoom", "zoom-client"});
        add(QStringLiteral("Google Meet (Chrome)"), {"google-chrome", "google-chrome-stable", "chrome", "com.google.chrome"});
        add(QStringLiteral("Microsoft Teams"), {"teams", "teams-for-linux", "com.microsoft.teams", "com.github.ismaelmartinez.teams_for_linux"});
        add(QStringLiteral("Webex"), {"webex", "ciscocollabhost", "com.cisco.webex", "com.cisco.webexmeetingsapp"});
        add(QStringLiteral("Slack"), {"slack", "com.slack.slack"});
        add(QStringLiteral("Discord"), {"discord", "com.discordapp.discord", "com.discord.discord"});
        add(QStringLiteral("Brave"), {"brave", "brave-browser", "brave-browser-stable", "com.brave.browser"});
        add(QStringLiteral("Firefox"), {"firefox", "firefox-esr", "firefox-bin", "org.mozilla.firefox"});
        return t;
    }();
    return names;
}

}

MeetingAppDetector::MeetingAppDetector(ProcessLister processes, FrontmostReader frontmost)
    : m_processes(processes ? std::move(processes) : ProcessLister(&MeetingAppDetector::runningProcesses)),
      m_frontmost(frontmost ? std::move(frontmost) : FrontmostReader(&MeetingAppDetector::frontmostWindow))
{
}

std::optional<QString> MeetingAppDetector::displayNameFor(const QString& identifier)
{
    QString key = identifier.trimmed().toLower();
    if (key.endsWith(QLatin1String(".desktop")))
        key.chop(8);
    const auto it = table().constFind(key);
    if (it == table().constEnd())
        return std::nullopt;
    return *it;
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
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        Process p;
        p.pid = pid;
        QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            p.names.append(QString::fromUtf8(comm.readAll()).trimmed());
        const QString exe = QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget();
        if (!exe.isEmpty())
            p.names.append(QFileInfo(exe).fileName());
        if (!p.names.isEmpty())
            out.append(p);
    }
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
