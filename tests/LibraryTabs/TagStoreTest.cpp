// The tag store on real files in the test's home: first start, the bytes of both files, files
// that do not read (set aside, never overwritten), and the operations on tags and files.

#include "UI/MainWindow/Library/LibraryMetadataManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"

using LibraryTest::read;
using LibraryTest::write;

namespace {
const QUuid kTag = QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9"));
const QUuid kOther = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));

QString folder() { return QDir(TestSupport::homeFolder()).filePath(QStringLiteral("data/Halcyra/Library")); }
QString tagsFile() { return folder() + "/tags.json"; }
QString assignmentsFile() { return folder() + "/file_tags.json"; }

QStringList names(const QList<FileTag>& tags)
{
    QStringList out;
    for (const FileTag& t : tags)
        out << t.name + ":" + t.colorName;
    return out;
}

QStringList asideFiles()
{
    return QDir(folder()).entryList({"*.unreadable-*"}, QDir::Files, QDir::Name);
}
}

TEST(TagStore, FirstStartWritesTheFourDefaultTagsAndNoAssignments)
{
    LibraryMetadataManager store(folder());
    EXPECT_EQ(names(store.tags()), QStringList({"Important:red", "Work:blue", "Personal:green", "Archive:gray"}));
    EXPECT_EQ(QFileInfo(folder()).permissions() & 0x0077, 0) << "the folder is the user's only";
    const auto written = QJsonDocument::fromJson(read(tagsFile())).array();
    ASSERT_EQ(written.size(), 4);
    EXPECT_EQ(FileTag::fromJson(written[0])->id, store.tags()[0].id) << "the ids of this run become permanent";
    EXPECT_FALSE(QFileInfo::exists(assignmentsFile())) << "written at the first assignment change";
    EXPECT_TRUE(store.loadNotice().isEmpty());

    // The next start reads them back with the same ids.
    LibraryMetadataManager again(folder());
    EXPECT_EQ(again.tags(), store.tags());
}

TEST(TagStore, BothFilesAreCompactWithEscapedSlashesAndUpperCaseIds)
{
    LibraryMetadataManager store(folder());
    store.deleteTag(store.tags()[0].id);
    store.deleteTag(store.tags()[0].id);
    store.deleteTag(store.tags()[0].id);
    store.updateTag({store.tags()[0].id, QStringLiteral("Q3/Q4 \"plans\""), QStringLiteral("Teal")});
    const QString id = store.tags()[0].id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(read(tagsFile()), QByteArray(R"([{"id":")") + id.toLatin1() + R"(","name":"Q3\/Q4 \"plans\"","colorName":"Teal"}])");

    store.addTag(kTag, "/home/me/Documents/Quorvel/Audio/a b.wav");
    EXPECT_EQ(read(assignmentsFile()), R"({"\/home\/me\/Documents\/Quorvel\/Audio\/a b.wav":["0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9"]})");
    EXPECT_EQ(QFile(assignmentsFile()).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST(TagStore, ReadsEitherEscapingAndAnyMemberOrder)
{
    write(tagsFile(), R"([{"colorName":"green","name":"a/b","id":"0a1b2c3d-4e5f-4061-8273-9485a6b7c8d9","extra":1}])");
    write(assignmentsFile(), R"({"/x/y.txt":["0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9","0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9"],"\/x\/z.txt":[]})");
    LibraryMetadataManager store(folder());
    ASSERT_EQ(store.tags().size(), 1);
    EXPECT_EQ(store.tags()[0].id, kTag);
    EXPECT_EQ(store.tags()[0].name, "a/b");
    EXPECT_EQ(store.fileTagAssignments().value("/x/y.txt"), QSet<QUuid>{kTag}) << "duplicates collapse";
    EXPECT_TRUE(store.fileTagAssignments().contains("/x/z.txt"));
    EXPECT_TRUE(asideFiles().isEmpty());
}

// A broken tags.json is kept aside (not replaced in place), the defaults take its name, and the
// tag manager has a sentence to show; a broken file_tags.json is kept aside too.
TEST(TagStore, FilesThatDoNotReadAreSetAsideBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        QByteArray tags;
    };
    const Case cases[] = {
        {"invalid JSON", "[{\"id\":"},
        {"an element without colorName", R"([{"id":"0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9","name":"Work"}])"},
        {"not a list", R"({"id":"x"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        write(tagsFile(), c.tags);
        write(assignmentsFile(), "not json");
        LibraryMetadataManager store(folder());
        EXPECT_EQ(names(store.tags()), QStringList({"Important:red", "Work:blue", "Personal:green", "Archive:gray"}));
        EXPECT_TRUE(store.fileTagAssignments().isEmpty());
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 2) << aside.join(", ").toStdString();
        EXPECT_TRUE(aside[0].startsWith("file_tags.json.unreadable-"));
        EXPECT_TRUE(aside[1].startsWith("tags.json.unreadable-"));
        EXPECT_EQ(read(folder() + "/" + aside[1]), c.tags) << "the old list is kept whole";
        EXPECT_EQ(read(folder() + "/" + aside[0]), "not json");
        EXPECT_TRUE(store.loadNotice().contains("tags.json could not be read; it was kept as " + aside[1] + " and the default tags were written"))
            << store.loadNotice().toStdString();
        EXPECT_TRUE(store.loadNotice().contains("file_tags.json could not be read")) << store.loadNotice().toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(read(tagsFile())).array().size(), 4);
    }
}

TEST(TagStore, TagOperations)
{
    LibraryMetadataManager store(folder());
    const QUuid work = store.tags()[1].id;
    const QString path = "/m/a.txt";

    // An update of an id that is not there writes neither file.
    QFile::remove(tagsFile());
    store.updateTag({kOther, "Ghost", "red"});
    EXPECT_FALSE(QFileInfo::exists(tagsFile()));
    EXPECT_FALSE(QFileInfo::exists(assignmentsFile()));

    // Adding twice keeps one id and writes both times.
    store.addTag(work, path);
    QFile::remove(assignmentsFile());
    store.addTag(work, path);
    EXPECT_TRUE(QFileInfo::exists(assignmentsFile()));
    EXPECT_EQ(store.fileTagAssignments().value(path).size(), 1);
    EXPECT_TRUE(store.fileHasTag(work, path));
    EXPECT_EQ(names(store.tagsForFile(path)), QStringList{"Work:blue"});

    // A rename keeps the id, so the file shows the new name.
    store.updateTag({work, "Job", "blue"});
    EXPECT_EQ(names(store.tagsForFile(path)), QStringList{"Job:blue"});

    // Removing the last tag of a file drops its entry; deleting a tag leaves an empty set.
    store.removeTag(work, path);
    EXPECT_FALSE(store.fileTagAssignments().contains(path));
    EXPECT_EQ(read(assignmentsFile()), "{}");
    store.addTag(work, path);
    store.deleteTag(work);
    EXPECT_TRUE(store.fileTagAssignments().contains(path));
    EXPECT_TRUE(store.tagsForFile(path).isEmpty());
    EXPECT_EQ(read(assignmentsFile()), R"({"\/m\/a.txt":[]})");
    EXPECT_FALSE(names(store.tags()).contains("Job:blue"));

    // An id of no tag is stored but never shown.
    store.addTag(kOther, path);
    EXPECT_TRUE(store.fileHasTag(kOther, path));
    EXPECT_TRUE(store.tagsForFile(path).isEmpty());

    // A colour this build does not know shows blue and is written back as it was.
    const QUuid important = store.tags()[0].id;
    store.updateTag({important, "Important", "Red"});
    EXPECT_EQ(store.tags()[0].color(), FileTagColor::blue);
    LibraryMetadataManager again(folder());
    EXPECT_EQ(again.tags()[0].colorName, "Red");
}

TEST(TagStore, ForgettingAPathDropsItsTagsAndThoseOfWhatAFolderHeld)
{
    LibraryMetadataManager store(folder());
    const QUuid id = store.tags()[0].id;
    for (const char* p : {"/q/Audio/one.wav", "/q/Audio/set", "/q/Audio/set/inner.wav", "/q/Audio/settings.wav", "/"})
        store.addTag(id, p);
    store.forgetPath("/q/Audio/one.wav");
    EXPECT_FALSE(store.fileTagAssignments().contains("/q/Audio/one.wav"));
    store.forgetPath("/q/Audio/set", true);
    EXPECT_EQ(QSet<QString>(store.fileTagAssignments().keyBegin(), store.fileTagAssignments().keyEnd()),
              QSet<QString>({"/q/Audio/settings.wav", "/"}))
        << "a name that only begins like the folder stays";
    LibraryMetadataManager again(folder());
    EXPECT_EQ(again.fileTagAssignments().size(), 2);
}
