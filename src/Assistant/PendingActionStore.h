#pragma once
// Assistant proposals that wait for the user's approval. Proposals expire from the pending
// list seven days after they were made.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUuid>

class PendingActionStore : public QObject {
    Q_OBJECT
public:
    struct PendingAction {
        QUuid id;
        QString title;
        QDateTime createdAt;
        bool isPending = true;
    };
    static constexpr qint64 maxAgeSeconds = 604800;

    static PendingActionStore& shared();

    /// In stored order: the proposals still pending and made at most seven days before `now`.
    QList<PendingAction> pendingActions(const QDateTime& now) const;
    const QList<PendingAction>& actions() const { return m_actions; }
    void add(const PendingAction& action);

signals:
    void actionsChanged();

private:
    QList<PendingAction> m_actions;
};
