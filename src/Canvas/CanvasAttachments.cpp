#include "Canvas/CanvasAttachments.h"

#include "Canvas/CanvasViewModel.h"
#include "Platform/AppPaths.h"
#include "Platform/CloudDocuments.h"
#include "Platform/PrivateFile.h"
#include "Platform/StdoutLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <unistd.h>

namespace {
void log(const QString& message) { StdoutLog::line(QStringLiteral("CanvasDocuments"), message); }

/// Copies a file whole, through a temporary file of mode 0600 beside the target that takes the
/// target's name only when complete. The error text has "%1" for the file's name.
std::expected<void, QString> copyWhole(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("The file \u201C%1\u201D could not be read: ") + in.errorString());
    QTemporaryFile out(to + QStringLiteral(".XXXXXX") + QLatin1String(PrivateFile::partialSuffix));
    if (!out.open())
        return std::unexpected(QStringLiteral("The copy of \u201C%1\u201D could not be saved: ") + out.errorString());
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (out.write(chunk) != chunk.size())
            return std::unexpected(QStringLiteral("The copy of \u201C%1\u201D could not be saved: ") + out.errorString());
    if (in.error() != QFileDevice::NoError)
        return std::unexpected(QStringLiteral("The file \u201C%1\u201D could not be read: ") + in.errorString());
    if (!out.flush() || ::fsync(out.handle()) != 0 || !out.rename(to))
        return std::unexpected(QStringLiteral("The copy of \u201C%1\u201D could not be saved: ") + out.errorString());
    out.setAutoRemove(false);
    return {};
}
}

namespace CanvasAttachments {

std::optional<QString> canvasAttachmentsDirectory()
{
    const std::optional<QString> container = CloudDocuments::containerFolder(CloudDocuments::appContainerIdentifier());
    if (!container) {
        log(QStringLiteral("iCloud container unavailable \u2014 attachment will not sync"));
        return std::nullopt;
    }
    const auto folder = AppPaths::ensureFolder(*container + QStringLiteral("/Documents/canvas-attachments"));
    if (!folder) {
        log(QStringLiteral("Failed to create attachments directory: %1").arg(folder.error()));
        return std::nullopt;
    }
    return *folder;
}

std::expected<CanvasAttachment, QString> importCanvasAttachment(const QString& sourcePath, const QDateTime& now)
{
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        return std::unexpected(QStringLiteral("The file \u201C%1\u201D could not be read.").arg(source.fileName()));
    // The extension after the last dot, as it is ("PDF" stays "PDF"); none gives a name ending in ".".
    const QString extension = source.suffix();
    const QString copyName = CanvasReadingOrder::newNodeID() + QLatin1Char('.') + extension;
    CanvasAttachment record;
    record.id = CanvasReadingOrder::newNodeID();
    record.originalFilename = source.fileName();
    record.fileExtension = extension.toLower();
    record.fileSizeBytes = source.size();
    record.importedAt = now;
    const std::optional<QString> folder = canvasAttachmentsDirectory();
    if (!folder)
        return record;
    if (auto copied = copyWhole(sourcePath, *folder + QLatin1Char('/') + copyName); !copied)
        return std::unexpected(copied.error().arg(source.fileName()));
    record.ubiquityRelativePath = QStringLiteral("canvas-attachments/") + copyName;
    log(QStringLiteral("Saved canvas attachment: %1").arg(copyName));
    return record;
}

}
