#include "Canvas/ExcalidrawDocumentSyncController.h"

#include "Platform/Clock.h"

namespace {
QDateTime distantPast() { return QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 4, Qt::UTC); }
}

ExcalidrawDocumentSyncController::ExcalidrawDocumentSyncController(Clock* clock) : m_clock(clock), m_suppressUntil(distantPast()) {}

QDateTime ExcalidrawDocumentSyncController::now() const { return (m_clock ? *m_clock : Clock::shared()).now(); }

void ExcalidrawDocumentSyncController::markLoaded(const QString& noteID, double seconds)
{
    m_loadedNoteID = noteID;
    m_suppressUntil = now().addMSecs(qint64(seconds * 1000.0 + 0.5));
}

bool ExcalidrawDocumentSyncController::acceptReport(const QString& noteID)
{
    if (!m_loadedNoteID || *m_loadedNoteID != noteID)
        return false;
    if (now() < m_suppressUntil)
        return false;
    m_suppressUntil = distantPast();
    return true;
}
