#include "Meetings/MeetingAppMonitor.h"

#include "Base/DebugConsole.h"
#include "Meetings/MeetingAppDetector.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Meetings/SettingsTable.h"
#include "Platform/SharedRegistry.h"

QString rawValue(MeetingAppAction action)
{
    switch (action) {
    case MeetingAppAction::autoRecord: return QStringLiteral("autoRecord");
    case MeetingAppAction::notify: return QStringLiteral("notify");
    case MeetingAppAction::ignore: return QStringLiteral("ignore");
    }
    return {};
}

std::optional<MeetingAppAction> meetingAppActionFromRaw(const QString& raw)
{
    for (MeetingAppAction a : {MeetingAppAction::autoRecord, MeetingAppAction::notify, MeetingAppAction::ignore})
        if (rawValue(a) == raw)
            return a;
    return std::nullopt;
}

namespace {
QSet<QString> processNames()
{
    QSet<QString> names;
    for (const MeetingAppDetector::Process& p : MeetingAppDetector::runningProcesses())
        for (const QString& n : p.names)
            names.insert(n.toLower());
    return names;
}
}

MeetingAppMonitor::MeetingAppMonitor() : MeetingAppMonitor(Dependencies{}) {}

MeetingAppMonitor::MeetingAppMonitor(Dependencies c, QObject* parent)
    : QObject(parent), m_settings(c.settings ? *c.settings : SettingsStore::shared()), m_clock(c.clock ? *c.clock : Clock::shared()),
      m_runningNames(c.runningNames ? std::move(c.runningNames) : std::function<QSet<QString>()>(&processNames))
{
    m_monitoringEnabled = m_settings.value(Settings::meetingMonitoringEnabled);
    loadActions();
    m_active = runningKnownApps();
    if (m_monitoringEnabled)
        startMonitoring();
}

MeetingAppMonitor::~MeetingAppMonitor() { stopMonitoring(); }

MeetingAppMonitor& MeetingAppMonitor::shared() { return SharedRegistry::get<MeetingAppMonitor>(); }

const QList<MeetingApp>& MeetingAppMonitor::knownApps()
{
    static const QList<MeetingApp> apps{
        {QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), QStringLiteral("video.fill"),
         {QStringLiteral("zoom"), QStringLiteral("zoom.real"), QStringLiteral("zoomlauncher"), QStringLiteral("us.zoom.zoom")}},
        {QStringLiteral("com.microsoft.teams"), QStringLiteral("Microsoft Teams"), QStringLiteral("person.3.fill"), {QStringLiteral("teams")}},
        {QStringLiteral("com.microsoft.teams2"), QStringLiteral("Teams (New)"), QStringLiteral("person.3.fill"),
         {QStringLiteral("teams-for-linux"), QStringLiteral("com.github.ismaelmartinez.teams_for_linux")}},
        {QStringLiteral("com.cisco.webexmeetingsapp"), QStringLiteral("Webex"), QStringLiteral("video.circle.fill"),
         {QStringLiteral("webex"), QStringLiteral("ciscocollabhost")}},
        {QStringLiteral("com.slack.Slack"), QStringLiteral("Slack Huddles"), QStringLiteral("bubble.left.and.bubble.right.fill"),
         {QStringLiteral("slack"), QStringLiteral("com.slack.slack")}},
        {QStringLiteral("com.discord.Discord"), QStringLiteral("Discord"), QStringLiteral("headphones"),
         {QStringLiteral("discord"), QStringLiteral("com.discordapp.discord")}},
        // No Linux client exists.
        {QStringLiteral("com.apple.FaceTime"), QStringLiteral("FaceTime"), QStringLiteral("video.fill"), {}},
    };
    return apps;
}

std::optional<MeetingApp> MeetingAppMonitor::meetingApp(const QString& bundleId)
{
    for (const MeetingApp& app : knownApps())
        if (app.id == bundleId)
            return app;
    return std::nullopt;
}

void MeetingAppMonitor::setMonitoringEnabled(bool enabled)
{
    if (enabled == m_monitoringEnabled)
        return;
    m_monitoringEnabled = enabled;
    m_settings.set(Settings::meetingMonitoringEnabled, enabled);
    if (enabled)
        startMonitoring();
    else
        stopMonitoring();
    emit monitoringEnabledChanged(enabled);
}

MeetingAppAction MeetingAppMonitor::action(const QString& bundleId) const { return m_actions.value(bundleId, MeetingAppAction::notify); }

void MeetingAppMonitor::setAction(MeetingAppAction action, const QString& bundleId)
{
    m_actions.insert(bundleId, action);
    saveActions();
    emit appActionsChanged();
}

void MeetingAppMonitor::loadActions()
{
    m_actions.clear();
    const auto stored = m_settings.lookup(Settings::meetingAppActions);
    bool readable = bool(stored);
    if (stored) {
        for (auto it = stored->constBegin(); it != stored->constEnd(); ++it) {
            const auto action = meetingAppActionFromRaw(it.value().toString());
            if (!action) {
                readable = false;
                break;
            }
            m_actions.insert(it.key(), *action);
        }
    }
    if (readable)
        return;
    if (m_settings.contains(Settings::meetingAppActions))
        DebugConsole::shared().log(QStringLiteral("Meeting app actions could not be read; starting from the defaults"),
                                   DebugConsole::LogLevel::warning, QStringLiteral("Meetings"));
    m_actions.clear();
    for (const MeetingApp& app : knownApps())
        m_actions.insert(app.id, MeetingAppAction::notify);
    saveActions();
}

void MeetingAppMonitor::saveActions()
{
    QJsonObject table;
    for (auto it = m_actions.constBegin(); it != m_actions.constEnd(); ++it)
        table.insert(it.key(), rawValue(it.value()));
    m_settings.set(Settings::meetingAppActions, table);
}

QStringList MeetingAppMonitor::runningKnownApps() const
{
    const QSet<QString> names = m_runningNames();
    QStringList running;
    for (const MeetingApp& app : knownApps())
        for (const QString& n : app.linuxNames)
            if (names.contains(n)) {
                running << app.id;
                break;
            }
    return running;
}

void MeetingAppMonitor::startMonitoring()
{
    if (m_timer)
        return;
    m_lastLook.reset();
    poll();
    m_timer = m_clock.repeating(pollInterval, [this] { poll(); });
}

void MeetingAppMonitor::stopMonitoring()
{
    if (m_timer)
        m_clock.cancel(m_timer);
    m_timer = 0;
    m_lastLook.reset();
}

void MeetingAppMonitor::poll()
{
    const QStringList now = runningKnownApps();
    if (!m_lastLook) {
        m_lastLook = now;
        return;
    }
    const QStringList before = *m_lastLook;
    m_lastLook = now;
    bool changed = false;
    for (const QString& id : now) {
        if (before.contains(id))
            continue;
        if (!m_active.contains(id)) {
            m_active << id;
            changed = true;
        }
        const MeetingAppAction a = action(id);
        DebugConsole::shared().log(QStringLiteral("Meeting app launched: %1 (%2)").arg(id, rawValue(a)), DebugConsole::LogLevel::info,
                                   QStringLiteral("Meetings"));
        emit meetingAppLaunched(id, a);
    }
    for (const QString& id : before) {
        if (now.contains(id))
            continue;
        if (m_active.removeAll(id) > 0)
            changed = true;
        emit meetingAppTerminated(id);
    }
    if (changed)
        emit activeMeetingAppsChanged();
}
