// The dictation history: entries newest first (500 kept), the frequent phrases, the stored file
// form, and a damaged file that loses nothing.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TextProcessing/DictationHistory.h"

namespace {

QJsonObject readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList asideFiles(const QString& folder, const QString& marker)
{
    return QDir(folder).entryList({"dictation_history.json" + marker + "*"}, QDir::Files);
}

TEST(DictationHistory, EntriesAndTheStoredForm)
{
    QTemporaryDir dir;
    DictationHistory history(dir.path());
    history.addEntry("  ", "Editor");
    EXPECT_TRUE(history.entries().isEmpty());
    EXPECT_FALSE(QFile::exists(history.filePath()));
    history.addEntry(" Hello there ", std::nullopt);
    history.addEntry("Second one", QString("Editor"));
    ASSERT_EQ(history.entries().size(), 2);
    EXPECT_EQ(history.entries()[0].text, "Second one");
    EXPECT_EQ(history.entries()[1].text, " Hello there ");

    const QJsonObject stored = readFile(history.filePath());
    ASSERT_TRUE(stored.value("entries").isArray());
    ASSERT_TRUE(stored.value("frequentPhrases").isArray());
    const QJsonArray entries = stored.value("entries").toArray();
    ASSERT_EQ(entries.size(), 2);
    const QJsonObject newest = entries[0].toObject();
    EXPECT_EQ(newest.value("app").toString(), "Editor");
    EXPECT_EQ(newest.value("id").toString(), newest.value("id").toString().toUpper());
    EXPECT_EQ(newest.value("id").toString().size(), 36);
    EXPECT_TRUE(newest.value("timestamp").isDouble());
    EXPECT_GT(newest.value("timestamp").toDouble(), 7e8); // seconds since 2001
    EXPECT_FALSE(entries[1].toObject().contains("app"));

    DictationHistory reread(dir.path());
    EXPECT_EQ(reread.entries(), history.entries());
}

TEST(DictationHistory, KeepsTheNewest500)
{
    QTemporaryDir dir;
    DictationHistory history(dir.path());
    for (int i = 0; i <= 500; ++i)
        history.addEntry(QString("entry %1").arg(i), std::nullopt);
    ASSERT_EQ(history.entries().size(), 500);
    EXPECT_EQ(history.entries().first().text, "entry 500");
    EXPECT_EQ(history.entries().last().text, "entry 1");
}

TEST(DictationHistory, FrequentPhrases)
{
    struct Case {
        QStringList texts;
        QStringList phrases; // in any order
    };
    const Case cases[] = {
        {{"Thank you so much", "thank you so much!"}, {"thank you", "you so", "thank you so"}},
        {{"single", "single"}, {}},
        {{"words\nby\nlines", "words\nby\nlines"}, {}},
        {{"ok go", "ok go"}, {"ok go"}},
        {{"a b", "a b"}, {}},
        {{"go to the go to the"}, {"go to", "to the", "go to the"}},
    };
    for (const Case& c : cases) {
        QStringList got = DictationHistory::frequentPhrasesOf(c.texts);
        QStringList want = c.phrases;
        got.sort();
        want.sort();
        EXPECT_EQ(got, want) << c.texts.join(" | ").toStdString();
    }
    // The most frequent first, at most the limit.
    QStringList texts;
    for (int i = 0; i < 60; ++i)
        texts << QString("alpha%1 beta%1").arg(i) << QString("alpha%1 beta%1").arg(i);
    texts << "alpha7 beta7";
    const QStringList top = DictationHistory::frequentPhrasesOf(texts);
    ASSERT_EQ(top.size(), 50);
    EXPECT_EQ(top.first(), "alpha7 beta7");
}

TEST(DictationHistory, ABadEntryIsSkippedAndTheFileKeptAside)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("dictation_history.json");
    const QByteArray original = R"({"entries":[
        {"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"kept one","timestamp":788918400.5,"app":"Editor"},
        {"id":"0B7D0F40-8C0D-4E5C-9A3A-1C2D3E4F5A6B","text":"no time"},
        {"id":"5A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9","text":"kept two","timestamp":788918300,"app":null}
    ],"frequentPhrases":["kept one"]})";
    writeFile(path, original);
    DictationHistory history(dir.path());
    ASSERT_EQ(history.entries().size(), 2);
    EXPECT_EQ(history.entries()[0].text, "kept one");
    EXPECT_EQ(history.entries()[1].app, std::nullopt);
    EXPECT_EQ(history.frequentPhrases(), QStringList{"kept one"});
    const QStringList aside = asideFiles(dir.path(), ".bad-records-");
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(dir.path()).filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);

    history.addEntry("new one", std::nullopt);
    EXPECT_EQ(readFile(path).value("entries").toArray().size(), 3);
}

TEST(DictationHistory, AnUnreadableFileIsMovedAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("dictation_history.json");
    writeFile(path, "{ not json");
    DictationHistory history(dir.path());
    EXPECT_TRUE(history.entries().isEmpty());
    const QStringList aside = asideFiles(dir.path(), ".unreadable-");
    ASSERT_EQ(aside.size(), 1);
    history.addEntry("after", std::nullopt);
    QFile kept(QDir(dir.path()).filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
}

TEST(DictationHistory, TheEarlierBareArrayFormIsReadAndKept)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("dictation_history.json");
    writeFile(path, R"([{"text":"old words here","timestamp":788918400,"app":"Editor"}])");
    DictationHistory history(dir.path());
    ASSERT_EQ(history.entries().size(), 1);
    EXPECT_EQ(history.entries()[0].text, "old words here");
    EXPECT_FALSE(history.entries()[0].id.isNull());
    EXPECT_EQ(asideFiles(dir.path(), ".bad-records-").size(), 1);
}

} // namespace

TEST(DictationHistory, TemporaryCopiesLeftByACrashAreRemovedAtStart)
{
    QTemporaryDir dir;
    const QString leftover = dir.filePath("dictation_history.json.Qw3rT9");
    QFile f(leftover);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"entries\":[]}");
    f.close();
    DictationHistory history(dir.path());
    EXPECT_FALSE(QFile::exists(leftover));
}
