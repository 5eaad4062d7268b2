#pragma once
// The Storage tab: the sync this system has (the dictionary, snippets and profile, through one
// shared file the user chooses), its live state (last received and sent, errors, a check of the
// sync file), and the recording options with the recordings folder. Notes and transcriptions
// stay on this computer: there is no cloud account to mirror them to, and the tab says so rather
// than offering it.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QDateTime>
#include <optional>

class CloudSyncMonitor;
class QPushButton;

class StorageSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit StorageSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);

    enum class StatusColour { secondary, green, orange, red };
    /// `syncEnabled`: what the settings ask for; `running`: this run syncs through the file the
    /// settings name (false until a restart after a change); `error`: the last sync's failure.
    static QString syncStatusText(bool syncEnabled, bool running, const std::optional<QString>& error);
    static StatusColour syncStatusColor(bool syncEnabled, bool running, bool failed);
    /// "Never", or the time relative to `now` with full unit names ("3 minutes ago").
    static QString relativeTime(const std::optional<QDateTime>& date, const QDateTime& now);
    QPushButton* checkButton() const { return m_check; }
    QPushButton* chooseFileButton() const { return m_choose; }

private:
    void refresh();

    SettingsContext m_context;
    CloudSyncMonitor& m_monitor;
    QLabel* m_dot = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_received = nullptr;
    QLabel* m_sent = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_probe = nullptr;
    QLabel* m_restart = nullptr;
    QLabel* m_file = nullptr;
    QPushButton* m_choose = nullptr;
};
