#include "Meetings/MeetingAppMonitor.h"

#include "Base/DebugConsole.h"
#include "Meetings/MeetingApps.h"
#include "Meetings/MeetingProcessor.h"
#include "Meetings/SettingsTable.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "Platform/UserProcesses.h"
#include "Platform/Workspace.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QTimer>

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
void log(const QString& message)
{
    DebugConsole::shared().log(QStringLiteral("MeetingAppMonitor: ") + message, DebugConsole::LogLevel::info, QStringLiteral("Meetings"));
}

std::expected<void, QString> startWithTheProcessor()
{
    const auto started = MeetingProcessor::shared().startMeeting();
    if (!started)
        return std::unexpected(MeetingProcessor::description(started.error()));
    return {};
}

/// The known apps whose clients run under one of `names`, in the order of the known apps.
QStringList runningApps(const QSet<QString>& names)
{
    QSet<QString> lower;
    for (const QString& n : names)
        lower.insert(n.toLower());
    QStringList running;
    for (const MeetingApp& app : MeetingAppMonitor::knownApps())
        for (const QString& n : app.linuxNames)
            if (lower.contains(n)) {
                running << app.id;
                break;
            }
    return running;
}
}

MeetingAppMonitor::MeetingAppMonitor() : MeetingAppMonitor(Dependencies{}) {}

MeetingAppMonitor::MeetingAppMonitor(Dependencies c, QObject* parent)
    : QObject(parent), m_settings(c.settings ? *c.settings : SettingsStore::shared()),
      m_processes(c.processes ? *c.processes : Workspace::processes()),
      m_notifications(c.notifications ? *c.notifications : DesktopNotifications::shared()),
      m_startMeeting(c.startMeeting ? std::move(c.startMeeting) : StartMeeting(&startWithTheProcessor))
{
    loadActions();
    m_monitoringEnabled = m_settings.value(Settings::meetingMonitoringEnabled);
    // The process scans run on a worker thread: what runs at start is taken in when it is read.
    connect(&m_processes, &ProcessWatcher::scanned, this, [this] {
        if (m_presentPending && m_processes.hasBaseline()) {
            const QStringList running = runningApps(m_processes.runningNames());
            m_present = QSet<QString>(running.begin(), running.end());
            m_presentPending = false;
        }
        if (std::exchange(m_checkPending, false))
            checkRunningApps();
    });
    applyMonitoringSwitch();
    checkRunningApps();
    connect(&m_notifications, &DesktopNotifications::actionInvoked, this, &MeetingAppMonitor::actionInvoked);
    connect(&m_notifications, &DesktopNotifications::closed, this, [this](quint32 id) { m_posted.remove(id); });
}

MeetingAppMonitor::~MeetingAppMonitor()
{
    if (m_isMonitoring) {
        for (const auto& c : std::as_const(m_watch))
            disconnect(c);
        m_processes.stop();
    }
}

MeetingAppMonitor& MeetingAppMonitor::shared() { return SharedRegistry::get<MeetingAppMonitor>(); }

const QList<MeetingApp>& MeetingAppMonitor::knownApps()
{
    static const QList<MeetingApp> apps = [] {
        QList<MeetingApp> list{
            {QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), QStringLiteral("video.fill"), {}},
            {QStringLiteral("com.microsoft.teams"), QStringLiteral("Microsoft Teams"), QStringLiteral("person.3.fill"), {}},
            {QStringLiteral("com.microsoft.teams2"), QStringLiteral("Teams (New)"), QStringLiteral("person.3.fill"), {}},
            {QStringLiteral("com.cisco.webexmeetingsapp"), QStringLiteral("Webex"), QStringLiteral("video.circle.fill"), {}},
            {QStringLiteral("com.slack.Slack"), QStringLiteral("Slack Huddles"), QStringLiteral("bubble.left.and.bubble.right.fill"), {}},
            {QStringLiteral("com.discord.Discord"), QStringLiteral("Discord"), QStringLiteral("headphones"), {}},
            {QStringLiteral("com.apple.FaceTime"), QStringLiteral("FaceTime"), QStringLiteral("video.fill"), {}},
        };
        for (MeetingApp& app : list)
            app.linuxNames = MeetingApps::linuxNames(app.id);
        return list;
    }();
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
    applyMonitoringSwitch();
    emit monitoringEnabledChanged(enabled);
}

void MeetingAppMonitor::applyMonitoringSwitch()
{
    m_settings.set(Settings::meetingMonitoringEnabled, m_monitoringEnabled);
    if (m_monitoringEnabled)
        startMonitoring();
    else
        stopMonitoring();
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
    if (!readable) {
        if (m_settings.contains(Settings::meetingAppActions))
            DebugConsole::shared().log(QStringLiteral("Meeting app actions could not be read; starting from the defaults"),
                                       DebugConsole::LogLevel::warning, QStringLiteral("Meetings"));
        m_actions.clear();
        for (const MeetingApp& app : knownApps())
            m_actions.insert(app.id, MeetingAppAction::notify);
    }
    // Written back once at start-up, as on every change.
    saveActions();
}

void MeetingAppMonitor::saveActions()
{
    QJsonObject table;
    for (auto it = m_actions.constBegin(); it != m_actions.constEnd(); ++it)
        table.insert(it.key(), rawValue(it.value()));
    m_settings.set(Settings::meetingAppActions, table);
}

void MeetingAppMonitor::startMonitoring()
{
    if (m_isMonitoring)
        return;
    m_isMonitoring = true;
    log(QStringLiteral("Starting app monitoring"));
    m_processes.start();
    // What runs now is the baseline: only later changes are launches and terminations.
    m_presentPending = !m_processes.hasBaseline();
    if (!m_presentPending) {
        const QStringList running = runningApps(m_processes.runningNames());
        m_present = QSet<QString>(running.begin(), running.end());
    }
    m_watch = {connect(&m_processes, &ProcessWatcher::processLaunched, this, &MeetingAppMonitor::processLaunched),
               connect(&m_processes, &ProcessWatcher::processTerminated, this, &MeetingAppMonitor::processTerminated)};
}

void MeetingAppMonitor::stopMonitoring()
{
    m_isMonitoring = false;
    log(QStringLiteral("Stopping app monitoring"));
    if (m_watch.isEmpty())
        return;
    for (const auto& c : std::as_const(m_watch))
        disconnect(c);
    m_watch.clear();
    m_processes.stop();
}

void MeetingAppMonitor::checkRunningApps()
{
    const QSet<QString> names = m_processes.runningNames();
    if (!m_processes.hasScanned()) {
        m_checkPending = true;
        return;
    }
    bool changed = false;
    for (const QString& id : runningApps(names)) {
        if (!m_active.contains(id)) {
            m_active << id;
            changed = true;
        }
        log(QStringLiteral("Found running meeting app: ") + id);
    }
    if (changed)
        emit activeMeetingAppsChanged();
}

void MeetingAppMonitor::processLaunched(const QString& name)
{
    const MeetingApps::Entry* entry = MeetingApps::entryFor(name);
    if (!entry || m_present.contains(entry->bundleId) || !meetingApp(entry->bundleId))
        return;
    m_present.insert(entry->bundleId);
    handleAppLaunch(entry->bundleId);
}

void MeetingAppMonitor::processTerminated(const QString& name)
{
    const MeetingApps::Entry* entry = MeetingApps::entryFor(name);
    if (!entry || !m_present.contains(entry->bundleId))
        return;
    // Gone only when none of its names runs any more.
    if (runningApps(m_processes.runningNames()).contains(entry->bundleId))
        return;
    m_present.remove(entry->bundleId);
    handleAppTermination(entry->bundleId);
}

void MeetingAppMonitor::handleAppLaunch(const QString& bundleId)
{
    const auto app = meetingApp(bundleId);
    if (!app)
        return;
    log(QStringLiteral("Meeting app launched: ") + app->name);
    if (!m_active.contains(bundleId)) {
        m_active << bundleId;
        emit activeMeetingAppsChanged();
    }
    m_lastDetected = app;
    const MeetingAppAction a = action(bundleId);
    emit meetingAppLaunched(bundleId, a);
    switch (a) {
    case MeetingAppAction::autoRecord: autoStartRecording(*app); break;
    case MeetingAppAction::notify: notifyMeetingDetected(bundleId, app->name, std::nullopt); break;
    case MeetingAppAction::ignore: break;
    }
}

void MeetingAppMonitor::handleAppTermination(const QString& bundleId)
{
    if (!m_active.contains(bundleId))
        return;
    m_active.removeAll(bundleId);
    log(QStringLiteral("Meeting app terminated: ") + bundleId);
    emit activeMeetingAppsChanged();
    emit meetingAppTerminated(bundleId);
}

void MeetingAppMonitor::autoStartRecording(const MeetingApp& app)
{
    log(QStringLiteral("Auto-starting recording for ") + app.name);
    // The launch handler returns first; the recording starts right after it.
    QPointer<MeetingAppMonitor> self(this);
    QTimer::singleShot(0, this, [self, app] {
        if (!self)
            return;
        const auto started = self->m_startMeeting();
        if (started) {
            log(QStringLiteral("Recording started for ") + app.name);
            self->notifyRecordingStarted(app.name);
            return;
        }
        log(QStringLiteral("Failed to start recording: ") + started.error());
        self->notifyMeetingDetected(app.id, app.name, manualStartBody());
    });
}

QString MeetingAppMonitor::requestStamp()
{
    const double seconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

void MeetingAppMonitor::notifyMeetingDetected(const QString& bundleId, const QString& name, const std::optional<QString>& body)
{
    registerNotificationCategory();
    DesktopNotifications::Notification n;
    n.title = name + QStringLiteral(" Detected");
    n.body = body.value_or(QStringLiteral("Would you like to record this meeting?"));
    n.actions = {{recordAction(), QStringLiteral("Start Recording")}, {dismissAction(), QStringLiteral("Dismiss")}};
    const Posted request{QStringLiteral("meeting-") + bundleId + QLatin1Char('-') + requestStamp(), bundleId, name};
    QPointer<MeetingAppMonitor> self(this);
    m_notifications.post(n, [self, request](std::expected<quint32, QString> posted) {
        if (!posted) {
            log(QStringLiteral("Failed to show notification: ") + posted.error());
            return;
        }
        if (self)
            self->m_posted.insert(*posted, request);
    });
}

void MeetingAppMonitor::notifyRecordingStarted(const QString& name)
{
    DesktopNotifications::Notification n;
    n.title = QStringLiteral("Recording Started");
    n.body = QStringLiteral("Recording ") + name + QStringLiteral(" meeting");
    n.sound = false;
    m_notifications.post(n);
}

void MeetingAppMonitor::registerNotificationCategory()
{
    if (m_hasRequestedNotificationPermission)
        return;
    m_hasRequestedNotificationPermission = true;
    // Linux asks nobody for permission: notifications can be shown when a server answers.
    m_notifications.checkServer([](std::expected<QString, QString> server) {
        if (!server)
            log(QStringLiteral("Notification permission error: ") + server.error());
    });
}

void MeetingAppMonitor::actionInvoked(quint32 id, const QString& key)
{
    const auto it = m_posted.constFind(id);
    if (it == m_posted.constEnd())
        return;
    const Posted request = *it;
    m_posted.erase(it);
    if (key != recordAction())
        return;
    log(QStringLiteral("Start Recording chosen for ") + request.appName);
    const auto started = m_startMeeting();
    if (!started)
        log(QStringLiteral("Failed to start recording: ") + started.error());
    emit meetingsRequested(started ? QString() : started.error());
}

#include "moc_MeetingAppMonitor.cpp"
