#pragma once
// The document library: the imported documents (newest import first), the state of a running
// import, the search text and the reading settings. An import parses the file off the main
// thread within the parse limits (a time limit, size caps), tags it, writes it whole and puts
// it at the front; it can be cancelled, and a cancelled import stores nothing. Updates rewrite
// a document's file; a failed write leaves the library as it was.

#include "Documents/Model/DocumentModel.h"
#include "Documents/Model/DocumentStorage.h"
#include "Documents/Parsing/ParseLimits.h"
#include "Documents/Tagging/DocumentTagger.h"

#include <QObject>
#include <functional>
#include <memory>

class DocumentManager : public QObject {
    Q_OBJECT
public:
    using ImportResult = std::expected<ParsedDocument, DocumentError>;
    /// Parses a file within the limits (on a worker thread); the default picks the parser by
    /// extension.
    using ParseFunction = std::function<ImportResult(const QString& path, ParseLimits& limits)>;

    explicit DocumentManager(DocumentStorage storage = DocumentStorage(), std::shared_ptr<DocumentTagger> tagger = {},
                             ParseFunction parse = {}, QObject* parent = nullptr);
    static DocumentManager& shared();

    const QList<ParsedDocument>& documents() const { return m_documents; }
    const std::optional<ParsedDocument>& currentDocument() const { return m_currentDocument; }
    void setCurrentDocument(const std::optional<ParsedDocument>& document);
    bool isImporting() const { return m_isImporting; }
    double importProgress() const { return m_importProgress; }
    const std::optional<DocumentError>& importError() const { return m_importError; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const DocumentReadingSettings& readingSettings() const { return m_readingSettings; }
    const DocumentStorage& storage() const { return m_storage; }

    /// The document with this id in the library.
    std::optional<ParsedDocument> document(const QUuid& id) const;
    /// Parse, tag, store, add. `done` runs on the main thread with the stored document or the
    /// error (also kept in `importError`).
    void importDocument(const QString& path, std::function<void(const ImportResult&)> done = {});
    /// Stops the running import: its parse ends at its next check, nothing is stored, and its
    /// `done` gets `DocumentError::cancelled` (not kept in `importError`).
    void cancelImport();
    QList<ParsedDocument> filteredDocuments() const;
    void deleteDocument(const QUuid& id);
    /// Writes the document's file, then replaces it in the library; false when the write failed.
    bool updateDocument(const ParsedDocument& document);
    bool updateSection(const DocumentSection& section, const ParsedDocument& document);
    void saveReadingSettings(const DocumentReadingSettings& settings);

signals:
    void documentsChanged();
    void currentDocumentChanged();
    void importStateChanged();
    void searchTextChanged();
    void readingSettingsChanged();

private:
    void setImportProgress(double value);
    void finishImport(const QString& path, ImportResult parsed, const std::function<void(const ImportResult&)>& done,
                      const std::stop_source& stop);
    void storeImport(const ParsedDocument& tagged, const std::function<void(const ImportResult&)>& done);
    void failImport(const DocumentError& error, const std::function<void(const ImportResult&)>& done);

    DocumentStorage m_storage;
    std::shared_ptr<DocumentTagger> m_tagger;
    ParseFunction m_parse;
    QList<ParsedDocument> m_documents;
    std::optional<ParsedDocument> m_currentDocument;
    bool m_isImporting = false;
    double m_importProgress = 0;
    std::optional<DocumentError> m_importError;
    /// Stops the import running last.
    std::shared_ptr<std::stop_source> m_importStop;
    QString m_searchText;
    DocumentReadingSettings m_readingSettings;
};
