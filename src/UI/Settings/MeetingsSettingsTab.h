#pragma once
// The Meetings tab (no sidebar row): whether connected agents may start and stop meeting
// recordings, the detection of meeting apps, what happens when each known meeting app starts,
// and the known meeting apps running now. Detection and the action table are the shared
// MeetingAppMonitor's; the tab shows and edits them.

#include "Meetings/MeetingAppMonitor.h"
#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QHash>

class QComboBox;

/// One known meeting app with its launch-action picker.
class MeetingAppRow : public QWidget {
    Q_OBJECT
public:
    MeetingAppRow(const MeetingApp& app, MeetingAppMonitor& monitor, QWidget* parent = nullptr);
    const MeetingApp& app() const { return m_app; }
    /// None for an app without a Linux client.
    QComboBox* picker() const { return m_picker; }
    static QString pickerText(MeetingAppAction action);

private:
    void refresh();

    MeetingApp m_app;
    MeetingAppMonitor& m_monitor;
    QComboBox* m_picker = nullptr;
};

class MeetingsSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit MeetingsSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
    MeetingsSettingsTab(const SettingsContext& context, MeetingAppMonitor& monitor, QWidget* parent = nullptr);

    MeetingAppRow* appRow(const QString& bundleId) const { return m_rows.value(bundleId); }
    /// The "Currently Running" title and card, shown only while a known app runs.
    QWidget* runningTitle() const { return m_runningTitle; }
    QWidget* runningCard() const { return m_runningCard; }
    /// The names listed as running, in order.
    QStringList runningNames() const;

private:
    void refreshRunning();

    MeetingAppMonitor& m_monitor;
    QHash<QString, MeetingAppRow*> m_rows;
    QWidget* m_runningTitle = nullptr;
    QWidget* m_runningCard = nullptr;
    QVBoxLayout* m_runningRows = nullptr;
};
