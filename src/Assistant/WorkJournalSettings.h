#pragma once
// Whether the work journal samples what the user works on, whether it is paused, and which
// apps it never records: the user's list and a fixed set of password and keyring managers.

#include <QObject>
#include <QSet>
#include <QStringList>

class SettingsStore;

class WorkJournalSettings : public QObject {
    Q_OBJECT
public:
    /// Apps never recorded, whatever the user chooses: password managers, keyring managers and
    /// messaging, by their macOS bundle ids and their Linux desktop-file and WM_CLASS ids.
    static const QSet<QString>& alwaysExcludedBundleIDs();

    explicit WorkJournalSettings(SettingsStore& settings, QObject* parent = nullptr);
    static WorkJournalSettings& shared();

    bool isEnabled() const;
    void setIsEnabled(bool enabled);
    bool isPaused() const;
    void setIsPaused(bool paused);
    /// The user's excluded apps, in the order they were added.
    QStringList userExcludedBundleIDs() const;
    void setUserExcludedBundleIDs(const QStringList& ids);
    /// Adds `id` at the end unless it is empty or already excluded (by the user or always).
    void exclude(const QString& id);
    /// Removes every entry equal to `id` and writes the list, also when nothing was removed.
    void stopExcluding(const QString& id);
    bool isExcluded(const QString& id) const;

signals:
    void isEnabledChanged(bool enabled);
    void isPausedChanged(bool paused);
    void userExcludedBundleIDsChanged(const QStringList& ids);

private:
    SettingsStore& m_settings;
};
