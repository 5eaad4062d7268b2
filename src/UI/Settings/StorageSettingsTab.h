#pragma once
// The Storage tab: whether notes are synced, the live state of the sync (last received and sent,
// errors, a check of the sync file), and the recording options with the recordings folder.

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

    enum class StatusColour { secondary, green, red };
    static QString syncStatusText(bool syncEnabled, bool initSucceeded, const std::optional<QString>& initError);
    static StatusColour syncStatusColor(bool syncEnabled, bool initSucceeded);
    /// "Never", or the time relative to `now` with full unit names ("3 minutes ago").
    static QString relativeTime(const std::optional<QDateTime>& date, const QDateTime& now);
    QPushButton* checkButton() const { return m_check; }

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
};
