#include "Assistant/PendingActionStore.h"

#include "Platform/SharedRegistry.h"

PendingActionStore& PendingActionStore::shared() { return SharedRegistry::get<PendingActionStore>(); }

QList<PendingActionStore::PendingAction> PendingActionStore::pendingActions(const QDateTime& now) const
{
    QList<PendingAction> out;
    for (const auto& a : m_actions)
        if (a.isPending && a.createdAt.secsTo(now) <= maxAgeSeconds)
            out.append(a);
    return out;
}

void PendingActionStore::add(const PendingAction& action)
{
    m_actions.append(action);
    emit actionsChanged();
}
