#include "Documents/Library/DocumentManager.h"

#include "Base/DebugConsole.h"
#include "Documents/Parsing/DocumentParsers.h"
#include "Platform/SharedRegistry.h"
#include "Platform/WorkPool.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

namespace {
const QString kManagerCategory = QStringLiteral("DocumentManager");
}

DocumentManager::DocumentManager(DocumentStorage storage, std::shared_ptr<DocumentTagger> tagger, ParseFunction parse, QObject* parent)
    : QObject(parent), m_storage(std::move(storage)), m_tagger(tagger ? std::move(tagger) : std::make_shared<DocumentTagger>()),
      m_parse(parse ? std::move(parse) : ParseFunction([](const QString& path, ParseLimits& limits) -> ImportResult {
          auto parser = DocumentParserFactory::parser(path);
          if (!parser)
              return std::unexpected(DocumentError::unsupportedFormat());
          return parser->parse(path, limits);
      }))
{
    m_readingSettings = m_storage.readSettings().value_or(DocumentReadingSettings());
    m_documents = m_storage.loadAllDocuments();
}

DocumentManager& DocumentManager::shared() { return SharedRegistry::get<DocumentManager>(); }

void DocumentManager::setCurrentDocument(const std::optional<ParsedDocument>& document)
{
    m_currentDocument = document;
    emit currentDocumentChanged();
}

void DocumentManager::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
}

void DocumentManager::setImportProgress(double value)
{
    m_importProgress = value;
    emit importStateChanged();
}

std::optional<ParsedDocument> DocumentManager::document(const QUuid& id) const
{
    for (const ParsedDocument& d : m_documents)
        if (d.id == id)
            return d;
    return std::nullopt;
}

void DocumentManager::importDocument(const QString& path, std::function<void(const ImportResult&)> done)
{
    m_isImporting = true;
    m_importProgress = 0;
    m_importError.reset();
    emit importStateChanged();
    if (!DocumentParserFactory::parser(path)) {
        m_importError = DocumentError::unsupportedFormat();
        m_isImporting = false;
        emit importStateChanged();
        if (done)
            done(std::unexpected(*m_importError));
        return;
    }
    setImportProgress(0.2);
    auto stop = std::make_shared<std::stop_source>();
    m_importStop = stop;
    auto* watcher = new QFutureWatcher<ImportResult>(this);
    QPointer<DocumentManager> self(this);
    connect(watcher, &QFutureWatcher<ImportResult>::finished, this, [self, watcher, path, done, stop] {
        watcher->deleteLater();
        if (self)
            self->finishImport(path, watcher->result(), done, *stop);
    });
    watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [parse = m_parse, path, token = stop->get_token()] {
        ParseLimits limits(token);
        return parse(path, limits);
    }));
    // The tagger's dictionaries are read while the file is parsed, not after.
    (void)QtConcurrent::run(WorkPool::instance(), [tagger = m_tagger] { tagger->prepare(); });
}

void DocumentManager::cancelImport()
{
    if (m_importStop)
        m_importStop->request_stop();
}

void DocumentManager::failImport(const DocumentError& error, const std::function<void(const ImportResult&)>& done)
{
    // A cancelled import is no failure to show.
    if (error.kind() != DocumentError::Kind::cancelled)
        m_importError = error;
    m_isImporting = false;
    emit importStateChanged();
    if (done)
        done(std::unexpected(error));
}

void DocumentManager::finishImport(const QString& path, ImportResult parsed, const std::function<void(const ImportResult&)>& done,
                                   const std::stop_source& stop)
{
    (void)path;
    if (m_importStop.get() == &stop)
        m_importStop.reset();
    if (stop.stop_requested())
        return failImport(DocumentError::cancelled(), done);
    if (!parsed)
        return failImport(parsed.error(), done);
    setImportProgress(0.6);
    // Tagged off the main thread too: a long document takes a while.
    auto* watcher = new QFutureWatcher<ParsedDocument>(this);
    QPointer<DocumentManager> self(this);
    connect(watcher, &QFutureWatcher<ParsedDocument>::finished, this, [self, watcher, done] {
        watcher->deleteLater();
        if (self)
            self->storeImport(watcher->result(), done);
    });
    watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [tagger = m_tagger, document = std::move(*parsed)] { return tagger->tag(document); }));
}

void DocumentManager::storeImport(const ParsedDocument& tagged, const std::function<void(const ImportResult&)>& done)
{
    setImportProgress(0.8);
    if (auto written = m_storage.writeDocument(tagged); !written)
        return failImport(DocumentError::storageError(written.error()), done);
    setImportProgress(1.0);
    m_documents.prepend(tagged);
    m_isImporting = false;
    emit documentsChanged();
    emit importStateChanged();
    DebugConsole::shared().log(QStringLiteral("Imported a document of %1 sections").arg(tagged.sections.size()), DebugConsole::LogLevel::info,
                               kManagerCategory);
    if (done)
        done(tagged);
}

QList<ParsedDocument> DocumentManager::filteredDocuments() const
{
    if (m_searchText.isEmpty())
        return m_documents;
    const QString needle = m_searchText.toLower();
    QList<ParsedDocument> out;
    for (const ParsedDocument& d : m_documents) {
        bool match = d.title.toLower().contains(needle) || (d.author && d.author->toLower().contains(needle));
        for (qsizetype i = 0; !match && i < d.tags.size(); ++i)
            match = d.tags[i].name.toLower().contains(needle);
        if (match)
            out.append(d);
    }
    return out;
}

void DocumentManager::deleteDocument(const QUuid& id)
{
    m_storage.deleteDocument(id);
    m_storage.deleteProgress(id);
    const auto removed = m_documents.removeIf([&](const ParsedDocument& d) { return d.id == id; });
    if (removed > 0)
        emit documentsChanged();
    if (m_currentDocument && m_currentDocument->id == id)
        setCurrentDocument(std::nullopt);
}

bool DocumentManager::updateDocument(const ParsedDocument& document)
{
    if (auto written = m_storage.writeDocument(document); !written) {
        DebugConsole::shared().log(QStringLiteral("Failed to update document: ") + written.error(), DebugConsole::LogLevel::error, kManagerCategory);
        return false;
    }
    for (ParsedDocument& d : m_documents) {
        if (d.id == document.id) {
            d = document;
            emit documentsChanged();
            break;
        }
    }
    if (m_currentDocument && m_currentDocument->id == document.id)
        setCurrentDocument(document);
    return true;
}

bool DocumentManager::updateSection(const DocumentSection& section, const ParsedDocument& document)
{
    ParsedDocument copy = document;
    for (DocumentSection& s : copy.sections) {
        if (s.id == section.id) {
            s = section;
            return updateDocument(copy);
        }
    }
    return false;
}

void DocumentManager::saveReadingSettings(const DocumentReadingSettings& settings)
{
    m_readingSettings = settings;
    emit readingSettingsChanged();
    if (auto written = m_storage.writeSettings(settings); !written)
        DebugConsole::shared().log(QStringLiteral("Failed to save reading settings: ") + written.error(), DebugConsole::LogLevel::error, kManagerCategory);
}

#include "moc_DocumentManager.cpp"
