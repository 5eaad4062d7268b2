#include "Store/CloudKitImportTracker.h"

#include "Platform/SharedRegistry.h"

CloudKitImportEvents& CloudKitImportTracker::events() { return SharedRegistry::get<CloudKitImportEvents>(); }

void CloudKitImportTracker::record(bool finished, double nowSeconds)
{
    QMutexLocker lock(&m_lock);
    m_lastActivity = nowSeconds;
    if (finished)
        m_sawFinishedImport = true;
}

bool CloudKitImportTracker::sawFinishedImport() const
{
    QMutexLocker lock(&m_lock);
    return m_sawFinishedImport;
}

double CloudKitImportTracker::lastActivity() const
{
    QMutexLocker lock(&m_lock);
    return m_lastActivity;
}

#include "moc_CloudKitImportTracker.cpp"
