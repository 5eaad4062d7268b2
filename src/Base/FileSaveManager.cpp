#include "Base/FileSaveManager.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/LogText.h"
#include "Platform/PrivateFile.h"
#include "Platform/SharedRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>

namespace {
void log(const QString& message, DebugConsole::LogLevel level, DebugConsole* console = nullptr)
{
    (console ? *console : DebugConsole::shared()).log(message, level, QStringLiteral("FileSave"));
}

std::optional<QString> runDialog(const FileSaveManager::SaveRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.title, request.folder, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.selectFile(request.proposedName);
    dialog.setDefaultSuffix(QFileInfo(request.proposedName).suffix());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}
}

FileSaveManager::FileSaveManager(QString baseDirectory, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent)
    , m_base(baseDirectory.isEmpty() ? QDir(AppPaths::documentsFolder()).filePath(QStringLiteral("Quorvel")) : std::move(baseDirectory))
    , m_now(now ? std::move(now) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); }))
{
    for (const char* name : {"Subtitles", "Audio", "Voiceovers"})
        AppPaths::ensureFolder(subfolder(QString::fromLatin1(name)));
    // Every delivered dictation is saved here without asking: the user's eyes only.
    AppPaths::ensurePrivateFolder(subfolder(QStringLiteral("Transcripts")));
}

FileSaveManager& FileSaveManager::shared()
{
    return SharedRegistry::get<FileSaveManager>();
}

QString FileSaveManager::folderName(FileKind kind)
{
    switch (kind) {
    case FileKind::subtitle: return QStringLiteral("Subtitles");
    case FileKind::transcript: return QStringLiteral("Transcripts");
    case FileKind::audio: return QStringLiteral("Audio");
    case FileKind::voiceover: return QStringLiteral("Voiceovers");
    }
    return {};
}

QString FileSaveManager::proposedPath(FileKind kind, QString fileName) const
{
    const QString folder = directory(kind);
    AppPaths::ensureFolder(folder);
    return QDir(folder).filePath(fileName.replace(QLatin1Char('/'), QLatin1Char('-')));
}

QString FileSaveManager::filterFor(const QString& extension)
{
    const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    if (type.isDefault() || extension.isEmpty())
        return types.mimeTypeForName(QStringLiteral("text/plain")).filterString();
    // The type's own name with this extension's pattern first, so the dialog keeps it.
    return QStringLiteral("%1 (*.%2)").arg(type.comment(), extension);
}

void FileSaveManager::saveText(const QString& text, FileKind kind, const QString& proposedName, const QString& extension,
                               const std::function<void(std::optional<QString>)>& done)
{
    const QString folder = directory(kind);
    AppPaths::ensureFolder(folder);
    const SaveRequest request{QStringLiteral("Save File"), folder, proposedName + QLatin1Char('.') + extension, filterFor(extension)};
    const std::optional<QString> chosen = m_panel ? m_panel(request) : runDialog(request);
    if (!chosen || chosen->isEmpty()) {
        if (done)
            done(std::nullopt);
        return;
    }
    if (auto written = PrivateFile::write(*chosen, text.toUtf8()); !written) {
        log(QStringLiteral("Save failed: ") + written.error(), DebugConsole::LogLevel::error);
        if (done)
            done(std::nullopt);
        return;
    }
    setLastSavedURL(*chosen);
    log(QStringLiteral("Saved to: ") + LogText::path(*chosen), DebugConsole::LogLevel::success);
    if (done)
        done(*chosen);
}

std::optional<QString> FileSaveManager::autoSaveTranscript(const QString& text, const std::optional<QString>& source, const QString& folder,
                                                           DebugConsole* console)
{
    const QString target = folder.isEmpty() ? directory(FileKind::transcript) : folder;
    const QString fileName = defaultFileName(source, QString(), QStringLiteral("txt"));
    // Names have a resolution of one second: a second transcript in the same second gets a
    // numbered name instead of replacing the first.
    QString path = QDir(target).filePath(fileName);
    const QString stem = QFileInfo(fileName).completeBaseName();
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(target).filePath(QStringLiteral("%1_%2.txt").arg(stem).arg(n));
    // What was said stays the user's: a 0600 file in a 0700 folder.
    QString failure;
    if (!AppPaths::ensurePrivateFolder(target))
        failure = QStringLiteral("the Transcripts folder could not be made");
    else if (auto written = PrivateFile::write(path, text.toUtf8()); !written)
        failure = written.error();
    if (!failure.isEmpty()) {
        log(QStringLiteral("Auto-save failed: ") + failure, DebugConsole::LogLevel::error, console);
        return std::nullopt;
    }
    setLastSavedURL(path);
    log(QStringLiteral("Auto-saved to: ") + LogText::path(path), DebugConsole::LogLevel::success, console);
    return path;
}

void FileSaveManager::revealInFinder(const QString& path) { FileManagerReveal::reveal(path); }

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

#include "moc_FileSaveManager.cpp"
