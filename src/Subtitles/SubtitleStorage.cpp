#include "Subtitles/SubtitleStorage.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/PrivateFile.h"
#include "Platform/JsonCodec.h"
#include "Platform/SharedRegistry.h"
#include "Platform/PrettyJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
using Level = DebugConsole::LogLevel;
void slog(const QString& message, Level level) { DebugConsole::shared().log(message, level, QStringLiteral("Subtitles")); }
}

SubtitleStorage::SubtitleStorage(QString directory, QObject* parent)
    : QObject(parent), m_directory(directory.isEmpty() ? AppPaths::dataSubfolder(QStringLiteral("Subtitles")) : directory)
{
    m_storagePath = QDir(m_directory).filePath(QStringLiteral("subtitles.json"));
    (void)AppPaths::ensurePrivateFolder(m_directory);
    load();
}

SubtitleStorage& SubtitleStorage::shared()
{
    return SharedRegistry::get<SubtitleStorage>();
}

void SubtitleStorage::load()
{
    m_isLoading = true;
    QFile file(m_storagePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        slog(QStringLiteral("No existing subtitle projects found"), Level::info);
        m_isLoading = false;
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    QList<SubtitleProject> loaded;
    int bad = 0;
    QString problem;
    if (!doc.isArray()) {
        problem = parseError.error != QJsonParseError::NoError ? parseError.errorString() : QStringLiteral("the file does not hold a list");
    } else {
        for (const QJsonValue& v : doc.array()) {
            auto p = v.isObject() ? SubtitleProject::fromJson(v.toObject()) : std::nullopt;
            if (p)
                loaded.append(*p);
            else
                ++bad;
        }
        if (bad > 0)
            problem = QStringLiteral("%1 of %2 projects could not be read").arg(bad).arg(doc.array().size());
    }
    if (problem.isEmpty()) {
        m_projects = loaded;
        slog(QStringLiteral("Loaded %1 subtitle projects").arg(m_projects.size()), Level::success);
        m_isLoading = false;
        return;
    }
    slog(QStringLiteral("Failed to load subtitle projects: ") + problem, Level::error);
    // Keep the file as it is under another name, so the next save cannot overwrite what did not
    // decode; the projects that did decode stay in the list.
    const QString aside = m_storagePath + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::rename(m_storagePath, aside)) {
        m_setAside = aside;
        slog(QStringLiteral("The unreadable subtitle projects file was kept as ") + QFileInfo(aside).fileName(), Level::warning);
    }
    m_projects = loaded;
    m_isLoading = false;
}

bool SubtitleStorage::save()
{
    QJsonArray array;
    for (const SubtitleProject& p : m_projects)
        array.append(p.toJson());
    if (auto written = PrivateFile::write(m_storagePath, PrettyJson::write(array)); !written) {
        slog(QStringLiteral("Failed to save subtitle projects: ") + written.error(), Level::error);
        return false;
    }
    slog(QStringLiteral("Subtitle projects saved"), Level::debug);
    return true;
}

void SubtitleStorage::add(const SubtitleProject& project)
{
    m_projects.prepend(project);
    save();
    emit projectsChanged();
    slog(QStringLiteral("Subtitle project added: ") + JsonCodec::uuidText(project.id), Level::info);
}

void SubtitleStorage::update(const SubtitleProject& project)
{
    for (SubtitleProject& stored : m_projects) {
        if (stored.id == project.id) {
            stored = project;
            save();
            emit projectsChanged();
            slog(QStringLiteral("Subtitle project updated: ") + JsonCodec::uuidText(project.id), Level::debug);
            return;
        }
    }
}

void SubtitleStorage::remove(const SubtitleProject& project)
{
    m_projects.removeIf([&](const SubtitleProject& p) { return p.id == project.id; });
    save();
    emit projectsChanged();
    slog(QStringLiteral("Subtitle project deleted: ") + JsonCodec::uuidText(project.id), Level::info);
}

std::optional<SubtitleProject> SubtitleStorage::project(const QUuid& id) const
{
    for (const SubtitleProject& p : m_projects)
        if (p.id == id)
            return p;
    return std::nullopt;
}

QList<SubtitleProject> SubtitleStorage::search(const QString& query) const
{
    if (query.isEmpty())
        return m_projects;
    const QString q = query.toLower();
    QList<SubtitleProject> found;
    for (const SubtitleProject& p : m_projects) {
        if (p.title.toLower().contains(q) || p.sourceName().toLower().contains(q)) {
            found.append(p);
            continue;
        }
        QStringList texts;
        for (const TranscriptionSegment& s : p.segments)
            texts << s.text;
        if (texts.join(QLatin1Char('\n')).toLower().contains(q))
            found.append(p);
    }
    return found;
}

#include "moc_SubtitleStorage.cpp"
