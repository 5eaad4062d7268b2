#pragma once
// Software-update state and the running version. There is no update framework on this
// system: the update command only says so in the log, and the state never changes after
// start-up. Version and build come from the build itself.

#include <QDateTime>
#include <QObject>
#include <optional>

class SettingsStore;
class DebugConsole;
class Clock;

class UpdateManager : public QObject {
    Q_OBJECT
public:

    UpdateManager(SettingsStore& settings, DebugConsole& debug, Clock& clock, QObject* parent = nullptr);
    static UpdateManager& shared();

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool isCheckingForUpdates() const { return m_isCheckingForUpdates; }
    std::optional<QDateTime> lastUpdateCheck() const { return m_lastUpdateCheck; }

    /// Logs that no check is possible; changes nothing else.
    void checkForUpdates();
    /// Always false; writing it has no effect.
    bool automaticallyChecksForUpdates() const { return false; }
    void setAutomaticallyChecksForUpdates(bool) {}

    /// "Never", or the stored date relative to now ("3 hours ago").
    QString lastCheckDescription() const;
    static QString currentVersion();
    static QString buildNumber();

    /// "5 minutes ago", "in 2 days", "now": full unit names.
    static QString relativeDescription(const QDateTime& date, const QDateTime& now);

signals:
    void stateChanged();

private:
    DebugConsole& m_debug;
    Clock& m_clock;
    bool m_canCheckForUpdates = false;
    std::optional<QDateTime> m_lastUpdateCheck;
    bool m_isCheckingForUpdates = false;
};
