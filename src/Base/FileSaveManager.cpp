#include "Base/FileSaveManager.h"

#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"

#include <QDir>
#include <QPointer>
#include <QFileInfo>

FileSaveManager::FileSaveManager(QString baseDirectory, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent)
    , m_base(baseDirectory.isEmpty() ? QDir(AppPaths::documentsFolder()).filePath(QStringLiteral("Quorvel")) : std::move(baseDirectory))
    , m_now(now ? std::move(now) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); }))
{
    for (const char* name : {"Subtitles", "Transcripts", "Audio", "Voiceovers"})
        AppPaths::ensureFolder(subfolder(QString::fromLatin1(name)));
}

FileSaveManager& FileSaveManager::shared()
{
    return SharedRegistry::get<FileSaveManager>();
}

QString FileSaveManager::subfolder(const QString& name) const
{
    return QDir(m_base).filePath(name);
}

QString FileSaveManager::defaultFileName(const std::optional<QString>& source, const QString& name, const QString& extension) const
{
    QString base = source ? QFileInfo(*source).completeBaseName() : QString();
    if (base.isEmpty())
        base = name;
    if (base.isEmpty())
        base = QStringLiteral("file");
    return base + QLatin1Char('_') + m_now().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QLatin1Char('.') + extension;
}

void FileSaveManager::setLastSavedURL(const std::optional<QString>& path)
{
    m_lastSaved = path;
    emit lastSavedURLChanged();
}

void FileSaveManager::setShowSaveSuccess(bool show)
{
    if (m_showSaveSuccess == show)
        return;
    m_showSaveSuccess = show;
    emit showSaveSuccessChanged();
}

void FileSaveManager::announceSaved(const QString& path)
{
    setLastSavedURL(path);
    setShowSaveSuccess(true);
    // Only the newest announcement takes the notice down again.
    const quint64 generation = ++m_noticeGeneration;
    QPointer<FileSaveManager> self(this);
    Clock::shared().singleShot(std::chrono::milliseconds(saveNoticeMs), [self, generation] {
        if (self && self->m_noticeGeneration == generation)
            self->setShowSaveSuccess(false);
    });
}
