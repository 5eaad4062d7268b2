#include "UI/Onboarding/StarterKitDownloader.h"

#include "Models/ModelDownloadCoordinator.h"
#include "Platform/StdoutLog.h"

#include <QPointer>

StarterKitDownloader::StarterKitDownloader(ModelDownloadCoordinator& downloads) : QObject(&downloads), m_downloads(downloads) {}

StarterKitDownloader* StarterKitDownloader::start(ModelDownloadCoordinator& downloads, const QStringList& ids)
{
    auto* downloader = downloads.findChild<StarterKitDownloader*>(QString(), Qt::FindDirectChildrenOnly);
    if (!downloader)
        downloader = new StarterKitDownloader(downloads);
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
    m_downloads.downloadModelWithDependencies(id, [self] {
        if (self)
            QMetaObject::invokeMethod(self, [self] { self->next(); }, Qt::QueuedConnection);
    });
}

#include "moc_StarterKitDownloader.cpp"
