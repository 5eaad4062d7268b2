#pragma once
// One proposal waiting in the Assistant window: its kind, an editable title, date and text,
// the recipient it names, and Dismiss / Approve (or Open draft). Edits stay while the card is
// listed; the decision goes through the dispatcher, whose answer is reported through onResult.

#include <QDateTime>
#include <QFrame>
#include <functional>
#include <optional>

#include "Assistant/PendingActionStore.h"

class AssistantDispatcher;
class HoverButton;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class PendingActionCard : public QFrame {
    Q_OBJECT
public:
    using OnResult = std::function<void(std::optional<QString>)>;

    PendingActionCard(const PendingAction& action, AssistantDispatcher& dispatcher, OnResult onResult,
                      const QDateTime& shownAt, QWidget* parent = nullptr);

    static QString kindLabel(PendingActionKind kind);
    static QString confirmTitle(PendingActionKind kind);
    static QString editorLabel(PendingActionKind kind);

    const PendingAction& action() const { return m_action; }
    bool isWorking() const { return m_isWorking; }
    QLineEdit* titleField() const { return m_title; }
    QDateTimeEdit* datePicker() const { return m_date; }
    QPlainTextEdit* editor() const { return m_body; }
    QLabel* recipientLine() const { return m_recipient; }
    HoverButton* dismissButton() const { return m_dismiss; }
    HoverButton* confirmButton() const { return m_confirm; }
    /// The edits an approval sends now.
    PendingActionEdits edits() const;

private:
    void decide(bool approve);
    void setWorking(bool working);

    PendingAction m_action;
    AssistantDispatcher& m_dispatcher;
    OnResult m_onResult;
    QLineEdit* m_title = nullptr;
    QDateTimeEdit* m_date = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QLabel* m_recipient = nullptr;
    HoverButton* m_dismiss = nullptr;
    HoverButton* m_confirm = nullptr;
    bool m_isWorking = false;
};
