#include "UI/Meetings/ActionItemRow.h"

#include "Base/Theme.h"
#include "UI/Meetings/MeetingWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace MeetingWidgets;

ActionItemRow::ActionItemRow(const MeetingSummary::ActionItem& item, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), m_item(item)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const bool done = item.isCompleted;
    m_toggle = new SymbolButton(done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                    [done] { return done ? green() : muted(); }, 18, this);
    m_toggle->setObjectName(QStringLiteral("actionToggle"));
    m_toggle->setAccessibleName(done ? QStringLiteral("Mark as incomplete") : QStringLiteral("Mark as complete"));
    m_toggle->setToolTip(m_toggle->accessibleName());
    connect(m_toggle, &QAbstractButton::clicked, this, [onToggle = std::move(onToggle)] {
        if (onToggle)
            onToggle();
    });
    row->addWidget(m_toggle, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    if (item.assignee) {
        m_assignee = label(*item.assignee, Theme::font(12, QFont::Medium), accent(), this);
        m_assignee->setObjectName(QStringLiteral("assignee"));
        column->addWidget(m_assignee);
    }
    QFont taskFont = Theme::font(14, QFont::Normal);
    taskFont.setStrikeOut(done);
    m_task = label(item.task, taskFont, done ? muted() : Theme::themeTextPrimary(), this, true);
    m_task->setObjectName(QStringLiteral("task"));
    m_task->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_task);
    row->addLayout(column, 1);
}

#include "moc_ActionItemRow.cpp"
