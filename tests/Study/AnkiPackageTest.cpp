// The Anki package of a deck: its pieces (CRC-32, SHA-1, the note checksum, names and escapes),
// then whole packages checked from outside: `unzip -t`, Python's zipfile and sqlite3 for the
// archive's offsets and CRCs and every row of the collection, and anki-reader (from the npm
// registry, under Node) for what an Anki reader makes of them.

#include "Study/AnkiPackageBuilder.h"

#include "FileModes.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using Flashcard = TranscriptionFlashcards::Flashcard;

namespace {
constexpr qint64 kNowSeconds = 1767225600; // 2026-01-01 00:00:00 UTC

Flashcard card(const QString& front, const QString& back)
{
    Flashcard c;
    c.id = front;
    c.front = front;
    c.back = back;
    c.tag = "ignored";
    c.intervalDays = 9;
    return c;
}

struct ProcessRun {
    int exitCode = -1;
    QString output;
};
ProcessRun run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll()).trimmed()};
}

QString folder() { return QDir(TestSupport::homeFolder()).filePath("anki"); }
AnkiPackageBuilder::Options options() { return {folder(), [] { return kNowSeconds; }}; }
QString script(const char* name) { return QStringLiteral(QUORVEL_STUDY_TEST_DIR "/") + QLatin1String(name); }
}

TEST(AnkiPieces, ChecksumsAndHashes)
{
    EXPECT_EQ(AnkiPackageBuilder::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(AnkiPackageBuilder::crc32(""), 0u);
    EXPECT_EQ(AnkiPackageBuilder::sha1("abc").toHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(AnkiPackageBuilder::sha1("").toHex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(AnkiPackageBuilder::sha1(QByteArray(1000, 'a')).toHex(), "291e9a6c66994949b57ba5e650361e98fc36b1ba") << "several blocks";
    EXPECT_EQ(AnkiPackageBuilder::fieldChecksum("abc"), 2845392438);
}

TEST(AnkiPieces, NamesAndEscapes)
{
    const std::pair<const char*, const char*> stems[] = {
        {"Cells + Tissues / A:B", "Cells - Tissues - A-B"}, {"  Spaced  ", "Spaced"}, {"Été_2026-x", "Été_2026-x"},
        {"tab\there", "tab-here"}, {"", ""}, {"   ", ""}, {"🙂 face", "- face"},
    };
    for (const auto& [name, stem] : stems)
        EXPECT_EQ(AnkiPackageBuilder::safeFileName(QString::fromUtf8(name)), QString::fromUtf8(stem)) << name;
    EXPECT_EQ(AnkiPackageBuilder::safeFileName(QString("n").repeated(300)).size(), AnkiPackageBuilder::maxStemLength);
    EXPECT_EQ(AnkiPackageBuilder::escapedDeckName("a\"b\\c"), "a\\\"b\\\\c");
    EXPECT_EQ(AnkiPackageBuilder::escapedDeckName("tab\tline\nend"), "tab\\tline\\nend");
    EXPECT_EQ(AnkiPackageBuilder::htmlEscaped("a < b & c > d\n&amp;"), "a &lt; b &amp; c &gt; d<br>&amp;amp;");
    const QJsonDocument decks = QJsonDocument::fromJson(AnkiPackageBuilder::decksJSON("Bio \"1\" \\ \t x", kNowSeconds).toUtf8());
    ASSERT_TRUE(decks.isObject()) << "the decks text stays JSON";
    EXPECT_EQ(decks.object().value(QString::number(AnkiPackageBuilder::deckId)).toObject().value("name").toString(), "Bio \"1\" \\ \t x");
    EXPECT_TRUE(QJsonDocument::fromJson(AnkiPackageBuilder::modelsJSON(kNowSeconds).toUtf8()).isObject());
}

TEST(AnkiPackages, EachPackagePassesTheOutsideReaders)
{
    struct Case {
        QString deck;
        QList<Flashcard> cards;
        QString fileName;
    };
    const QList<Case> cases = {
        {"Biology \"101\" \\ part\tone", {card("a < b & c\nsecond line", "<b>bold</b> & more"), card("abc", "Back 2")}, "Biology -101- - part-one.apkg"},
        {"Empty deck", {}, "Empty deck.apkg"},
        {"   ", {card("Q", "A")}, "Quorvel-flashcards.apkg"},
        {"Cells + Tissues / A:B", {card("Ünïcödé ✓", "Ответ")}, "Cells - Tissues - A-B.apkg"},
    };
#ifdef QUORVEL_ANKI_READER_DIR
    const QString reader = QStringLiteral(QUORVEL_ANKI_READER_DIR);
#else
    const QString reader;
    if (TestSupport::insideTestServices())
        ADD_FAILURE() << "anki-reader was not set up (scripts/setup needs npm)";
#endif
    const FileModes::OpenUmask umask;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deck.toStdString());
        const auto built = AnkiPackageBuilder::build(c.deck, c.cards, options());
        ASSERT_TRUE(built) << built.error().description().toStdString();
        EXPECT_EQ(*built, QDir(folder()).filePath(c.fileName));
        EXPECT_EQ(FileModes::of(*built), 0600);
        EXPECT_EQ(FileModes::of(folder()), 0700);
        EXPECT_TRUE(QDir(folder()).entryList({"apkg-build-*"}, QDir::Dirs).isEmpty()) << "the work folder is gone";

        const ProcessRun unzip = run("unzip", {"-t", *built});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();

        QJsonArray pairs;
        for (const Flashcard& f : c.cards)
            pairs.append(QJsonArray{f.front, f.back});
        const QString expected = QDir(TestSupport::homeFolder()).filePath("expected.json");
        QFile file(expected);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"deck", c.deck}, {"cards", pairs}, {"nowSeconds", kNowSeconds}}).toJson());
        file.close();
        const ProcessRun python = run("/usr/bin/python3", {script("check_apkg.py"), *built, expected});
        EXPECT_EQ(python.output, "ok");

        if (reader.isEmpty())
            continue;
        const ProcessRun node = run("node", {script("read_apkg.mjs"), reader, *built});
        ASSERT_EQ(node.exitCode, 0) << node.output.toStdString();
        const QJsonArray decks = QJsonDocument::fromJson(node.output.toUtf8()).object().value("decks").toArray();
        QJsonObject ours;
        int named = 0;
        for (const QJsonValue& d : decks)
            if (d.toObject().value("name").toString() == c.deck) {
                ++named;
                ours = d.toObject();
            }
        ASSERT_EQ(named, 1) << node.output.toStdString();
        EXPECT_EQ(ours.value("id").toString(), QString::number(AnkiPackageBuilder::deckId));
        const QJsonArray cards = ours.value("cards").toArray();
        ASSERT_EQ(cards.size(), c.cards.size());
        for (int i = 0; i < cards.size(); ++i) {
            const QString front = AnkiPackageBuilder::htmlEscaped(c.cards[i].front), back = AnkiPackageBuilder::htmlEscaped(c.cards[i].back);
            // Cards come out by id, which follows the deck's order.
            const QJsonObject read = cards[i].toObject();
            EXPECT_EQ(read.value("question").toString(), front);
            EXPECT_EQ(read.value("answer").toString(), front + "<hr id=\"answer\">" + back);
        }
    }
}

TEST(AnkiPackages, ASecondExportReplacesTheFirstAndAFailureSaysWhy)
{
    const auto first = AnkiPackageBuilder::build("Deck", {card("one", "1")}, options());
    ASSERT_TRUE(first);
    const QByteArray before = [&] { QFile f(*first); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const auto second = AnkiPackageBuilder::build("Deck", {card("one", "1"), card("two", "2")}, options());
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    QFile f(*second);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_NE(f.readAll(), before) << "the second deck is in it";
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Deck.apkg"});

    // A folder that cannot be made: the file system's reason, nothing written.
    QFile blocker(QDir(TestSupport::homeFolder()).filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto refused = AnkiPackageBuilder::build("Deck", {card("one", "1")}, {blocker.fileName() + "/anki", [] { return kNowSeconds; }});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AnkiPackageBuilder::BuilderError::Kind::fileFailed);
    EXPECT_FALSE(refused.error().description().isEmpty());
    EXPECT_EQ((AnkiPackageBuilder::BuilderError{AnkiPackageBuilder::BuilderError::Kind::sqliteOpenFailed, 14, {}}.description()), "SQLite open failed (code 14).");
    EXPECT_EQ((AnkiPackageBuilder::BuilderError{AnkiPackageBuilder::BuilderError::Kind::sqliteExecFailed, 0, "no such table"}.description()),
              "SQLite error: no such table.");
}

TEST(AnkiPackages, TheArchiveHasTheExactOffsets)
{
    const QByteArray collection(1000, 'x');
    const auto archive = AnkiPackageBuilder::zipArchive({{"collection.anki2", collection}, {"media", "{}"}});
    ASSERT_TRUE(archive);
    const qsizetype s = collection.size();
    EXPECT_EQ(archive->size(), s + 218);
    EXPECT_EQ(archive->mid(46 + s, 4), QByteArray("PK\x03\x04", 4));
    EXPECT_EQ(archive->mid(s + 83, 4), QByteArray("PK\x01\x02", 4));
    EXPECT_EQ(archive->mid(s + 83 + 113, 4), QByteArray("PK\x05\x06", 4));
}
