// The library on disk: loading order, what is skipped, sizes, whole writes and set-aside
// settings, in a temporary data folder.

#include "Documents/Model/DocumentStorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

ParsedDocument document(const QString& title, QTime imported)
{
    ParsedDocument d;
    d.title = title;
    d.createdAt = QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    d.importedAt = QDateTime(QDate(2025, 1, 1), imported, Qt::UTC);
    DocumentSection s;
    s.content = QStringLiteral("Text");
    d.sections.append(s);
    return d;
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class DocumentStorageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DocumentStorage storage{dir.path()};
};

} // namespace

TEST_F(DocumentStorageTest, FirstLoadMakesTheFolderAndFindsNothing)
{
    EXPECT_TRUE(storage.loadAllDocuments().isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath("Documents")).isDir());
    EXPECT_EQ(QFileInfo(dir.filePath("Documents")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(DocumentStorageTest, LoadsNewestImportFirstAndSkipsWhatIsNoDocument)
{
    for (auto [title, time] : {std::pair{"ten", QTime(10, 0)}, std::pair{"eleven", QTime(11, 0)}, std::pair{"nine", QTime(9, 0)}})
        ASSERT_TRUE(storage.writeDocument(document(QString::fromLatin1(title), time)).has_value());
    const QString folder = storage.documentsDirectory();
    writeRaw(folder + "/notes.txt", "{}");
    writeRaw(folder + "/.DS_Store", "x");
    writeRaw(folder + "/old.JSON", DocumentCodec::documentBytes(document("upper", QTime(12, 0))));
    const QByteArray whole = DocumentCodec::documentBytes(document("truncated", QTime(13, 0)));
    writeRaw(folder + "/truncated.json", whole.left(whole.size() / 2));
    QByteArray fractional = DocumentCodec::documentBytes(document("fraction", QTime(14, 0)));
    fractional.replace("T14:00:00Z", "T14:00:00.250Z");
    writeRaw(folder + "/fraction.json", fractional);

    QStringList titles;
    for (const ParsedDocument& d : storage.loadAllDocuments())
        titles.append(d.title);
    EXPECT_EQ(titles, QStringList({"eleven", "ten", "nine"}));

    qint64 expected = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (f.suffix() == QLatin1String("json"))
            expected += f.size();
    EXPECT_EQ(storage.storageSize(), expected);
    EXPECT_GT(storage.storageSize(), QFileInfo(folder + "/truncated.json").size());
    EXPECT_TRUE(QFile::exists(folder + "/truncated.json")) << "an unreadable file stays where it is";
}

TEST_F(DocumentStorageTest, DeletingMissingFilesIsQuiet)
{
    const ParsedDocument d = document("a", QTime(9, 0));
    storage.deleteDocument(d.id);
    storage.deleteProgress(d.id);
    ASSERT_TRUE(storage.writeDocument(d).has_value());
    storage.deleteDocument(d.id);
    EXPECT_FALSE(QFile::exists(storage.documentPath(d.id)));
}

TEST_F(DocumentStorageTest, APlainFileWhereTheFolderBelongs)
{
    writeRaw(dir.filePath("Documents"), "not a folder");
    EXPECT_EQ(storage.documentsDirectory(), dir.filePath("Documents"));
    EXPECT_TRUE(storage.loadAllDocuments().isEmpty());
    EXPECT_EQ(storage.storageSize(), 0);
    EXPECT_FALSE(storage.writeDocument(document("x", QTime(9, 0))).has_value());
}

TEST_F(DocumentStorageTest, ProgressFileHoldsSortedMembers)
{
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(storage.writeProgress({id, 3, QDateTime(QDate(2025, 5, 1), QTime(7, 8, 9), Qt::UTC)}).has_value());
    QFile f(storage.progressPath(id));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(QFileInfo(f).fileName().startsWith("progress_" + DocumentCodec::uuidText(id)));
    const qsizetype a = text.indexOf("documentId"), b = text.indexOf("lastReadAt"), c = text.indexOf("lastSectionIndex");
    EXPECT_TRUE(a > 0 && a < b && b < c) << text.constData();
    const auto back = DocumentStorage::progressFromBytes(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->lastSectionIndex, 3);
    EXPECT_EQ(QFileInfo(f).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(DocumentStorageTest, ProgressPositionsThatAreNotWholeIndexesAreRefused)
{
    const QUuid id = QUuid::createUuid();
    for (const char* position : {"1e300", "-1", "2.5", "\"3\"", "9.3e18"}) {
        const QByteArray bytes = "{\"documentId\":\"" + DocumentCodec::uuidText(id).toLatin1() + "\",\"lastReadAt\":\"2025-05-01T07:08:09Z\","
                                 "\"lastSectionIndex\":" + QByteArray(position) + "}";
        EXPECT_FALSE(DocumentStorage::progressFromBytes(bytes).has_value()) << position;
    }
}

TEST_F(DocumentStorageTest, UnreadableSettingsAreSetAsideAndDefaultsApply)
{
    EXPECT_EQ(storage.readSettings(), std::nullopt);
    DocumentReadingSettings settings;
    settings.skipCode = false;
    ASSERT_TRUE(storage.writeSettings(settings).has_value());
    EXPECT_EQ(storage.readSettings(), settings);
    writeRaw(storage.settingsPath(), "{\"skipCode\": true}");
    EXPECT_EQ(storage.readSettings(), std::nullopt);
    EXPECT_FALSE(QFile::exists(storage.settingsPath()));
    const QStringList aside = QDir(storage.settingsDirectory()).entryList({"reading_settings.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
}
