// The encrypted journal store: sealing against published AES-GCM vectors, the file format,
// day files across midnight and a daylight-saving day, pruning, and what happens to files that
// do not open (a key that is refused for a while, a damaged file).

#include "WorkJournalTestSupport.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

const QTimeZone berlin("Europe/Berlin");

struct JournalStoreTest : ::testing::Test {
    std::shared_ptr<MemoryJournalKey> key = std::make_shared<MemoryJournalKey>();
    std::unique_ptr<WorkJournalStore> store = makeStore();
    std::unique_ptr<WorkJournalStore> makeStore() { return std::make_unique<WorkJournalStore>(journalFolder(), key, berlin); }
    QString file(const QString& name) const { return QDir(journalFolder()).filePath(name); }
    QByteArray plaintextOf(const QString& name) const
    {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return WorkJournalCrypto::open(key->bytes, f.readAll()).value_or(QByteArray("<does not open>"));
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
    EXPECT_EQ(f.readAll(), *WorkJournalCrypto::seal(key->bytes, expected, hex("cafebabefacedbaddecaf888")));
    EXPECT_EQ(QFileInfo(file("samples-2026-03-04.journal")).permissions() & modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(journalFolder()).permissions() & modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    store->upsertSummary(WorkJournalSummary{"D1", WorkJournalSummaryKind::day, QDateTime(QDate(2026, 3, 4), QTime(0, 0), berlin),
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
    EXPECT_TRUE(store->samples(at("2026-03-04 00:00:00", berlin), at("2026-03-06 00:00:00", berlin)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(journalFolder()));
    EXPECT_EQ(store->revision(), 0);
}

TEST_F(JournalStoreTest, RangesFollowLocalDaysAcrossMidnightAndDaylightSaving)
{
    // 29 March 2026 is a 23-hour day in Berlin; samples go to the day file of their local date.
    const auto a = sampleAt(at("2026-03-28 23:50:00", berlin), "A");
    const auto b = sampleAt(at("2026-03-29 00:10:00", berlin), "B");
    const auto c = sampleAt(at("2026-03-29 23:30:00", berlin), "C");
    const auto d = sampleAt(at("2026-03-30 00:05:00", berlin), "D");
    const auto early = sampleAt(at("2026-03-28 08:00:00", berlin), "Early");
    for (const auto& s : {c, a, d, b, early}) // out of order; the earlier day gets its sample at its end
        store->append(s);
    EXPECT_EQ(store->storedDayKeys(), QStringList({"2026-03-28", "2026-03-29", "2026-03-30"}));
    EXPECT_EQ(store->revision(), 5);

    using L = QList<WorkJournalSample>;
    EXPECT_EQ(store->samples(at("2026-03-28 23:00:00", berlin), at("2026-03-29 01:00:00", berlin)), L({a, b}));
    EXPECT_EQ(store->samples(at("2026-03-29 00:00:00", berlin), at("2026-03-30 00:00:00", berlin)), L({b, c}));
    EXPECT_EQ(store->samples(at("2026-03-29 00:10:00", berlin), at("2026-03-30 00:05:00", berlin)), L({b, c})); // from <= t < to
    EXPECT_TRUE(store->samples(at("2026-03-30 00:00:00", berlin), at("2026-03-29 00:00:00", berlin)).isEmpty());
    EXPECT_EQ(store->allSamples(), L({early, a, b, c, d}));

    store = makeStore(); // read back from the files
    EXPECT_EQ(store->samples(at("2026-03-28 00:00:00", berlin), at("2026-03-31 00:00:00", berlin)).size(), 5);
    const QByteArray day28 = plaintextOf("samples-2026-03-28.journal");
    EXPECT_LT(day28.indexOf("\"A\""), day28.indexOf("\"Early\"")); // append order, not time order
}

TEST_F(JournalStoreTest, SummariesUpsertByKindAndExactStart)
{
    const QDateTime midnight = at("2026-03-04 00:00:00", berlin);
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
    const QDateTime now = at("2026-03-20 12:00:00", berlin);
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
    const auto first = sampleAt(at("2026-03-04 09:00:00", berlin), "First");
    store->append(first);
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, at("2026-03-04 09:00:00", berlin), "kept note"));

    store = makeStore(); // a new run; the keyring refuses for a while
    key->refuse = WorkJournalCryptoError::keychain(2);
    const auto second = sampleAt(at("2026-03-04 09:01:00", berlin), "Second");
    store->append(second);
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, at("2026-03-04 10:00:00", berlin), "new note"));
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
    store->append(sampleAt(at("2026-03-04 09:00:00", berlin)));
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, at("2026-03-04 09:00:00", berlin), "note"));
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
    const auto fresh = sampleAt(at("2026-03-04 10:00:00", berlin));
    store->append(fresh);
    store->upsertSummary(summaryOf(WorkJournalSummaryKind::hour, at("2026-03-04 10:00:00", berlin), "fresh"));
    EXPECT_TRUE(QFileInfo::exists(file("summaries.journal.unreadable")));
    store = makeStore();
    EXPECT_EQ(store->allSamples(), QList<WorkJournalSample>({fresh}));
    EXPECT_EQ(store->summaries().size(), 1);
}

TEST_F(JournalStoreTest, DeleteAllRemovesFilesAndKey)
{
    store->append(sampleAt(at("2026-03-04 09:00:00", berlin)));
    key->refuse = WorkJournalCryptoError::corruptKey();
    store->append(sampleAt(at("2026-03-04 09:01:00", berlin))); // fails: lastError set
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
