#include "Store/PersistenceReadiness.h"

#include "Platform/SharedRegistry.h"

PersistenceReadiness::PersistenceReadiness(QObject* parent) : QObject(parent) {}

PersistenceReadiness& PersistenceReadiness::shared() { return SharedRegistry::get<PersistenceReadiness>(); }

void PersistenceReadiness::waitUntilReady(Continuation continuation)
{
    if (m_isReady) {
        if (continuation)
            continuation();
        return;
    }
    m_waiters.push_back(std::move(continuation));
}

void PersistenceReadiness::markReady()
{
    if (m_isReady)
        return;
    m_isReady = true;
    std::vector<Continuation> taken;
    std::swap(taken, m_waiters);
    emit isReadyChanged();
    for (auto& continuation : taken)
        if (continuation)
            continuation();
}

#include "moc_PersistenceReadiness.cpp"
