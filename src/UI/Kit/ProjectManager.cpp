#include "UI/Kit/ProjectManager.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/PrivateFile.h"
#include "Platform/Clock.h"
#include "Platform/JsonCodec.h"
#include "Platform/SharedRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace {
void plog(const QString& message, DebugConsole::LogLevel level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Projects"));
}
}

ProjectManager::ProjectManager(QString directory, Clock* clock, QObject* parent)
    : QObject(parent),
      m_directory(directory.isEmpty() ? AppPaths::dataSubfolder(QStringLiteral("Projects")) : directory),
      m_clock(clock ? clock : &Clock::shared())
{
    loadProjects();
}

ProjectManager& ProjectManager::shared()
{
    return SharedRegistry::get<ProjectManager>();
}

void ProjectManager::loadProjects()
{
    const QFileInfo folder(m_directory);
    if (!folder.exists())
        return;
    QDir dir(m_directory);
    if (!folder.isDir() || !dir.isReadable()) {
        std::printf("Failed to load projects: %s\n",
                    folder.isDir() ? "the folder cannot be read" : "the path is not a folder");
        std::fflush(stdout);
        return;
    }
    QList<Project> loaded;
    QStringList skipped;
    m_otherFiles.clear();
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != QStringLiteral("json"))
            continue;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            skipped << entry.fileName();
            continue;
        }
        if (auto project = Project::decode(file.readAll())) {
            if (entry.fileName() != project->fileName())
                m_otherFiles[project->id] << entry.fileName();
            loaded.append(std::move(*project));
        } else {
            skipped << entry.fileName();
        }
    }
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const Project& a, const Project& b) { return a.updatedAt > b.updatedAt; });
    m_projects = std::move(loaded);
    // Files that do not read stay on disk as they are: only a project in the list is ever written.
    // The folder holds only the app's own files, named by project id.
    for (const QString& name : std::as_const(skipped))
        plog(QStringLiteral("Skipped the project file %1: it could not be read").arg(name), DebugConsole::LogLevel::warning);
    emit projectsChanged();
}

void ProjectManager::saveProject(const Project& project)
{
    auto it = std::find_if(m_projects.begin(), m_projects.end(), [&](const Project& p) { return p.id == project.id; });
    if (it != m_projects.end())
        *it = project;
    else
        m_projects.append(project);
    emit projectsChanged();
    writeProjectFile(project);
}

void ProjectManager::deleteProject(const Project& project)
{
    m_projects.removeIf([&](const Project& p) { return p.id == project.id; });
    emit projectsChanged();
    const QDir dir(m_directory);
    QFile::remove(dir.filePath(project.fileName()));
    for (const QString& name : m_otherFiles.take(project.id))
        QFile::remove(dir.filePath(name));
}

void ProjectManager::writeProjectFile(const Project& project)
{
    if (const auto made = AppPaths::ensurePrivateFolder(m_directory); !made) {
        plog(QStringLiteral("Could not make the projects folder: ") + made.error(), DebugConsole::LogLevel::error);
        return;
    }
    // Written whole: a failed write leaves the previous file as it was.
    if (auto written = PrivateFile::write(QDir(m_directory).filePath(project.fileName()), project.encode()); !written)
        plog(QStringLiteral("Could not save project %1: %2").arg(JsonCodec::uuidText(project.id), written.error()),
             DebugConsole::LogLevel::error);
}

void ProjectManager::link(List list, const QUuid& item, const QUuid& project)
{
    auto it = std::find_if(m_projects.cbegin(), m_projects.cend(), [&](const Project& p) { return p.id == project; });
    if (it == m_projects.cend() || ((*it).*list).contains(item))
        return;
    Project copy = *it;
    (copy.*list).append(item);
    copy.updatedAt = m_clock->now();
    saveProject(copy);
}

void ProjectManager::unlink(List list, const QUuid& item, const QUuid& project)
{
    auto it = std::find_if(m_projects.cbegin(), m_projects.cend(), [&](const Project& p) { return p.id == project; });
    if (it == m_projects.cend())
        return;
    Project copy = *it;
    (copy.*list).removeAll(item);
    copy.updatedAt = m_clock->now();
    saveProject(copy);
}

void ProjectManager::linkLibraryItem(const QUuid& item, const QUuid& project) { link(&Project::linkedLibraryItems, item, project); }
void ProjectManager::unlinkLibraryItem(const QUuid& item, const QUuid& project) { unlink(&Project::linkedLibraryItems, item, project); }
void ProjectManager::linkMeeting(const QUuid& item, const QUuid& project) { link(&Project::linkedMeetings, item, project); }
void ProjectManager::unlinkMeeting(const QUuid& item, const QUuid& project) { unlink(&Project::linkedMeetings, item, project); }
void ProjectManager::linkSubtitle(const QUuid& item, const QUuid& project) { link(&Project::linkedSubtitles, item, project); }
void ProjectManager::unlinkSubtitle(const QUuid& item, const QUuid& project) { unlink(&Project::linkedSubtitles, item, project); }

#include "moc_ProjectManager.cpp"
