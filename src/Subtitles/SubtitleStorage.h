#pragma once
// Every subtitle project of the user, newest added first, in memory and in one file
// ("Subtitles/subtitles.json" in the app's data folder), rewritten whole after each change.
// A file with projects that do not decode is set aside (renamed) before anything is written,
// and the projects that do decode are kept.

#include "Subtitles/SubtitleProject.h"

#include <QObject>
#include <optional>

class SubtitleStorage : public QObject {
    Q_OBJECT
public:
    /// `directory`: default the data folder's "Subtitles".
    explicit SubtitleStorage(QString directory = QString(), QObject* parent = nullptr);
    static SubtitleStorage& shared();

    const QList<SubtitleProject>& projects() const { return m_projects; }
    bool isLoading() const { return m_isLoading; }
    QString storagePath() const { return m_storagePath; }
    QString subtitlesDirectory() const { return m_directory; }
    /// Where the last file that failed to decode was moved, if one was.
    std::optional<QString> setAsidePath() const { return m_setAside; }

    void add(const SubtitleProject& project);
    void update(const SubtitleProject& project);
    void remove(const SubtitleProject& project);
    std::optional<SubtitleProject> project(const QUuid& id) const;
    QList<SubtitleProject> search(const QString& query) const;

signals:
    void projectsChanged();

private:
    void load();
    bool save();

    QString m_directory;
    QString m_storagePath;
    QList<SubtitleProject> m_projects;
    bool m_isLoading = false;
    std::optional<QString> m_setAside;
};
