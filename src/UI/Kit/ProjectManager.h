#pragma once
// The user's projects: all of them in memory, in a list the screens observe, and each in a file
// of its own ("<ID>.json") in the data folder's "Projects". The folder is read once, when the
// shared instance is made; each change then rewrites only the changed project's file, whole.
// Files that do not read are left as they are and named in the log. Deleting a project removes
// every file it was read from, so a second file of the same id does not bring it back.
// Rows of other screens add their item to a project (or take it out) through the link calls.

#include "UI/Kit/Project.h"

#include <QHash>
#include <QObject>

class Clock;

class ProjectManager : public QObject {
    Q_OBJECT
public:
    /// `directory`: default the data folder's "Projects". `clock`: default the shared one.
    explicit ProjectManager(QString directory = QString(), Clock* clock = nullptr, QObject* parent = nullptr);
    static ProjectManager& shared();

    /// Newest `updatedAt` first after loading; later saves keep places and append new ones.
    const QList<Project>& projects() const { return m_projects; }
    QString projectsDirectory() const { return m_directory; }

    /// Reads the folder and replaces the list (an absent folder gives an empty list).
    void loadProjects();
    /// Replaces the first project with the same id, or appends it; then writes its file.
    void saveProject(const Project& project);
    /// Removes every project with that id, then its file and every other file it was read from.
    void deleteProject(const Project& project);

    void linkLibraryItem(const QUuid& item, const QUuid& project);
    void unlinkLibraryItem(const QUuid& item, const QUuid& project);
    void linkMeeting(const QUuid& item, const QUuid& project);
    void unlinkMeeting(const QUuid& item, const QUuid& project);
    void linkSubtitle(const QUuid& item, const QUuid& project);
    void unlinkSubtitle(const QUuid& item, const QUuid& project);

signals:
    void projectsChanged();

private:
    using List = QList<QUuid> Project::*;
    void link(List list, const QUuid& item, const QUuid& project);
    void unlink(List list, const QUuid& item, const QUuid& project);
    void writeProjectFile(const Project& project);

    QString m_directory;
    Clock* m_clock;
    QList<Project> m_projects;
    /// The files each project was read from besides "<ID>.json".
    QHash<QUuid, QStringList> m_otherFiles;
};
