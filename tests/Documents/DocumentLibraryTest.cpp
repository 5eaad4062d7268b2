// The library manager: the import pipeline and its errors, search, delete, updates and the
// reading settings, on a temporary data folder.

#include "Documents/Library/DocumentManager.h"
#include "DocumentFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class NoAnalysis : public DocumentLanguageAnalysis {
public:
    QList<NameToken> nameTokens(const QString&) override { return {}; }
    QList<WordToken> wordTokens(const QString&) override { return {}; }
    std::optional<QString> dominantLanguage(const QString&) override { return QStringLiteral("en"); }
};

ParsedDocument stored(const QString& title, std::optional<QString> author = std::nullopt, QStringList tags = {})
{
    ParsedDocument d;
    d.title = title;
    d.author = std::move(author);
    d.createdAt = d.importedAt = QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
    for (const QString& name : tags) {
        DocumentTag t;
        t.name = name;
        d.tags.append(t);
    }
    return d;
}

class DocumentLibrary : public ::testing::Test {
protected:
    QTemporaryDir data, files;
    std::unique_ptr<DocumentManager> make()
    {
        return std::make_unique<DocumentManager>(DocumentStorage(data.path()), std::make_shared<DocumentTagger>(std::make_shared<NoAnalysis>()));
    }
    DocumentManager::ImportResult import(DocumentManager& manager, const QString& path, QList<double>* progress = nullptr)
    {
        std::optional<DocumentManager::ImportResult> result;
        QMetaObject::Connection c;
        if (progress)
            c = QObject::connect(&manager, &DocumentManager::importStateChanged, [&] { progress->append(manager.importProgress()); });
        manager.importDocument(path, [&](const DocumentManager::ImportResult& r) { result = r; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(30)));
        QObject::disconnect(c);
        return result.value_or(std::unexpected(DocumentError::invalidDocument()));
    }
};

} // namespace

TEST_F(DocumentLibrary, ImportParsesTagsStoresAndPutsTheDocumentFirst)
{
    auto manager = make();
    const DocumentStorage storage = manager->storage();
    ASSERT_TRUE(storage.writeDocument(stored("Older")).has_value());
    manager = make();
    ASSERT_EQ(manager->documents().size(), 1);
    QList<double> progress;
    const auto result = import(*manager, DocumentFixtures::write(files.path(), "notes.md", "# Heading\n\nSome body text.\n\n## References\n"), &progress);
    ASSERT_TRUE(result.has_value()) << result.error().errorDescription().toStdString();
    EXPECT_EQ(result->title, QStringLiteral("Heading"));
    EXPECT_EQ(result->metadata.language, QStringLiteral("en"));
    EXPECT_TRUE(result->sections.last().shouldSkipTTS) << "the tagger ran";
    EXPECT_EQ(manager->documents().first().id, result->id);
    EXPECT_EQ(manager->documents().size(), 2);
    EXPECT_FALSE(manager->isImporting());
    EXPECT_EQ(progress, (QList<double>{0.0, 0.2, 0.6, 0.8, 1.0, 1.0}));
    EXPECT_TRUE(QFile::exists(storage.documentPath(result->id)));
    EXPECT_EQ(make()->documents().size(), 2);
}

TEST_F(DocumentLibrary, ImportErrors)
{
    auto manager = make();
    const auto unsupported = import(*manager, DocumentFixtures::write(files.path(), "book.pages", "x"));
    EXPECT_EQ(unsupported.error(), DocumentError::unsupportedFormat());
    EXPECT_EQ(manager->importError(), DocumentError::unsupportedFormat());
    EXPECT_EQ(manager->importProgress(), 0.0);
    EXPECT_FALSE(manager->isImporting());

    const auto vanished = import(*manager, files.filePath("gone.txt"));
    EXPECT_EQ(vanished.error(), DocumentError::fileNotFound());
    EXPECT_EQ(manager->importProgress(), 0.2);

    QFile::remove(data.filePath("Documents"));
    QDir(data.filePath("Documents")).removeRecursively();
    DocumentFixtures::write(data.path(), "Documents", "a file where the folder belongs");
    const auto unstorable = import(*manager, DocumentFixtures::write(files.path(), "ok.txt", "Text"));
    EXPECT_EQ(unstorable.error().kind(), DocumentError::Kind::storageError);
    EXPECT_EQ(manager->importProgress(), 0.8);
    EXPECT_TRUE(manager->documents().isEmpty());
}

TEST_F(DocumentLibrary, SearchByTitleAuthorAndTags)
{
    auto manager = make();
    const auto storage = manager->storage();
    ASSERT_TRUE(storage.writeDocument(stored("First Book", QStringLiteral("J. Smith"))).has_value());
    ASSERT_TRUE(storage.writeDocument(stored("Museum", std::nullopt, {"Smithsonian"})).has_value());
    ASSERT_TRUE(storage.writeDocument(stored("Other")).has_value());
    manager = make();
    auto titles = [&] {
        QStringList out;
        for (const auto& d : manager->filteredDocuments())
            out.append(d.title);
        out.sort();
        return out;
    };
    manager->setSearchText("smith");
    EXPECT_EQ(titles(), QStringList({"First Book", "Museum"}));
    manager->setSearchText("");
    EXPECT_EQ(titles().size(), 3);
    manager->setSearchText(" ");
    EXPECT_EQ(titles(), QStringList({"First Book"}));
}

TEST_F(DocumentLibrary, DeleteUpdateAndSections)
{
    auto manager = make();
    const auto storage = manager->storage();
    ParsedDocument d = stored("Book");
    DocumentSection s;
    s.content = QStringLiteral("One");
    d.sections = {s, s};
    d.sections[1].id = QUuid::createUuid();
    ASSERT_TRUE(storage.writeDocument(d).has_value());
    ASSERT_TRUE(storage.writeProgress({d.id, 1, QDateTime::currentDateTimeUtc()}).has_value());
    manager = make();
    manager->setCurrentDocument(d);

    DocumentSection first = d.sections[0];
    first.shouldSkipTTS = true;
    EXPECT_TRUE(manager->updateSection(first, d));
    DocumentSection second = manager->document(d.id)->sections[1];
    second.shouldSkipTTS = true;
    EXPECT_TRUE(manager->updateSection(second, *manager->document(d.id)));
    const auto reloaded = make()->document(d.id);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_TRUE(reloaded->sections[0].shouldSkipTTS);
    EXPECT_TRUE(reloaded->sections[1].shouldSkipTTS);
    EXPECT_TRUE(manager->currentDocument()->sections[1].shouldSkipTTS);

    DocumentSection stranger;
    EXPECT_FALSE(manager->updateSection(stranger, d));

    ParsedDocument outside = stored("Outside");
    EXPECT_TRUE(manager->updateDocument(outside));
    EXPECT_EQ(manager->documents().size(), 1);
    EXPECT_TRUE(QFile::exists(storage.documentPath(outside.id)));

    manager->deleteDocument(QUuid::createUuid());
    EXPECT_EQ(manager->documents().size(), 1);
    manager->deleteDocument(d.id);
    EXPECT_TRUE(manager->documents().isEmpty());
    EXPECT_EQ(manager->currentDocument(), std::nullopt);
    EXPECT_FALSE(QFile::exists(storage.documentPath(d.id)));
    EXPECT_FALSE(QFile::exists(storage.progressPath(d.id)));
}

TEST_F(DocumentLibrary, ReadingSettingsSavedLoadedAndKeptWhenUnwritable)
{
    auto manager = make();
    EXPECT_EQ(manager->readingSettings(), DocumentReadingSettings());
    DocumentReadingSettings changed;
    changed.skipCode = false;
    changed.pauseAfterHeadings = 2.5;
    manager->saveReadingSettings(changed);
    EXPECT_EQ(make()->readingSettings(), changed);

    QDir(data.filePath("Settings")).removeRecursively();
    DocumentFixtures::write(data.path(), "Settings", "a file where the folder belongs");
    DocumentReadingSettings again = changed;
    again.skipIndex = false;
    manager->saveReadingSettings(again);
    EXPECT_EQ(manager->readingSettings(), again);
}
