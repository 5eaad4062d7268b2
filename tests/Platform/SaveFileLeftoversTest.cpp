// The temporary files a write cut short leaves beside a store's file: only those of the store's
// own files go, never the file itself, a set-aside copy or a name a person chose.

#include "Platform/SaveFileLeftovers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SaveFileLeftovers, RemovesOnlyTheTemporaryCopiesOfOwnFiles)
{
    QTemporaryDir dir;
    struct Row {
        const char* name;
        bool removed;
    };
    const Row rows[] = {
        {"history.json", false},
        {"history.json.Ab3dE9", true},
        {"history.json.x7QQ0a", true},
        {"history.json.backup", false},         // a word, not six random characters
        {"history.json.unreadable-1700000000", false},
        {"history.json.Ab3dE", false},          // five characters
        {"other.json.Ab3dE9", false},           // another store's file
        {"samples-2026-03-04.journal.Zz9Yy8", false},
    };
    for (const Row& r : rows) {
        QFile f(dir.filePath(QString::fromLatin1(r.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stale user data");
    }
    EXPECT_EQ(SaveFileLeftovers::removeFor(dir.filePath("history.json")), 2);
    for (const Row& r : rows)
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(r.name))), !r.removed) << r.name;

    EXPECT_EQ(SaveFileLeftovers::remove(dir.path(), [](const QString& name) { return name.endsWith(".journal"); }), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("samples-2026-03-04.journal.Zz9Yy8")));
    EXPECT_EQ(SaveFileLeftovers::removeFor(dir.filePath("missing-folder/x.json")), 0);
}
