#include "Documents/Model/DocumentStorage.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/PrettyJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace {
const QString kCategory = QStringLiteral("DocumentManager");
}

DocumentStorage::DocumentStorage(QString dataFolder) : m_dataFolder(dataFolder.isEmpty() ? AppPaths::dataFolder() : std::move(dataFolder)) {}

QString DocumentStorage::folder(const QString& name) const
{
    const QString path = m_dataFolder + QLatin1Char('/') + name;
    if (!QFileInfo::exists(path))
        (void)AppPaths::ensurePrivateFolder(path);
    return path;
}

QString DocumentStorage::documentsDirectory() const { return folder(QStringLiteral("Documents")); }
QString DocumentStorage::settingsDirectory() const { return folder(QStringLiteral("Settings")); }
QString DocumentStorage::documentPath(const QUuid& id) const { return documentsDirectory() + QLatin1Char('/') + DocumentCodec::uuidText(id) + QStringLiteral(".json"); }
QString DocumentStorage::progressPath(const QUuid& id) const
{
    return settingsDirectory() + QStringLiteral("/progress_") + DocumentCodec::uuidText(id) + QStringLiteral(".json");
}
QString DocumentStorage::settingsPath() const { return settingsDirectory() + QStringLiteral("/reading_settings.json"); }

QList<ParsedDocument> DocumentStorage::loadAllDocuments() const
{
    QList<ParsedDocument> documents;
    const QDir dir(documentsDirectory());
    if (!QFileInfo(dir.path()).isDir())
        return documents;
    int skipped = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != QLatin1String("json") || entry.fileName() == QLatin1String(".json"))
            continue;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            ++skipped;
            continue;
        }
        auto document = DocumentCodec::documentFromBytes(file.readAll());
        if (!document) {
            ++skipped;
            continue;
        }
        documents.append(*document);
    }
    if (skipped > 0)
        DebugConsole::shared().log(QStringLiteral("Skipped %1 document files that could not be read").arg(skipped),
                                   DebugConsole::LogLevel::warning, kCategory);
    std::stable_sort(documents.begin(), documents.end(),
                     [](const ParsedDocument& a, const ParsedDocument& b) { return a.importedAt > b.importedAt; });
    return documents;
}

void DocumentStorage::deleteDocument(const QUuid& id) const { QFile::remove(documentPath(id)); }
void DocumentStorage::deleteProgress(const QUuid& id) const { QFile::remove(progressPath(id)); }

qint64 DocumentStorage::storageSize() const
{
    const QDir dir(documentsDirectory());
    if (!QFileInfo(dir.path()).isDir())
        return 0;
    qint64 total = 0;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.suffix() == QLatin1String("json") && entry.fileName() != QLatin1String(".json"))
            total += entry.size();
    return total;
}

std::expected<void, QString> DocumentStorage::writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size())
        return std::unexpected(file.errorString());
    if (!file.commit())
        return std::unexpected(file.errorString());
    return {};
}

std::expected<void, QString> DocumentStorage::writeDocument(const ParsedDocument& document) const
{
    return writeWhole(documentPath(document.id), DocumentCodec::documentBytes(document));
}

std::expected<void, QString> DocumentStorage::writeSettings(const DocumentReadingSettings& settings) const
{
    return writeWhole(settingsPath(), DocumentCodec::settingsBytes(settings));
}

std::expected<void, QString> DocumentStorage::writeProgress(const ReadingProgress& progress) const
{
    return writeWhole(progressPath(progress.documentId), progressBytes(progress));
}

std::optional<DocumentReadingSettings> DocumentStorage::readSettings() const
{
    const QString path = settingsPath();
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (file.open(QIODevice::ReadOnly)) {
        auto settings = DocumentCodec::settingsFromBytes(file.readAll());
        if (settings)
            return *settings;
        file.close();
    }
    const QString aside = settingsDirectory() + QStringLiteral("/reading_settings.unreadable-%1.json")
                                                    .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const bool moved = QFile::rename(path, aside);
    DebugConsole::shared().log(moved ? QStringLiteral("Reading settings could not be read; the file was set aside and the defaults apply")
                                     : QStringLiteral("Reading settings could not be read; the defaults apply"),
                               DebugConsole::LogLevel::warning, kCategory);
    return std::nullopt;
}

QByteArray DocumentStorage::progressBytes(const ReadingProgress& progress)
{
    return PrettyJson::encode(QJsonObject{{"documentId", DocumentCodec::uuidText(progress.documentId)},
                                          {"lastSectionIndex", double(progress.lastSectionIndex)},
                                          {"lastReadAt", DocumentCodec::dateText(progress.lastReadAt)}});
}

std::expected<DocumentStorage::ReadingProgress, QString> DocumentStorage::progressFromBytes(const QByteArray& bytes)
{
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    const QUuid id(o.value("documentId").toString());
    const auto date = DocumentCodec::parseDate(o.value("lastReadAt").toString());
    const QJsonValue index = o.value("lastSectionIndex");
    // A whole, non-negative number that fits: 1e300 would not convert.
    const double position = index.toDouble(-1);
    if (id.isNull() || !date || !index.isDouble() || position < 0 || position >= 9.2e18 || position != std::trunc(position))
        return std::unexpected(QStringLiteral("not a reading progress record"));
    return ReadingProgress{id, qint64(position), *date};
}
