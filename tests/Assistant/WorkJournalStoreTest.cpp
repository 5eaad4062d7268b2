// The encrypted journal store: sealing against published AES-GCM vectors, the file format,
// day files across midnight and a daylight-saving day, pruning, and what happens to files that
// do not open (a key that is refused for a while, a damaged file).

#include "WorkJournalTestSupport.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

const QTimeZone storeBerlin("Europe/Berlin");

struct JournalStoreTest : ::testing::Test {
    std::shared_ptr<MemoryJournalKey> key = std::make_shared<MemoryJournalKey>();
    std::unique_ptr<WorkJournalStore> store = makeStore();
    std::unique_ptr<WorkJournalStore> makeStore() { return std::make_unique<WorkJournalStore>(journalFolder(), key, storeBerlin); }
    QString file(const QString& name) const { return QDir(journalFolder()).filePath(name); }
    QByteArray plaintextOf(const QString& name) const
    {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return WorkJournalCrypto::open(key->bytes, f.readAll(), WorkJournalStore::associatedData(name)).value_or(QByteArray("<does not open>"));
    }
};

}

TEST(JournalCrypto, SealingMatchesPublishedGcmVectors)
{
    // AES-256-GCM, 96-bit IV, no additional data (McGrew and Viega, test cases 13 to 15).
    struct Vector { const char *key, *iv, *plain, *cipher, *tag; };
    const Vector vectors[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "",
         "530f8afbc74536b9a963b4f1c4cb738b"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
         "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
         "b094dac5d93471bdec1a502270e3cc6c"},
    };
    for (const Vector& v : vectors) {
        const auto sealed = WorkJournalCrypto::seal(hex(v.key), hex(v.plain), hex(v.iv));
        ASSERT_TRUE(sealed.has_value());
        EXPECT_EQ(sealed->toHex(), QByteArray(v.iv) + v.cipher + v.tag);
        EXPECT_EQ(WorkJournalCrypto::open(hex(v.key), *sealed).value_or("x"), hex(v.plain));
    }
    // One flipped bit anywhere, a short box or another key: nothing opens.
    QByteArray box = *WorkJournalCrypto::seal(hex(vectors[2].key), "journal");
    EXPECT_EQ(box.size(), 12 + 7 + 16);
    QByteArray flipped = box;
    flipped[14] = static_cast<char>(flipped[14] ^ 1);
    EXPECT_EQ(WorkJournalCrypto::open(hex(vectors[2].key), flipped).error(), WorkJournalCrypto::Error::authenticationFailed);
    EXPECT_EQ(WorkJournalCrypto::open(hex(vectors[2].key), box.left(27)).error(), WorkJournalCrypto::Error::tooShort);
    EXPECT_EQ(WorkJournalCrypto::open(QByteArray(32, 1), box).error(), WorkJournalCrypto::Error::authenticationFailed);
    // Two seals of the same text never share a nonce.
    EXPECT_NE(WorkJournalCrypto::seal(QByteArray(32, 1), "a")->left(12), WorkJournalCrypto::seal(QByteArray(32, 1), "a")->left(12));
}

TEST_F(JournalStoreTest, DayFileIsTheSealedCompactArrayInFieldOrder)
{
    store->nonceSource = [] { return hex("cafebabefacedbaddecaf888"); };
    WorkJournalSample sample{"S1", QDateTime(QDate(2026, 3, 4), QTime(9, 15, 30, 700), QTimeZone::utc()), "Editor \"x\"",
                             "org.example.editor", std::nullopt, QStringLiteral("line\nnext")};
    store->append(sample);
    const QByteArray expected =
        R"([{"id":"S1","timestamp":"2026-03-04T09:15:30Z","appName":"Editor \"x\"","bundleID":"org.example.editor","text":"line\nnext"}])";
    QFile f(file("samples-2026-03-04.journal"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), *WorkJournalCrypto::seal(key->bytes, expected, hex("cafebabefacedbaddecaf888"),
                                                    "quorvel-work-journal:samples-2026-03-04.journal"));
    EXPECT_EQ(QFileInfo(file("samples-2026-03-04.journal")).permissions() & modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(journalFolder()).permissions() & modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    store->upsertSummary(WorkJournalSummary{"D1", WorkJournalSummaryKind::day, QDateTime(QDate(2026, 3, 4), QTime(0, 0), storeBerlin),
                                            "You wrote.", "local_llm", QDateTime(QDate(2026, 3, 5), QTime(1, 0), QTimeZone::utc())});
    EXPECT_EQ(plaintextOf("summaries.journal"),
              R"([{"id":"D1","kind":"day","periodStart":"2026-03-03T23:00:00Z","text":"You wrote.","engine":"local_llm","createdAt":"2026-03-05T01:00:00Z"}])");

    // In memory the exact time stays; after a restart whole seconds come back.
    EXPECT_EQ(store->allSamples().first().timestamp.time().msec(), 700);
    store = makeStore();
    const auto reread = store->allSamples();
    ASSERT_EQ(reread.size(), 1);
    EXPECT_EQ(reread.first().timestamp, QDateTime(QDate(2026, 3, 4), QTime(9, 15, 30), QTimeZone::utc()));
    EXPECT_EQ(reread.first().text, sample.text);
    EXPECT_FALSE(reread.first().windowTitle.has_value());
    EXPECT_EQ(store->summaries().size(), 1);
}

TEST_F(JournalStoreTest, NothingWrittenReadsEmptyAndMakesNoFolder)
{
    EXPECT_TRUE(store->allSamples().isEmpty());
    EXPECT_TRUE(store->summaries().isEmpty());
    EXPECT_TRUE(store->samples(at("2026-03-04 00:00:00", storeBerlin), at("2026-03-06 00:00:00", storeBerlin)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(journalFolder()));
    EXPECT_EQ(store->revision(), 0);
}

TEST_F(JournalStoreTest, RangesFollowLocalDaysAcrossMidnightAndDaylightSaving)
{
    // 29 March 2026 is a 23-hour day in Berlin; samples go to the day file of their local date.
    const auto a = sampleAt(at("2026-03-28 23:50:00", storeBerlin), "A");
    const auto b = sampleAt(at("2026-03-29 00:10:00", storeBerlin), "B");
    const auto c = sampleAt(at("2026-03-29 23:30:00", storeBerlin), "C");
    const auto d = sampleAt(at("2026-03-30 00:05:00", storeBerlin), "D");
    const auto early = sampleAt(at("2026-03-28 08:00:00", storeBerlin), "Early");
    for (const auto& s : {c, a, d, b, early}) // out of order; the earlier day gets its sample at its end
        store->append(s);
    EXPECT_EQ(store->storedDayKeys(), QStringList({"2026-03-28", "2026-03-29", "2026-03-30"}));
    EXPECT_EQ(store->revision(), 5);

    using L = QList<WorkJournalSample>;
    EXPECT_EQ(store->samples(at("2026-03-28 23:00:00", storeBerlin), at("2026-03-29 01:00:00", storeBerlin)), L({a, b}));
    EXPECT_EQ(store->samples(at("2026-03-29 00:00:00", storeBerlin), at("2026-03-30 00:00:00", storeBerlin)), L({b, c}));
    EXPECT_EQ(store->samples(at("2026-03-29 00:10:00", storeBerlin), at("2026-03-30 00:05:00", storeBerlin)), L({b, c})); // from <= t < to
    EXPECT_TRUE(store->samples(at("2026-03-30 00:00:00", storeBerlin), at("2026-03-29 00:00:00", storeBerlin)).isEmpty());
    EXPECT_EQ(store->allSamples(), L({early, a, b, c, d}));

    store = makeStore(); // read back from the files
    EXPECT_EQ(store->samples(at("2026-03-28 00:00:00", storeBerlin), at("2026-03-31 00:00:00", storeBerlin)).size(), 5);
    const QByteArray day28 = plaintextOf("samples-2026-03-28.journal");
    EXPECT_LT(day28.indexOf("\"A\""), day28.indexOf("\"Early\"")); // append order, not time order
}

TEST_F(JournalStoreTest, SummariesUpsertByKindAndExactStart)
{
    const QDateTime midnight = at("2026-03-04 00:00:00", storeBerlin);
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, midnight.addSecs(3600), "later hour"));
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, midnight, "first"));
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::day, midnight, "the day"));
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, midnight, "second"));
    QStringList texts;
    for (const auto& s : store->summaries())
        texts << s.text;
    EXPECT_EQ(texts, QStringList({"the day", "second", "later hour"}));
    EXPECT_EQ(store->summary(WorkJournalSummaryKind::hour, midnight)->text, "second");
    EXPECT_FALSE(store->summary(WorkJournalSummaryKind::hour, midnight.addMSecs(1)).has_value());
    EXPECT_FALSE(store->summary(WorkJournalSummaryKind::day, midnight.addSecs(3600)).has_value());
}

TEST_F(JournalStoreTest, PruneDropsOnlySamplesOlderThanSevenTimesTwentyFourHours)
{
    const QDateTime now = at("2026-03-20 12:00:00", storeBerlin);
    const QDateTime cutoff = now.addSecs(-604800);
    const auto old1 = sampleAt(cutoff.addSecs(-7200)), old2 = sampleAt(cutoff.addSecs(-1)), atCutoff = sampleAt(cutoff);
    const auto oldDay = sampleAt(now.addDays(-9)), fresh = sampleAt(now.addSecs(-60));
    for (const auto& s : {oldDay, old1, old2, atCutoff, fresh})
        store->append(s);
    const QString freshFile = file("samples-2026-03-20.journal");
    const QDateTime freshWritten = QFileInfo(freshFile).lastModified();
    {
        QFile f(freshFile);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(freshWritten.addSecs(-100), QFileDevice::FileModificationTime));
    }

    const qint64 revision = store->revision();
    store->pruneSamples(now);
    EXPECT_EQ(store->revision(), revision + 1);
    EXPECT_FALSE(QFileInfo::exists(file("samples-2026-03-11.journal")));
    EXPECT_EQ(store->allSamples(), QList<WorkJournalSample>({atCutoff, fresh}));
    EXPECT_EQ(QFileInfo(freshFile).lastModified(), freshWritten.addSecs(-100)); // untouched day not rewritten
    store = makeStore();
    EXPECT_EQ(store->allSamples().size(), 2);

    store->pruneSamples(now); // nothing older left: no change
    EXPECT_EQ(store->revision(), 0);
}

TEST_F(JournalStoreTest, RefusedKeyNeverCostsTheStoredDay)
{
    const auto first = sampleAt(at("2026-03-04 09:00:00", storeBerlin), "First");
    store->append(first);
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, at("2026-03-04 09:00:00", storeBerlin), "kept note"));

    store = makeStore(); // a new run; the keyring refuses for a while
    key->refuse = WorkJournalCryptoError::keychain(2);
    const auto second = sampleAt(at("2026-03-04 09:01:00", storeBerlin), "Second");
    store->append(second);
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, at("2026-03-04 10:00:00", storeBerlin), "new note"));
    ASSERT_TRUE(store->lastError().has_value());
    EXPECT_TRUE(store->lastError()->startsWith("Could not save the work journal: "));
    EXPECT_TRUE(journalLogged("Work journal: could not open samples-2026-03-04.journal"));
    EXPECT_EQ(store->allSamples(), QList<WorkJournalSample>({second})); // what is known now, shown
    EXPECT_EQ(store->revision(), 2);

    key->refuse.reset(); // the keyring answers again: the files are read and the changes join them
    EXPECT_EQ(store->allSamples(), QList<WorkJournalSample>({first, second}));
    EXPECT_EQ(store->summaries().size(), 2);
    EXPECT_FALSE(store->lastError().has_value());
    store = makeStore();
    EXPECT_EQ(store->allSamples(), QList<WorkJournalSample>({first, second}));
    EXPECT_EQ(store->summaries().size(), 2);
}

TEST_F(JournalStoreTest, FileThatFailsWithAGoodKeyIsSetAsideBeforeANewOne)
{
    store->append(sampleAt(at("2026-03-04 09:00:00", storeBerlin)));
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, at("2026-03-04 09:00:00", storeBerlin), "note"));
    key->bytes = QByteArray(32, '\x07'); // sealed under another key now
    {
        QFile tiny(file("samples-2026-03-05.journal"));
        ASSERT_TRUE(tiny.open(QIODevice::WriteOnly));
        tiny.write("short");
    }
    store = makeStore();
    EXPECT_TRUE(store->allSamples().isEmpty());
    EXPECT_TRUE(journalLogged("Work journal: could not open samples-2026-03-04.journal"));
    EXPECT_TRUE(QFileInfo::exists(file("samples-2026-03-04.journal.unreadable")));
    EXPECT_TRUE(QFileInfo::exists(file("samples-2026-03-05.journal.unreadable")));
    const auto fresh = sampleAt(at("2026-03-04 10:00:00", storeBerlin));
    store->append(fresh);
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, at("2026-03-04 10:00:00", storeBerlin), "fresh"));
    EXPECT_TRUE(QFileInfo::exists(file("summaries.journal.unreadable")));
    store = makeStore();
    EXPECT_EQ(store->allSamples(), QList<WorkJournalSample>({fresh}));
    EXPECT_EQ(store->summaries().size(), 1);
}

TEST_F(JournalStoreTest, DeleteAllRemovesFilesAndKey)
{
    store->append(sampleAt(at("2026-03-04 09:00:00", storeBerlin)));
    key->refuse = WorkJournalCryptoError::corruptKey();
    store->append(sampleAt(at("2026-03-04 09:01:00", storeBerlin))); // fails: lastError set
    ASSERT_TRUE(store->lastError().has_value());
    key->refuse.reset();
    const qint64 revision = store->revision();
    store->deleteAll();
    EXPECT_FALSE(QFileInfo::exists(journalFolder()));
    EXPECT_EQ(key->deletes, 1);
    EXPECT_FALSE(store->lastError().has_value());
    EXPECT_EQ(store->revision(), revision + 1);
    EXPECT_TRUE(store->summaries().isEmpty());
    EXPECT_TRUE(store->allSamples().isEmpty());
    store->deleteAll(); // no folder: still deletes the key
    EXPECT_EQ(key->deletes, 2);
}

// A sealed file is bound to its name: a day copied over another day, or over the summaries,
// does not open there (it is set aside), and the day it came from stays as it was.
TEST_F(JournalStoreTest, ADayFileMovedToAnotherNameDoesNotOpen)
{
    const auto monday = sampleAt(at("2026-03-02 09:00:00", storeBerlin), "Monday");
    const auto tuesday = sampleAt(at("2026-03-03 09:00:00", storeBerlin), "Tuesday");
    store->append(monday);
    store->append(tuesday);
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, at("2026-03-03 09:00:00", storeBerlin), "note"));
    ASSERT_TRUE(QFile::remove(file("samples-2026-03-03.journal")));
    ASSERT_TRUE(QFile::copy(file("samples-2026-03-02.journal"), file("samples-2026-03-03.journal")));
    ASSERT_TRUE(QFile::remove(file("summaries.journal")));
    ASSERT_TRUE(QFile::copy(file("samples-2026-03-02.journal"), file("summaries.journal")));

    store = makeStore();
    EXPECT_EQ(store->samples(at("2026-03-02 00:00:00", storeBerlin), at("2026-03-03 00:00:00", storeBerlin)), QList<WorkJournalSample>({monday}));
    EXPECT_TRUE(store->samples(at("2026-03-03 00:00:00", storeBerlin), at("2026-03-04 00:00:00", storeBerlin)).isEmpty());
    EXPECT_TRUE(store->summaries().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file("samples-2026-03-03.journal.unreadable")));
    EXPECT_TRUE(QFileInfo::exists(file("summaries.journal.unreadable")));
}

// Files sealed by an earlier version, without their names, open once: the first use seals them
// again with their names; a file sealed without its name after that does not open.
TEST_F(JournalStoreTest, FilesOfAnEarlierVersionOpenOnceAndAreSealedAgain)
{
    const auto monday = sampleAt(at("2026-03-02 09:00:00", storeBerlin), "Monday");
    const auto summary = summaryOf(WorkJournalSummaryKind::hour, at("2026-03-02 09:00:00", storeBerlin), "earlier note");
    ASSERT_TRUE(QDir().mkpath(journalFolder()));
    auto writeEarlier = [&](const QString& name, const QByteArray& plaintext) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*WorkJournalCrypto::seal(key->bytes, plaintext)); // no associated data
    };
    const QByteArray mondayJson = WorkJournalCoding::encodeSamples({monday});
    writeEarlier("samples-2026-03-02.journal", mondayJson);
    writeEarlier("summaries.journal", WorkJournalCoding::encodeSummaries({summary}));

    EXPECT_EQ(store->allSamples(), QList<WorkJournalSample>({monday}));
    ASSERT_EQ(store->summaries().size(), 1);
    EXPECT_EQ(store->summaries().first().text, "earlier note");
    EXPECT_TRUE(journalLogged("Work journal: 2 file(s) of an earlier version sealed again with their names"));
    EXPECT_EQ(plaintextOf("samples-2026-03-02.journal"), mondayJson);
    QFile resealed(file("samples-2026-03-02.journal"));
    ASSERT_TRUE(resealed.open(QIODevice::ReadOnly));
    EXPECT_FALSE(WorkJournalCrypto::open(key->bytes, resealed.readAll()).has_value()) << "still opens without its name";
    EXPECT_TRUE(QFileInfo::exists(file(WorkJournalStore::formatMarker)));

    // Once sealed again, a file without its name is refused like a damaged one.
    const auto tuesday = sampleAt(at("2026-03-03 09:00:00", storeBerlin), "Tuesday");
    writeEarlier("samples-2026-03-03.journal", WorkJournalCoding::encodeSamples({tuesday}));
    store = makeStore();
    EXPECT_EQ(store->allSamples(), QList<WorkJournalSample>({monday}));
    EXPECT_TRUE(QFileInfo::exists(file("samples-2026-03-03.journal.unreadable")));
}

// A new folder gets the marker with its first file: nothing in it was sealed without a name.
TEST_F(JournalStoreTest, ANewJournalIsMarkedWithItsFirstFile)
{
    store->append(sampleAt(at("2026-03-02 09:00:00", storeBerlin)));
    EXPECT_TRUE(QFileInfo::exists(file(WorkJournalStore::formatMarker)));
    EXPECT_EQ(QFileInfo(file(WorkJournalStore::formatMarker)).permissions() & modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(JournalStoreTest, TemporaryCopiesLeftByACrashAreRemovedAtStart)
{
    QDir().mkpath(journalFolder());
    const QString leftover = file("samples-2026-03-04.journal.Qw3rT9");
    QFile f(leftover);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("sealed but stale");
    f.close();
    store = makeStore();
    EXPECT_FALSE(QFile::exists(leftover));
}
