#include "UI/Onboarding/StarterKitDownloader.h"

#include "State/AppState.h"
#include "Platform/StdoutLog.h"

#include <QPointer>

StarterKitDownloader::StarterKitDownloader(AppState& state) : QObject(&state), m_state(state) {}

StarterKitDownloader* StarterKitDownloader::start(AppState& state, const QStringList& ids)
{
    auto* downloader = state.findChild<StarterKitDownloader*>(QString(), Qt::FindDirectChildrenOnly);
    if (!downloader)
        downloader = new StarterKitDownloader(state);
    downloader->m_queue += ids;
    if (!downloader->m_busy)
        downloader->next();
    return downloader;
}

void StarterKitDownloader::next()
{
    if (m_queue.isEmpty()) {
        m_busy = false;
        StdoutLog::line(QStringLiteral("Onboarding"), QStringLiteral("Background downloads finished"));
        emit finished();
        return;
    }
    m_busy = true;
    const QString id = m_queue.takeFirst();
    // The next download starts only when this one has ended, whatever its outcome.
    QPointer<StarterKitDownloader> self(this);
    m_state.modelDownloads().downloadModelWithDependencies(id, [self] {
        if (self)
            QMetaObject::invokeMethod(self, [self] { self->next(); }, Qt::QueuedConnection);
    });
}
