#pragma once
// Notices when a known meeting app starts and then, as the user chose for that app, starts a
// meeting recording at once, posts a notification that offers one, or does nothing. Keeps the
// known apps seen running, the per-app action ("meetingAppActions") and the detection switch
// ("meetingMonitoringEnabled"). The stored table keeps the apps' identifiers as the settings have
// always named them ("us.zoom.xos", ...); on Linux each is recognised by the names its client runs
// under (Meetings/MeetingApps.h).
//
// Launches and terminations come from the watch over our user's processes, which looks again
// whenever a window or a session-bus client comes or goes (Platform/UserProcesses.h): an app is
// launched when the first of its names appears and terminated when the last one is gone.
// The watch runs while detection is on; starting it takes the running processes as they are, so
// switching detection off and on replays nothing, and apps that quit meanwhile stay listed.
//
// A recording the monitor starts is a meeting of the meeting processor (so "Stop & Process"
// ends it). The notification's "Start Recording" starts one too and asks the app to show the
// Meetings tab (`meetingsRequested`); "Dismiss" does nothing. Asking for notifications means
// checking once per run that a notification server answers.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

class DesktopNotifications;
class ProcessWatcher;
class SettingsStore;

enum class MeetingAppAction { autoRecord, notify, ignore };
QString rawValue(MeetingAppAction action);
std::optional<MeetingAppAction> meetingAppActionFromRaw(const QString& raw);

struct MeetingApp {
    QString id;   ///< the stored identifier
    QString name;
    QString icon; ///< symbol name
    QStringList linuxNames; ///< lower-case names of its Linux client; empty: no Linux client

    bool hasLinuxClient() const { return !linuxNames.isEmpty(); }
    bool operator==(const MeetingApp&) const = default;
};

class MeetingAppMonitor : public QObject {
    Q_OBJECT
public:
    static QString recordAction() { return QStringLiteral("RECORD_MEETING"); }
    static QString dismissAction() { return QStringLiteral("DISMISS"); }
    static QString manualStartBody() { return QStringLiteral("Tap to start recording manually"); }

    /// Starts a meeting recording; the failure's description when it could not start.
    using StartMeeting = std::function<std::expected<void, QString>()>;
    struct Dependencies {
        SettingsStore* settings = nullptr;            ///< default: the shared store
        ProcessWatcher* processes = nullptr;          ///< default: Workspace::processes()
        DesktopNotifications* notifications = nullptr; ///< default: the shared one
        StartMeeting startMeeting;                    ///< default: the meeting processor's
    };
    explicit MeetingAppMonitor(Dependencies collaborators, QObject* parent = nullptr);
    MeetingAppMonitor();
    ~MeetingAppMonitor() override;
    static MeetingAppMonitor& shared();

    static const QList<MeetingApp>& knownApps();
    static std::optional<MeetingApp> meetingApp(const QString& bundleId);

    bool monitoringEnabled() const { return m_monitoringEnabled; }
    /// Saves the switch, then starts or stops monitoring.
    void setMonitoringEnabled(bool enabled);
    bool isMonitoring() const { return m_isMonitoring; }

    /// The ids of the known apps seen running, in the order they were first seen.
    const QStringList& activeMeetingApps() const { return m_active; }
    const std::optional<MeetingApp>& lastDetectedApp() const { return m_lastDetected; }
    const QHash<QString, MeetingAppAction>& appActions() const { return m_actions; }
    MeetingAppAction action(const QString& bundleId) const;
    void setAction(MeetingAppAction action, const QString& bundleId);

    /// What a launch or a termination of a known app does (the process watch calls these).
    void handleAppLaunch(const QString& bundleId);
    void handleAppTermination(const QString& bundleId);

signals:
    void monitoringEnabledChanged(bool enabled);
    void activeMeetingAppsChanged();
    void appActionsChanged();
    /// A known app started while monitoring, with its configured action.
    void meetingAppLaunched(const QString& bundleId, MeetingAppAction action);
    void meetingAppTerminated(const QString& bundleId);
    /// The user chose "Start Recording" in a notification: the app shows its Meetings tab;
    /// `failure` says why the recording did not start (empty: it started).
    void meetingsRequested(const QString& failure);

private:
    struct Posted {
        QString requestId;
        QString bundleId;
        QString appName;
    };
    void loadActions();
    void saveActions();
    void applyMonitoringSwitch();
    void startMonitoring();
    void stopMonitoring();
    void checkRunningApps();
    void processLaunched(const QString& name);
    void processTerminated(const QString& name);
    void autoStartRecording(const MeetingApp& app);
    void notifyMeetingDetected(const QString& bundleId, const QString& name, const std::optional<QString>& body);
    void notifyRecordingStarted(const QString& name);
    void registerNotificationCategory();
    void actionInvoked(quint32 id, const QString& key);
    static QString requestStamp();

    SettingsStore& m_settings;
    ProcessWatcher& m_processes;
    DesktopNotifications& m_notifications;
    StartMeeting m_startMeeting;
    bool m_monitoringEnabled = true;
    bool m_isMonitoring = false;
    QStringList m_active;
    std::optional<MeetingApp> m_lastDetected;
    QHash<QString, MeetingAppAction> m_actions;
    /// The names of known apps' clients running at the last look while monitoring.
    QSet<QString> m_present;
    bool m_presentPending = false; ///< m_present waits for the watcher's baseline
    bool m_checkPending = false;   ///< the look at what runs waits for the watcher's first scan
    QList<QMetaObject::Connection> m_watch;
    bool m_hasRequestedNotificationPermission = false;
    QHash<quint32, Posted> m_posted;
};
