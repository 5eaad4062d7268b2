#include "UI/Assistant/AssistantApprovalsView.h"
#include "Assistant/SettingsTable.h"

#include "Base/Theme.h"
#include "Assistant/AssistantDispatcher.h"
#include "Assistant/MCPActionRelay.h"
#include "Platform/SettingsStore.h"
#include "UI/Assistant/ActivityRow.h"
#include "UI/Assistant/PendingActionCard.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

AssistantApprovalsView::AssistantApprovalsView(QWidget* parent)
    : AssistantApprovalsView(AssistantDispatcher::shared(), SettingsStore::shared(), parent)
{
}

AssistantApprovalsView::AssistantApprovalsView(AssistantDispatcher& dispatcher, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_dispatcher(dispatcher), m_settings(settings)
{
    setObjectName(QStringLiteral("AssistantApprovalsView"));
    setWindowTitle(QStringLiteral("Assistant"));
    setMinimumSize(460, 420);
    resize(520, 620);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("AssistantApprovalsContent"));
    scroll->setWidget(content);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(20);
    const QString secondary = QStringLiteral("color: %1;").arg(Theme::themeTextSecondary().name());

    auto* intro = new QLabel(QStringLiteral("Nothing here happens until you approve it. Messages and emails open as drafts; you press Send."), content);
    intro->setWordWrap(true);
    intro->setStyleSheet(secondary);
    stack->addWidget(intro);

    m_messageBox = new QLabel(content);
    m_messageBox->setObjectName(QStringLiteral("AssistantMessageBox"));
    m_messageBox->setWordWrap(true);
    m_messageBox->setContentsMargins(10, 10, 10, 10);
    m_messageBox->setStyleSheet(QStringLiteral("#AssistantMessageBox { background: rgba(255,149,0,0.12); border-radius: 8px; }"));
    m_messageBox->hide();
    stack->addWidget(m_messageBox);

    m_pendingList = addSection(stack, QStringLiteral("Waiting for approval"));
    m_pendingEmpty = new QLabel(QStringLiteral("No proposals right now."), content);
    m_pendingEmpty->setStyleSheet(secondary);
    m_pendingList->addWidget(m_pendingEmpty);

    QVBoxLayout* mcp = addSection(stack, QStringLiteral("Connected AI tools (MCP)"));
    m_reads = new QCheckBox(QStringLiteral("Allow AI tools to read my memory and notes"), content);
    m_reads->setChecked(m_settings.value(Settings::assistantMCPReadsEnabled));
    connect(m_reads, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.set(Settings::assistantMCPReadsEnabled, on);
        m_settings.save();
    });
    mcp->addWidget(m_reads);
    auto* explanation = new QLabel(QStringLiteral("Lets AI tools connected through the Quorvel MCP server look up what Quorvel remembers and "
                                                  "search your notes. Whatever they read is sent to that tool's AI model provider. Off by "
                                                  "default. Proposals from these tools still wait for your approval either way."), content);
    explanation->setWordWrap(true);
    explanation->setStyleSheet(secondary);
    mcp->addWidget(explanation);

    m_activityList = addSection(stack, QStringLiteral("Recent activity"));
    m_activityEmpty = new QLabel(QStringLiteral("No assistant activity yet."), content);
    m_activityEmpty->setStyleSheet(secondary);
    m_activityList->addWidget(m_activityEmpty);
    stack->addStretch();

    connect(&m_dispatcher.pendingStore(), &PendingActionStore::actionsChanged, this, &AssistantApprovalsView::refreshPending);
    connect(&m_dispatcher.log(), &AssistantActivityLog::entriesChanged, this, &AssistantApprovalsView::refreshActivity);
    refreshPending();
    refreshActivity();
}

QVBoxLayout* AssistantApprovalsView::addSection(QVBoxLayout* stack, const QString& heading)
{
    auto* section = new QVBoxLayout;
    section->setSpacing(8);
    auto* title = new QLabel(heading);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    f.setPointSizeF(f.pointSizeF() * 1.1);
    title->setFont(f);
    title->setAccessibleName(heading);
    section->addWidget(title);
    stack->addLayout(section);
    auto* list = new QVBoxLayout;
    list->setSpacing(8);
    section->addLayout(list);
    return list;
}

void AssistantApprovalsView::setMessage(const std::optional<QString>& message)
{
    m_message = message;
    m_messageBox->setText(message.value_or(QString()));
    m_messageBox->setVisible(message.has_value());
}

void AssistantApprovalsView::showEvent(QShowEvent* event)
{
    m_dispatcher.expireStalePending();
    refreshPending();
    QWidget::showEvent(event);
}

QList<PendingActionCard*> AssistantApprovalsView::cards() const
{
    QList<PendingActionCard*> out;
    for (int i = 0; i < m_pendingList->count(); ++i)
        if (auto* card = qobject_cast<PendingActionCard*>(m_pendingList->itemAt(i)->widget()))
            out << card;
    return out;
}

QList<ActivityRow*> AssistantApprovalsView::rows() const
{
    QList<ActivityRow*> out;
    for (const auto& row : m_rows)
        if (row)
            out << row;
    return out;
}

void AssistantApprovalsView::refreshPending()
{
    const QList<PendingAction> pending = m_dispatcher.pendingStore().pendingActions(QDateTime::currentDateTimeUtc());
    QSet<QString> listed;
    for (const PendingAction& a : pending)
        listed.insert(a.id);
    // Cards of proposals that left the list go; the others keep their edits.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!listed.contains(it.key()) || !it.value()) {
            if (it.value()) {
                m_pendingList->removeWidget(it.value());
                it.value()->hide();
                it.value()->deleteLater();
            }
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    const QDateTime shownAt = QDateTime::currentDateTimeUtc();
    int index = 1; // after the empty label
    for (const PendingAction& a : pending) {
        QPointer<PendingActionCard>& card = m_cards[a.id];
        if (!card)
            card = new PendingActionCard(a, m_dispatcher, [this](std::optional<QString> m) { setMessage(m); }, shownAt,
                                         m_pendingEmpty->parentWidget());
        m_pendingList->removeWidget(card);
        m_pendingList->insertWidget(index++, card);
        card->show();
    }
    m_pendingEmpty->setVisible(pending.isEmpty());
}

void AssistantApprovalsView::refreshActivity()
{
    for (const auto& row : m_rows) {
        if (!row)
            continue;
        m_activityList->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const QList<AssistantLogEntry>& entries = m_dispatcher.log().entries();
    for (qsizetype i = 0; i < entries.size() && i < maxActivityRows; ++i) {
        auto* row = new ActivityRow(entries[i], m_dispatcher, [this](std::optional<QString> m) {
            if (m)
                setMessage(m);
        }, m_activityEmpty->parentWidget());
        m_activityList->addWidget(row);
        m_rows << row;
    }
    m_activityEmpty->setVisible(entries.isEmpty());
}

#include "moc_AssistantApprovalsView.cpp"
