#pragma once
// One action item of a summary: a round toggle ("Mark as complete" / "Mark as incomplete"), the
// assignee in the accent colour when there is one, and the task (struck through and muted once
// done). The row changes nothing itself: its toggle calls the owner, which stores the change.

#include "Meetings/MeetingRecording.h"

#include <QWidget>
#include <functional>

class SymbolButton;
class QLabel;

class ActionItemRow : public QWidget {
    Q_OBJECT
public:
    ActionItemRow(const MeetingSummary::ActionItem& item, std::function<void()> onToggle, QWidget* parent = nullptr);
    const MeetingSummary::ActionItem& item() const { return m_item; }
    SymbolButton* toggle() const { return m_toggle; }
    QLabel* taskLabel() const { return m_task; }
    QLabel* assigneeLabel() const { return m_assignee; }

private:
    MeetingSummary::ActionItem m_item;
    SymbolButton* m_toggle;
    QLabel* m_assignee = nullptr;
    QLabel* m_task;
};
