#pragma once
// Watches for the known meeting apps and keeps, per app, what should happen when it starts:
// record at once, offer to record, or nothing. The stored table keeps the apps' identifiers as
// the settings have always named them ("us.zoom.xos", ...); on Linux each one is recognised by
// the process, WM_CLASS and desktop-file names its Linux client uses. An app without a Linux
// client is still listed and keeps its action, but is never seen running.
//
// Running apps are found by looking at the process list every few seconds while monitoring is
// on. The first look after monitoring starts only takes the baseline: an app counts as launched
// or terminated when a later look differs from the one before, so switching monitoring off and
// on does not replay launches that happened meanwhile, and the running list stays as it was
// while monitoring is off.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class Clock;
class SettingsStore;

enum class MeetingAppAction { autoRecord, notify, ignore };
QString rawValue(MeetingAppAction action);
std::optional<MeetingAppAction> meetingAppActionFromRaw(const QString& raw);

struct MeetingApp {
    QString id;   ///< the stored identifier
    QString name;
    QString icon; ///< symbol name
    QStringList linuxNames; ///< lower-case process / WM_CLASS / desktop-file names; empty: no Linux client

    bool hasLinuxClient() const { return !linuxNames.isEmpty(); }
};

class MeetingAppMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{3000};

    struct Dependencies {
        SettingsStore* settings = nullptr;
        Clock* clock = nullptr;
        /// The lower-case names of the running processes; default: /proc.
        std::function<QSet<QString>()> runningNames;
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
    bool isMonitoring() const { return m_timer != 0; }

    /// The ids of the known apps seen running, in the order they were first seen.
    const QStringList& activeMeetingApps() const { return m_active; }
    const QHash<QString, MeetingAppAction>& appActions() const { return m_actions; }
    MeetingAppAction action(const QString& bundleId) const;
    void setAction(MeetingAppAction action, const QString& bundleId);

    /// One look at the running processes (what the timer does while monitoring).
    void poll();

signals:
    void monitoringEnabledChanged(bool enabled);
    void activeMeetingAppsChanged();
    void appActionsChanged();
    /// A known app started while monitoring, with its configured action.
    void meetingAppLaunched(const QString& bundleId, MeetingAppAction action);
    void meetingAppTerminated(const QString& bundleId);

private:
    QStringList runningKnownApps() const;
    void loadActions();
    void saveActions();
    void startMonitoring();
    void stopMonitoring();

    SettingsStore& m_settings;
    Clock& m_clock;
    std::function<QSet<QString>()> m_runningNames;
    bool m_monitoringEnabled = true;
    QStringList m_active;
    QHash<QString, MeetingAppAction> m_actions;
    quint64 m_timer = 0;
    std::optional<QStringList> m_lastLook;
};
