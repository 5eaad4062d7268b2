// Files of the user's content are written whole and readable by the user only, whatever the
// umask says: the one writer, the folders it makes, the app folders made private at launch,
// the database and its companions, and what logs may say about a file or an address.

#include "Platform/AppPaths.h"
#include "Platform/Database.h"
#include "Platform/LogText.h"
#include "Platform/PrivateFile.h"

#include "FileModes.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

using FileModes::OpenUmask;

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}

TEST(PrivateFile, WritesWholeFilesOnlyTheUserCanRead)
{
    OpenUmask umask;
    const QString home = TestSupport::homeFolder();
    // New folders are made one level at a time, each 0700; then a new file in them.
    const QString deep = home + "/a/b/c/notes.json";
    EXPECT_FALSE(PrivateFile::write(deep, "{}")) << "a missing folder is the caller's to make";
    ASSERT_TRUE(AppPaths::ensureFolder(home + "/a/b/c"));
    ASSERT_TRUE(PrivateFile::write(deep, "{}"));
    EXPECT_EQ(contents(deep), "{}");
    EXPECT_EQ(FileModes::of(deep), 0600);
    for (const QString& folder : {home + "/a", home + "/a/b", home + "/a/b/c"})
        EXPECT_EQ(FileModes::of(folder), 0700) << folder.toStdString();
    // A file that was open to others is replaced by a private one.
    const QString open = home + "/open.txt";
    {
        QFile f(open);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_EQ(FileModes::of(open), 0644);
    ASSERT_TRUE(PrivateFile::write(open, "new"));
    EXPECT_EQ(contents(open), "new");
    EXPECT_EQ(FileModes::of(open), 0600);
    // A folder that exists keeps its mode: the writer does not decide over the user's folders.
    QDir().mkpath(home + "/Shared");
    QFile::setPermissions(home + "/Shared", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther);
    ASSERT_TRUE(PrivateFile::write(home + "/Shared/export.srt", "1"));
    EXPECT_EQ(FileModes::of(home + "/Shared"), 0755);
    EXPECT_EQ(FileModes::of(home + "/Shared/export.srt"), 0600);
    // A program the app installs runs for its owner only.
    ASSERT_TRUE(PrivateFile::write(home + "/tool", "#!/bin/sh\n", PrivateFile::ownerAll));
    EXPECT_EQ(FileModes::of(home + "/tool"), 0700);
    // Nothing is left beside them.
    for (const QString& folder : {home, home + "/a/b/c", home + "/Shared"})
        EXPECT_TRUE(QDir(folder).entryList({"*" + QString(PrivateFile::partialSuffix)}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(PrivateFile, AFailureNamesTheFileAndKeepsTheOldOne)
{
    const QString home = TestSupport::homeFolder();
    // No folder where the file should go.
    ASSERT_TRUE(PrivateFile::write(home + "/blocker", "x"));
    const auto failed = PrivateFile::write(home + "/blocker/settings.json", "{}");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().contains("settings.json")) << failed.error().toStdString();
    EXPECT_FALSE(failed.error().contains(home)) << "the folder can name the user: " << failed.error().toStdString();
    // A target that cannot be replaced (a folder in its place) keeps what it had.
    QDir().mkpath(home + "/taken/inside");
    EXPECT_FALSE(PrivateFile::write(home + "/taken", "x"));
    EXPECT_TRUE(QFileInfo(home + "/taken/inside").isDir());
    EXPECT_TRUE(QDir(home).entryList({"*" + QString(PrivateFile::partialSuffix)}, QDir::Files | QDir::Hidden).isEmpty());
}

// A stream of many appends, longer than the part it keeps in memory: the target holds what it
// had until the commit, then all of it, a header rewritten both after it reached the disk and
// while still pending; dropped before the commit, or failing, it leaves the target as it was.
TEST(PrivateFile, AStreamIsWrittenWholeOrNotAtAll)
{
    OpenUmask umask;
    const QString home = TestSupport::homeFolder();
    const QString target = home + "/export.wav";
    auto partials = [&] { return QDir(home).entryList({"*" + QString(PrivateFile::partialSuffix)}, QDir::Files | QDir::Hidden); };
    QByteArray expected;
    for (int i = 0; expected.size() < 700 * 1024; ++i)
        expected += QByteArray::number(i) + ' ';
    ASSERT_TRUE(PrivateFile::write(target, "old"));

    {
        auto stream = PrivateFile::Stream::open(target);
        ASSERT_TRUE(stream) << stream.error().toStdString();
        for (qsizetype at = 0; at < expected.size(); at += 999) {
            ASSERT_TRUE(stream->append(expected.constData() + at, std::min<qsizetype>(999, expected.size() - at)));
            ASSERT_EQ(contents(target), "old") << "the target changed before the commit, at " << at;
        }
        ASSERT_EQ(stream->size(), expected.size());
        expected.replace(0, 4, "HEAD");                        // in the file already
        expected.replace(expected.size() - 3, 3, "END");       // still pending
        expected.replace(256 * 1024 - 2, 4, "JOIN");           // across the two
        ASSERT_TRUE(stream->overwrite(0, "HEAD", 4));
        ASSERT_TRUE(stream->overwrite(expected.size() - 3, "END", 3));
        ASSERT_TRUE(stream->overwrite(256 * 1024 - 2, "JOIN", 4));
        EXPECT_FALSE(stream->overwrite(expected.size() - 1, "XY", 2)) << "past the end";
        // A refused overwrite is a failure of the stream: nothing of it is committed.
        EXPECT_FALSE(stream->commit());
        EXPECT_EQ(contents(target), "old");
    }
    EXPECT_TRUE(partials().isEmpty());

    {
        auto stream = PrivateFile::Stream::open(target);
        ASSERT_TRUE(stream);
        ASSERT_TRUE(stream->append(expected.constData(), expected.size()));
        ASSERT_TRUE(stream->commit());
    }
    EXPECT_EQ(contents(target), expected);
    EXPECT_EQ(FileModes::of(target), 0600);
    EXPECT_TRUE(partials().isEmpty());

    // Dropped before its commit.
    {
        auto stream = PrivateFile::Stream::open(target);
        ASSERT_TRUE(stream);
        ASSERT_TRUE(stream->append(expected.constData(), expected.size()));
        EXPECT_FALSE(partials().isEmpty());
    }
    EXPECT_EQ(contents(target), expected);
    EXPECT_TRUE(partials().isEmpty());

    // No folder: the error names the file.
    const auto nowhere = PrivateFile::Stream::open(home + "/missing/book.wav");
    ASSERT_FALSE(nowhere);
    EXPECT_TRUE(nowhere.error().contains("book.wav")) << nowhere.error().toStdString();

    // A write the system refuses (files may not grow past 300 KB here): the appends stop, the
    // commit says why, and the target keeps what it had.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 300 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool appended = true;
    std::expected<void, QString> committed;
    {
        auto stream = PrivateFile::Stream::open(target);
        ASSERT_TRUE(stream);
        for (qsizetype at = 0; at < expected.size() && appended; at += 4096)
            appended = stream->append(expected.constData() + at, std::min<qsizetype>(4096, expected.size() - at));
        committed = stream->commit();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(appended);
    ASSERT_FALSE(committed);
    EXPECT_TRUE(committed.error().contains("export.wav")) << committed.error().toStdString();
    EXPECT_FALSE(committed.error().contains(home)) << committed.error().toStdString();
    EXPECT_EQ(contents(target), expected);
    EXPECT_TRUE(partials().isEmpty());
}

TEST(PrivateFile, LeftoversOfAKilledWriteAreRemovedAndPreparedFilesArePrivate)
{
    OpenUmask umask;
    const QString home = TestSupport::homeFolder();
    QDir().mkpath(home + "/data/Meetings");
    const QString leftover = home + "/data/Meetings/meetings.json.Ab12Cd34" + PrivateFile::partialSuffix;
    const QString kept = home + "/data/Meetings/meetings.json";
    for (const QString& path : {leftover, kept}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(PrivateFile::removeLeftovers(home + "/data"), 1);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(kept));

    const QString recording = home + "/data/Meetings/meeting.m4a";
    ASSERT_TRUE(PrivateFile::prepare(recording));
    EXPECT_EQ(FileModes::of(recording), 0600);
    EXPECT_EQ(QFileInfo(recording).size(), 0);
    ASSERT_EQ(FileModes::of(kept), 0644);
    ASSERT_TRUE(PrivateFile::prepare(kept));
    EXPECT_EQ(FileModes::of(kept), 0600);
}

TEST(PrivateFile, TheAppFoldersArePrivateAtLaunchAndTheStoreWithThem)
{
    OpenUmask umask;
    // Folders of an earlier version, open to others.
    for (const QString& folder : {AppPaths::dataFolder(), AppPaths::configFolder()}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(FileModes::of(folder), 0755);
    }
    EXPECT_TRUE(AppPaths::securePrivateFolders().isEmpty());
    for (const QString& folder : {AppPaths::dataFolder(), AppPaths::configFolder(), AppPaths::cacheFolder()})
        EXPECT_EQ(FileModes::of(folder), 0700) << folder.toStdString();

    // The database and the companions SQLite makes beside it.
    const QString store = AppPaths::dataFolder() + "/default.store";
    {
        auto db = Database::open(store);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE((*db)->enableWriteAheadLog().has_value());
        ASSERT_TRUE((*db)->execute("CREATE TABLE t(x)").has_value());
        ASSERT_TRUE((*db)->execute("INSERT INTO t VALUES (1)").has_value());
        for (const char* companion : {"", "-wal", "-shm"})
            if (QFileInfo::exists(store + companion))
                EXPECT_EQ(FileModes::of(store + companion), 0600) << companion;
        EXPECT_TRUE(QFileInfo::exists(store + "-wal"));
    }
}

TEST(LogText, SaysWhatKindOfThingNotWhichOne)
{
    EXPECT_EQ(LogText::address("https://mail.example.org/inbox/42"), "an address (host of 16 characters)");
    EXPECT_EQ(LogText::address("docs.example.com/page"), "an address (host of 16 characters)");
    EXPECT_EQ(LogText::address("not an address"), "an address without a host");
    const QString docs = AppPaths::documentsFolder();
    EXPECT_EQ(LogText::path(docs + "/Quorvel/Subtitles/Holiday in Rome.srt"), "a .srt file under Documents");
    EXPECT_EQ(LogText::path(AppPaths::dataFolder() + "/settings.json"), "a .json file in the app's data folder");
    EXPECT_EQ(LogText::path(AppPaths::configFolder() + "/settings.json"), "a .json file in the app's settings folder");
    EXPECT_EQ(LogText::path("/srv/shared/Secret plans.final draft"), "a file elsewhere");
    EXPECT_EQ(LogText::path("/srv/x/report.TXT"), "a .txt file elsewhere");
}
