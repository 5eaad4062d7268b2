// The meetings store under kill -9: a separate writer process changes the store (adds with
// audio, updates, deletes; or only steady progress updates) and is killed at a random moment,
// 30 times over one folder. After each kill the store is loaded here and must hold one whole
// list that the writer had at some moment after every change that writes landed after: no
// change is lost once the writes that must carry it have landed (however long a loaded machine
// made them take), no deleted meeting comes back, every record's audio file is still there,
// and no temporary file is left behind. (That updates are written by their deadline is the
// store's own test, on a fake clock.)
// And an application that quits right after its changes (the shared store is never destroyed)
// leaves all of them in the file.

#include "Meetings/MeetingStorage.h"
#include "Platform/AppPaths.h"
#include "TestSupport.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct Change {
    qint64 at; ///< monotonic ns
    char op;   ///< 'A', 'U' or 'D'
    QUuid id;
    qint64 number;
    int written; ///< files the store had written when it took the change

    /// Whether the file must hold the change once `landed` writes have landed. The store has one
    /// writer with a one-place mailbox: when it took the change, one write may have been under
    /// way and one list waiting, both older. An add or a delete is handed in at once and takes
    /// the waiting place, so the second write after it carries it; an update is handed in at its
    /// deadline or with a later change, after the older waiting list may have gone out: the third.
    bool mustBeIn(int landed) const { return landed >= written + (op == 'U' ? 3 : 2); }
};

/// Meeting id -> the number of the last change it holds ("s<number>" in its status).
using State = QMap<QUuid, qint64>;

qint64 monotonicNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void apply(State& state, const Change& c)
{
    if (c.op == 'D')
        state.remove(c.id);
    else
        state.insert(c.id, c.number);
}

QString describe(const State& expected, const State& loaded)
{
    QStringList out;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!loaded.contains(it.key()))
            out << QStringLiteral("%1 lost (change %2)").arg(it.key().toString(), QString::number(it.value()));
        else if (loaded.value(it.key()) < it.value())
            out << QStringLiteral("%1 holds change %2, not %3").arg(it.key().toString()).arg(loaded.value(it.key())).arg(it.value());
    }
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        if (!expected.contains(it.key()))
            out << QStringLiteral("%1 came back (change %2)").arg(it.key().toString()).arg(it.value());
    return out.join(QStringLiteral("; "));
}

class MeetingStoreKillTest : public ::testing::Test {
protected:
    QString data() const { return TestSupport::homeFolder() + QStringLiteral("/Halcyra"); }

    /// Runs the writer until it is killed `killAfter` past its start, once a few of its writes
    /// have landed; its acknowledged changes, and in `landed` the writes seen landing.
    QList<Change> runWriter(const QString& mode, quint32 seed, qint64 firstNumber, std::chrono::milliseconds killAfter, qint64& killedAt,
                            int& landed)
    {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(TestSupport::binary(QStringLiteral("quorvel-test-meetings-writer")),
                     {data(), mode, QString::number(seed), QString::number(firstNumber)});
        EXPECT_TRUE(writer.waitForStarted(10000));
        QList<Change> changes;
        QByteArray pending;
        bool ready = false;
        auto readLines = [&] {
            pending += writer.readAllStandardOutput();
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> f = pending.left(nl).split(' ');
                pending.remove(0, nl + 1);
                if (f.value(0) == "READY") {
                    ready = true;
                } else if (f.value(0) == "W" && f.size() == 3) {
                    landed = f[2].toInt();
                } else if (f.size() == 5) {
                    changes.append({f[0].toLongLong(), f[1].at(0), QUuid(QString::fromLatin1(f[2])), f[3].toLongLong(), f[4].toInt()});
                }
            }
        };
        const auto started = std::chrono::steady_clock::now();
        while (!ready && std::chrono::steady_clock::now() - started < 30s) {
            writer.waitForReadyRead(100);
            readLines();
        }
        EXPECT_TRUE(ready) << "the writer never came up";
        landed = 0;
        // A loaded machine may land no write within the time drawn: the kill waits for a few.
        const auto killAt = std::chrono::steady_clock::now() + killAfter;
        const auto giveUp = killAt + 120s;
        while (std::chrono::steady_clock::now() < killAt || (landed < 3 && std::chrono::steady_clock::now() < giveUp)) {
            writer.waitForReadyRead(10);
            readLines();
        }
        EXPECT_GE(landed, 3) << "the writer landed too few writes in two minutes";
        killedAt = monotonicNs();
        writer.kill(); // SIGKILL
        writer.waitForFinished(10000);
        readLines();
        return changes;
    }
};

} // namespace

TEST_F(MeetingStoreKillTest, NothingAcknowledgedIsLostAndNoDeletedMeetingReturns)
{
    QRandomGenerator random(20260502);
    State stored; // what the last load found
    qint64 nextNumber = 1;
    int checkedChanges = 0;
    double oldestMissing = 0;
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        const bool ticker = run % 3 == 0;
        // Ticker runs last long enough for updates to pass their deadline many times over.
        const auto killAfter = std::chrono::milliseconds(ticker ? random.bounded(1200, 2500) : random.bounded(300, 1600));
        qint64 killedAt = 0;
        int landed = 0;
        const QList<Change> changes = runWriter(ticker ? QStringLiteral("ticker") : QStringLiteral("mixed"), quint32(run + 1), nextNumber,
                                                killAfter, killedAt, landed);
        ASSERT_FALSE(changes.isEmpty());
        nextNumber = changes.last().number + 1;

        // Every change that the writes landed before the kill must carry is in the file.
        qsizetype mustHold = 0;
        for (qsizetype i = 0; i < changes.size(); ++i)
            if (changes[i].mustBeIn(landed))
                mustHold = i + 1;
        checkedChanges += int(mustHold);

        MeetingStorage loader(data());
        ASSERT_FALSE(loader.keptAsidePath()) << "the file was unreadable after the kill";
        State loaded;
        for (const MeetingRecording& m : loader.meetings()) {
            loaded.insert(m.id, m.processingStatus.mid(1).toLongLong());
            EXPECT_FALSE(m.audioMissing) << "the audio of a stored meeting was removed";
        }

        // The file is one list the writer had at some moment after the last change it must hold.
        State expected = stored;
        for (qsizetype i = 0; i < mustHold; ++i)
            apply(expected, changes[i]);
        bool matched = expected == loaded;
        qsizetype held = mustHold;
        for (qsizetype i = mustHold; !matched && i < changes.size(); ++i) {
            apply(expected, changes[i]);
            matched = expected == loaded;
            held = i + 1;
        }
        // How old the oldest change missing from the file was when the writer died.
        if (matched && held < changes.size())
            oldestMissing = std::max(oldestMissing, double(killedAt - changes[held].at) / 1e9);
        if (!matched) {
            State atBound = stored;
            for (qsizetype i = 0; i < mustHold; ++i)
                apply(atBound, changes[i]);
            FAIL() << "after " << changes.size() << " changes, killed " << killAfter.count() << " ms in: "
                   << describe(atBound, loaded).toStdString();
        }
        stored = loaded;
        const QStringList leftovers = QDir(data()).entryList({QStringLiteral("meetings.json.*")}, QDir::Files);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
    }
    EXPECT_GT(checkedChanges, 500) << "the writer made too few changes to test anything";
    std::printf("%d changes carried by landed writes were there; the oldest change missing was %.3f s old\n", checkedChanges, oldestMissing);
}

TEST_F(MeetingStoreKillTest, AQuitWritesTheUpdatesStillWaitingForTheirDeadline)
{
    // Two adds (each written at once), then an update of each, waiting for its deadline when
    // the application quits.
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(TestSupport::binary(QStringLiteral("quorvel-test-meetings-writer")), {QStringLiteral("-"), QStringLiteral("quit"),
                                                                                         QStringLiteral("1"), QStringLiteral("1")});
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(writer.exitCode(), 0);
    State acknowledged;
    for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 5)
            apply(acknowledged, {f[0].toLongLong(), f[1].at(0), QUuid(QString::fromLatin1(f[2])), f[3].toLongLong(), f[4].toInt()});
    }
    ASSERT_EQ(acknowledged.size(), 2);

    MeetingStorage loader(AppPaths::dataFolder());
    State loaded;
    for (const MeetingRecording& m : loader.meetings())
        loaded.insert(m.id, m.processingStatus.mid(1).toLongLong());
    EXPECT_EQ(loaded, acknowledged) << describe(acknowledged, loaded).toStdString();
}
