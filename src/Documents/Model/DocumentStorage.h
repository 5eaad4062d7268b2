#pragma once
// The document library on disk: one JSON file per document in "Halcyra/Documents" of the app's
// data folder, and the reading progress and reading settings in "Halcyra/Settings". Every file
// is written whole (a temporary file renamed over the old one), owner-only; a crash mid-write
// leaves the previous file. A document file that cannot be read stays where it is, out of the
// library, and is logged by count; an unreadable settings file is set aside under a new name.

#include "Documents/Model/DocumentModel.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <expected>

class Clock;

class DocumentStorage {
public:
    struct ReadingProgress {
        QUuid documentId;
        /// The position in the document's own section list of the section reached.
        qint64 lastSectionIndex = 0;
        QDateTime lastReadAt;
    };

    /// `dataFolder`: the folder holding "Documents" and "Settings" (the app's data folder when
    /// empty).
    explicit DocumentStorage(QString dataFolder = {});

    /// The folders, made (owner-only) when missing; returned even when they cannot be made.
    QString documentsDirectory() const;
    QString settingsDirectory() const;
    QString documentPath(const QUuid& id) const;
    QString progressPath(const QUuid& id) const;
    QString settingsPath() const;

    /// Every readable document, newest import first.
    QList<ParsedDocument> loadAllDocuments() const;
    void deleteDocument(const QUuid& id) const;
    void deleteProgress(const QUuid& id) const;
    /// Bytes of the ".json" files of the documents folder (unreadable ones included).
    qint64 storageSize() const;

    std::expected<void, QString> writeDocument(const ParsedDocument& document) const;
    std::expected<void, QString> writeSettings(const DocumentReadingSettings& settings) const;
    std::expected<void, QString> writeProgress(const ReadingProgress& progress) const;
    /// The stored settings; none when there is no file. A file that does not decode is renamed
    /// to "reading_settings.unreadable-<time>.json" and none is returned.
    std::optional<DocumentReadingSettings> readSettings() const;

    static QByteArray progressBytes(const ReadingProgress& progress);
    static std::expected<ReadingProgress, QString> progressFromBytes(const QByteArray& bytes);
    /// Writes `bytes` to `path` whole, owner-only.
    static std::expected<void, QString> writeWhole(const QString& path, const QByteArray& bytes);

private:
    QString folder(const QString& name) const;
    QString m_dataFolder;
};
