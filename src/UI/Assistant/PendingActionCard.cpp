#include "UI/Assistant/PendingActionCard.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Assistant/AssistantDispatcher.h"
#include "UI/Assistant/HoverButton.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

QString PendingActionCard::kindLabel(PendingActionKind kind)
{
    switch (kind) {
    case PendingActionKind::event: return QStringLiteral("Calendar event");
    case PendingActionKind::reminder: return QStringLiteral("Reminder");
    case PendingActionKind::message: return QStringLiteral("Message draft");
    case PendingActionKind::email: return QStringLiteral("Email draft");
    }
    return {};
}

QString PendingActionCard::confirmTitle(PendingActionKind kind)
{
    return kind == PendingActionKind::message || kind == PendingActionKind::email ? QStringLiteral("Open draft")
                                                                                   : QStringLiteral("Approve");
}

QString PendingActionCard::editorLabel(PendingActionKind kind)
{
    return kind == PendingActionKind::message || kind == PendingActionKind::email ? QStringLiteral("Draft text")
                                                                                   : QStringLiteral("Notes");
}

namespace {
QString symbolOf(PendingActionKind kind)
{
    switch (kind) {
    case PendingActionKind::event: return QStringLiteral("calendar");
    case PendingActionKind::reminder: return QStringLiteral("checklist");
    case PendingActionKind::message: return QStringLiteral("message");
    case PendingActionKind::email: return QStringLiteral("envelope");
    }
    return {};
}
}

PendingActionCard::PendingActionCard(const PendingAction& action, AssistantDispatcher& dispatcher, OnResult onResult,
                                     const QDateTime& shownAt, QWidget* parent)
    : QFrame(parent), m_action(action), m_dispatcher(dispatcher), m_onResult(std::move(onResult))
{
    setObjectName(QStringLiteral("PendingActionCard"));
    QColor fill = Theme::themeTextPrimary();
    fill.setAlphaF(0.05);
    setStyleSheet(QStringLiteral("#PendingActionCard { background: rgba(%1,%2,%3,%4); border-radius: 10px; }")
                      .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alphaF()));
    setAccessibleName(kindLabel(action.kind) + QStringLiteral(": ") + action.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    const QString secondary = QStringLiteral("color: %1;").arg(Theme::themeTextSecondary().name());

    auto* header = new QHBoxLayout;
    if (Icons::has(symbolOf(action.kind))) {
        auto* symbol = new QLabel(this);
        symbol->setPixmap(Icons::symbol(symbolOf(action.kind), Theme::themeTextPrimary()).pixmap(16, 16));
        header->addWidget(symbol);
    }
    auto* kind = new QLabel(kindLabel(action.kind), this);
    QFont kindFont = kind->font();
    kindFont.setWeight(QFont::DemiBold);
    kind->setFont(kindFont);
    header->addWidget(kind);
    header->addStretch();
    auto* from = new QLabel(QStringLiteral("from ") + action.surface, this);
    from->setStyleSheet(secondary);
    header->addWidget(from);
    layout->addLayout(header);

    m_title = new QLineEdit(action.title, this);
    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_title->setAccessibleName(kindLabel(action.kind) + QStringLiteral(" title"));
    layout->addWidget(m_title);

    const bool isEvent = action.kind == PendingActionKind::event;
    if (isEvent || action.due) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(isEvent ? QStringLiteral("Starts") : QStringLiteral("Due"), this));
        m_date = new QDateTimeEdit(action.start.value_or(action.due.value_or(shownAt)).toLocalTime(), this);
        m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        m_date->setCalendarPopup(true);
        m_date->setAccessibleName(isEvent ? QStringLiteral("Starts") : QStringLiteral("Due"));
        row->addWidget(m_date, 1);
        layout->addLayout(row);
    }

    m_body = new QPlainTextEdit(action.body.value_or(QString()), this);
    m_body->setAccessibleName(editorLabel(action.kind));
    m_body->setMinimumHeight(50);
    m_body->setMaximumHeight(110);
    layout->addWidget(m_body);
    if (isEvent) {
        m_body->setVisible(!m_body->toPlainText().isEmpty());
        connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
            if (m_body->toPlainText().isEmpty())
                m_body->hide();
        });
    }

    if (action.recipientName && !action.recipientName->isEmpty()) {
        m_recipient = new QLabel(QStringLiteral("Mentioned recipient: %1. You choose who it goes to in the compose window.")
                                     .arg(*action.recipientName), this);
        m_recipient->setWordWrap(true);
        m_recipient->setStyleSheet(secondary);
        layout->addWidget(m_recipient);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_dismiss = new HoverButton(QStringLiteral("Dismiss"), QStringLiteral("xmark"), false, false, [this] { decide(false); }, this);
    m_confirm = new HoverButton(confirmTitle(action.kind), QStringLiteral("checkmark"), true, false, [this] { decide(true); }, this);
    buttons->addWidget(m_dismiss);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
}

PendingActionEdits PendingActionCard::edits() const
{
    PendingActionEdits edits;
    edits.title = m_title->text();
    const bool isEvent = m_action.kind == PendingActionKind::event;
    if (m_date && isEvent)
        edits.start = m_date->dateTime().toUTC();
    if (m_date && !isEvent && m_action.due)
        edits.due = m_date->dateTime().toUTC();
    // The text goes only when the user changed it: an untouched message without a body then
    // opens with its title, as it would anywhere else.
    const QString body = m_body->toPlainText();
    if (body != m_action.body.value_or(QString()))
        edits.body = body;
    return edits;
}

void PendingActionCard::setWorking(bool working)
{
    m_isWorking = working;
    m_dismiss->setEnabled(!working);
    m_confirm->setEnabled(!working);
}

void PendingActionCard::decide(bool approve)
{
    setWorking(true);
    AssistantActionRequest request;
    request.actionID = approve ? AssistantActionID::approvePending : AssistantActionID::rejectPending;
    request.context = {AssistantSurface::ui, AssistantEngine::none, true, false};
    request.payload = AssistantPayload::Pending{m_action.id, approve ? std::optional(edits()) : std::nullopt};
    QPointer<PendingActionCard> self(this);
    OnResult report = m_onResult;
    m_dispatcher.dispatch(request, [self, report](const AssistantDispatchResult& result) {
        std::optional<QString> message;
        if (result.status.kind == AssistantDispatchStatus::Case::refused)
            message = QStringLiteral("Could not do that (%1).").arg(AssistantRefusals::words(*result.status.refusal));
        else if (result.status.kind == AssistantDispatchStatus::Case::failed)
            message = result.status.message;
        if (report)
            report(message);
        if (self)
            self->setWorking(false);
    });
}

#include "moc_PendingActionCard.cpp"
