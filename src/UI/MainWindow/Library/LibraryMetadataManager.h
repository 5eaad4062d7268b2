#pragma once
// The tag store of the library: the user's tags in "tags.json" and, per file path, the ids of
// the tags the file carries in "file_tags.json", both in the data folder's "Library". Main
// thread only; every change is written at once.
//
// Both files are written whole (temporary file, then rename) in the compact form with "/"
// written "\/" (either escaping is read). A file that exists but cannot be read or decoded is
// set aside as "<name>.unreadable-<seconds>" before anything is written in its place, and
// `loadNotice` says so: a broken tags.json gives the four default tags without losing the old
// list, a broken file_tags.json no assignments until the next change.
//
// Paths are the item's absolute path (no scheme, no percent-encoding, no trailing slash). A
// deleted item's path is forgotten (`forgetPath`), so a later file saved there starts untagged.

#include "UI/MainWindow/Library/FileTag.h"

#include <QHash>
#include <QObject>
#include <QSet>

class LibraryMetadataManager : public QObject {
    Q_OBJECT
public:
    /// `folder`: default the data folder's "Library". Makes the folder, then reads both files.
    explicit LibraryMetadataManager(QString folder = QString(), QObject* parent = nullptr);
    static LibraryMetadataManager& shared();

    const QList<FileTag>& tags() const { return m_tags; }
    const QHash<QString, QSet<QUuid>>& fileTagAssignments() const { return m_assignments; }
    QString metadataURL() const { return m_metadataURL; }
    QString tagsURL() const { return m_tagsURL; }
    /// What went wrong reading the files at creation (a file set aside, a folder not made), for
    /// the tag manager to show; empty when both read well.
    QString loadNotice() const { return m_loadNotice; }

    /// Appends a new tag at the end and writes tags.json (the tag manager's create).
    void appendTag(const FileTag& tag);
    /// Replaces the tag with the same id in place and writes tags.json; nothing when absent.
    void updateTag(const FileTag& tag);
    /// Removes the tag and its id from every file (empty sets stay); writes both files.
    void deleteTag(const QUuid& id);
    /// The tags of `tags()` the file carries, in list order (ids of removed tags are skipped).
    QList<FileTag> tagsForFile(const QString& path) const;
    void addTag(const QUuid& tagId, const QString& path);
    /// Removes the id; a file left without tags loses its entry. Writes file_tags.json.
    void removeTag(const QUuid& tagId, const QString& path);
    bool fileHasTag(const QUuid& tagId, const QString& path) const;
    /// Drops the entry of `path` (a deleted file) and, with `below`, of every path under it (a
    /// deleted folder); writes file_tags.json when one went.
    void forgetPath(const QString& path, bool below = false);

    void saveTags();
    void saveAssignments();

signals:
    void tagsChanged();
    void fileTagAssignmentsChanged();

private:
    void loadTags();
    void loadAssignments();
    /// Moves an unreadable file aside and adds a sentence to the notice; false when it could not
    /// be moved (then nothing may be written over it).
    bool setAside(const QString& path, const QString& whatFollows);
    void write(const QString& path, const QByteArray& bytes);

    QString m_folder;
    QString m_metadataURL;
    QString m_tagsURL;
    QList<FileTag> m_tags;
    QHash<QString, QSet<QUuid>> m_assignments;
    QString m_loadNotice;
    /// A file that could not be set aside is never written over in this run.
    QSet<QString> m_protected;
};
