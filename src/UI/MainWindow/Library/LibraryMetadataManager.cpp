#include "UI/MainWindow/Library/LibraryMetadataManager.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/JsonCodec.h"
#include "Platform/PrettyJson.h"
#include "Platform/PrivateFile.h"
#include "Platform/SharedRegistry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
void metadataLog(const QString& message, DebugConsole::LogLevel level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Library"));
}

const QStringList kTagKeys{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("colorName")};

enum class Read { missing, read, unreadable };

/// The file's bytes, or why there are none.
Read readFile(const QString& path, QByteArray& bytes)
{
    if (!QFileInfo::exists(path))
        return Read::missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Read::unreadable;
    bytes = file.readAll();
    return Read::read;
}
}

LibraryMetadataManager::LibraryMetadataManager(QString folder, QObject* parent)
    : QObject(parent), m_folder(folder.isEmpty() ? AppPaths::dataSubfolder(QStringLiteral("Library")) : folder)
{
    m_metadataURL = QDir(m_folder).filePath(QStringLiteral("file_tags.json"));
    m_tagsURL = QDir(m_folder).filePath(QStringLiteral("tags.json"));
    if (const auto made = AppPaths::ensurePrivateFolder(m_folder); !made) {
        m_loadNotice = QStringLiteral("The library folder could not be made (%1), so tags are not saved.").arg(made.error());
        metadataLog(QStringLiteral("Could not make the library folder: ") + made.error(), DebugConsole::LogLevel::error);
    }
    loadTags();
    loadAssignments();
}

LibraryMetadataManager& LibraryMetadataManager::shared()
{
    return SharedRegistry::get<LibraryMetadataManager>();
}

bool LibraryMetadataManager::setAside(const QString& path, const QString& whatFollows)
{
    const QString stem = path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentSecsSinceEpoch());
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + QStringLiteral("-%1").arg(n);
    const QString name = QFileInfo(path).fileName();
    if (!QFile::rename(path, aside)) {
        m_protected.insert(path);
        const QString sentence = QStringLiteral("%1 could not be read and could not be set aside; it is left as it is and %2 are not saved in this run.")
                                     .arg(name, name == QLatin1String("tags.json") ? QStringLiteral("tags") : QStringLiteral("file tags"));
        m_loadNotice += (m_loadNotice.isEmpty() ? QString() : QStringLiteral(" ")) + sentence;
        metadataLog(sentence, DebugConsole::LogLevel::error);
        return false;
    }
    const QString sentence = QStringLiteral("%1 could not be read; it was kept as %2 and %3.").arg(name, QFileInfo(aside).fileName(), whatFollows);
    m_loadNotice += (m_loadNotice.isEmpty() ? QString() : QStringLiteral(" ")) + sentence;
    metadataLog(sentence, DebugConsole::LogLevel::warning);
    return true;
}

void LibraryMetadataManager::loadTags()
{
    QByteArray bytes;
    const Read read = readFile(m_tagsURL, bytes);
    if (read == Read::read) {
        if (const auto array = JsonCodec::decodeArray(bytes)) {
            QList<FileTag> tags;
            bool whole = true;
            for (const QJsonValue& v : *array) {
                const auto tag = FileTag::fromJson(v);
                if (!tag) {
                    whole = false;
                    break;
                }
                tags.append(*tag);
            }
            if (whole) {
                m_tags = std::move(tags);
                emit tagsChanged();
                return;
            }
        }
    }
    if (read != Read::missing && !setAside(m_tagsURL, QStringLiteral("the default tags were written in its place")))
        return; // nothing is written over a file that is still there
    m_tags = FileTag::defaultTags();
    emit tagsChanged();
    saveTags();
}

void LibraryMetadataManager::loadAssignments()
{
    QByteArray bytes;
    const Read read = readFile(m_metadataURL, bytes);
    if (read == Read::missing)
        return;
    if (read == Read::read) {
        if (const auto object = JsonCodec::decodeObject(bytes)) {
            QHash<QString, QSet<QUuid>> map;
            bool whole = true;
            for (auto it = object->begin(); whole && it != object->end(); ++it) {
                if (!it.value().isArray()) {
                    whole = false;
                    break;
                }
                QSet<QUuid>& ids = map[it.key()];
                for (const QJsonValue& v : it.value().toArray()) {
                    const QUuid id(v.toString());
                    if (!v.isString() || id.isNull()) {
                        whole = false;
                        break;
                    }
                    ids.insert(id);
                }
            }
            if (whole) {
                m_assignments = std::move(map);
                emit fileTagAssignmentsChanged();
                return;
            }
        }
    }
    setAside(m_metadataURL, QStringLiteral("files start without tags"));
}

void LibraryMetadataManager::write(const QString& path, const QByteArray& bytes)
{
    if (m_protected.contains(path))
        return;
    if (const auto written = PrivateFile::write(path, bytes); !written)
        metadataLog(QStringLiteral("Could not save %1: %2").arg(QFileInfo(path).fileName(), written.error()), DebugConsole::LogLevel::error);
}

void LibraryMetadataManager::saveTags()
{
    QJsonArray array;
    for (const FileTag& tag : std::as_const(m_tags))
        array.append(tag.toJson());
    write(m_tagsURL, PrettyJson::writeCompact(array, kTagKeys));
}

void LibraryMetadataManager::saveAssignments()
{
    QJsonObject object;
    for (auto it = m_assignments.cbegin(); it != m_assignments.cend(); ++it) {
        QJsonArray ids;
        for (const QUuid& id : it.value())
            ids.append(JsonCodec::uuidText(id));
        object.insert(it.key(), ids);
    }
    write(m_metadataURL, PrettyJson::writeCompact(object));
}

void LibraryMetadataManager::appendTag(const FileTag& tag)
{
    m_tags.append(tag);
    emit tagsChanged();
    saveTags();
}

void LibraryMetadataManager::updateTag(const FileTag& tag)
{
    for (FileTag& existing : m_tags) {
        if (existing.id == tag.id) {
            existing = tag;
            emit tagsChanged();
            saveTags();
            return;
        }
    }
}

void LibraryMetadataManager::deleteTag(const QUuid& id)
{
    m_tags.removeIf([&](const FileTag& t) { return t.id == id; });
    for (QSet<QUuid>& ids : m_assignments)
        ids.remove(id);
    emit tagsChanged();
    emit fileTagAssignmentsChanged();
    saveTags();
    saveAssignments();
}

QList<FileTag> LibraryMetadataManager::tagsForFile(const QString& path) const
{
    const auto it = m_assignments.constFind(path);
    if (it == m_assignments.cend())
        return {};
    QList<FileTag> out;
    for (const FileTag& tag : m_tags)
        if (it->contains(tag.id))
            out.append(tag);
    return out;
}

void LibraryMetadataManager::addTag(const QUuid& tagId, const QString& path)
{
    m_assignments[path].insert(tagId);
    emit fileTagAssignmentsChanged();
    saveAssignments();
}

void LibraryMetadataManager::removeTag(const QUuid& tagId, const QString& path)
{
    if (auto it = m_assignments.find(path); it != m_assignments.end()) {
        it->remove(tagId);
        if (it->isEmpty())
            m_assignments.erase(it);
        emit fileTagAssignmentsChanged();
    }
    saveAssignments();
}

bool LibraryMetadataManager::fileHasTag(const QUuid& tagId, const QString& path) const
{
    const auto it = m_assignments.constFind(path);
    return it != m_assignments.cend() && it->contains(tagId);
}

void LibraryMetadataManager::forgetPath(const QString& path, bool below)
{
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    const qsizetype before = m_assignments.size();
    m_assignments.removeIf([&](const auto& entry) { return entry.key() == path || (below && entry.key().startsWith(prefix)); });
    if (m_assignments.size() == before)
        return;
    emit fileTagAssignmentsChanged();
    saveAssignments();
}

#include "moc_LibraryMetadataManager.cpp"
