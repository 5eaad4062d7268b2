#pragma once
// The Assistant window: the proposals waiting for approval, the switch that lets connected AI
// tools read memory, and the recent activity with Undo. Every decision goes through the
// dispatcher; the window never writes the store or the log itself.

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class ActivityRow;
class AssistantDispatcher;
class PendingActionCard;
class QCheckBox;
class QLabel;
class QVBoxLayout;
class SettingsStore;

class AssistantApprovalsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxActivityRows = 50;

    explicit AssistantApprovalsView(QWidget* parent = nullptr);
    AssistantApprovalsView(AssistantDispatcher& dispatcher, SettingsStore& settings, QWidget* parent = nullptr);

    std::optional<QString> message() const { return m_message; }
    void setMessage(const std::optional<QString>& message);
    QList<PendingActionCard*> cards() const;
    QList<ActivityRow*> rows() const;
    QCheckBox* readsSwitch() const { return m_reads; }
    QLabel* messageBox() const { return m_messageBox; }
    QLabel* pendingEmptyLabel() const { return m_pendingEmpty; }
    QLabel* activityEmptyLabel() const { return m_activityEmpty; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshPending();
    void refreshActivity();
    QVBoxLayout* addSection(QVBoxLayout* stack, const QString& heading);

    AssistantDispatcher& m_dispatcher;
    SettingsStore& m_settings;
    std::optional<QString> m_message;
    QLabel* m_messageBox = nullptr;
    QVBoxLayout* m_pendingList = nullptr;
    QLabel* m_pendingEmpty = nullptr;
    QHash<QString, QPointer<PendingActionCard>> m_cards;
    QVBoxLayout* m_activityList = nullptr;
    QLabel* m_activityEmpty = nullptr;
    QList<QPointer<ActivityRow>> m_rows;
    QCheckBox* m_reads = nullptr;
};
