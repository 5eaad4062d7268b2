// The journal against a Secret Service that takes the calls and never answers (a peer of the
// test's own, stopped), then goes away: the main thread never waits for the key, what is
// recorded meanwhile is kept and never written unsealed, the keyring's silence reaches
// `lastError` at the deadline, and all of it is sealed once the key can be had (here: the key
// file, the service being gone). In a test process of its own: libsecret keeps one connection
// to the service for the whole process.

#include "Platform/BusPeer.h"
#include "Heartbeat.h"
#include "PrivateKeyring.h"
#include "WorkJournalTestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

QStringList appsOf(const QList<WorkJournalSample>& samples)
{
    QStringList apps;
    for (const WorkJournalSample& s : samples)
        apps << s.appName + "@" + s.timestamp.toString(Qt::ISODateWithMs);
    return apps;
}

const char* const silentSecretService = R"(
name = dbus.service.BusName('org.freedesktop.secrets', bus, do_not_queue=True)
class Service(dbus.service.Object):
    @dbus.service.method('org.freedesktop.Secret.Service', in_signature='sv', out_signature='vo')
    def OpenSession(self, algorithm, payload):
        raise dbus.exceptions.DBusException('not here', name='org.freedesktop.DBus.Error.NotSupported')
Service(bus, '/org/freedesktop/secrets')
)";

/// Whether any file under `folder` holds `text` as it is.
bool anyFileHolds(const QString& folder, const QByteArray& text)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            return true;
    }
    return false;
}

}

TEST(JournalKeyPeer, AStuckKeyringNeverHoldsTheMainThreadAndLosesNothing)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    constexpr auto deadline = 1500ms;
    ASSERT_TRUE(TestSupport::waitFor([] { return !PrivateKeyring::nameOwned(); }, 10s));
    BusPeer peer;
    ASSERT_TRUE(peer.start(QString::fromLatin1(silentSecretService))) << peer.output.toStdString();
    peer.signal(SIGSTOP);
    ASSERT_TRUE(TestSupport::waitFor([&] { return peer.isStopped(); }, 10s));

    const QString keyFile = QDir(TestSupport::homeFolder()).filePath(QStringLiteral("data/work-journal.key"));
    const QTimeZone zone = QTimeZone::utc();
    WorkJournalStore store(journalFolder(), std::make_shared<BackgroundJournalKeyProvider>(std::make_shared<KeychainJournalKeyProvider>(keyFile), deadline), zone);
    // A second journal whose delete waits for the same service.
    const QString otherFolder = QDir(TestSupport::homeFolder()).filePath(QStringLiteral("other-journal"));
    WorkJournalStore other(otherFolder, std::make_shared<BackgroundJournalKeyProvider>(
                                            std::make_shared<KeychainJournalKeyProvider>(keyFile + ".other"), deadline), zone);

    TestSupport::Heartbeat heartbeat(20);
    QElapsedTimer timer;
    timer.start();

    const QByteArray secretText = "words typed in the editor";
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), zone); // files keep whole seconds
    QList<WorkJournalSample> recorded{sampleAt(now.addSecs(-120), "Editor", QString("Draft"), QString::fromUtf8(secretText)),
                                      sampleAt(now.addSecs(-60), "Terminal")};
    store.append(recorded[0]);
    other.deleteAll();
    EXPECT_LT(timer.elapsed(), 500) << "the journal waited for the keyring";
    EXPECT_EQ(store.allSamples(), recorded.mid(0, 1));
    EXPECT_EQ(store.lastError(), std::nullopt) << "a key on its way is no error";

    // The deadline passes: the user reads why, and what was recorded is still there.
    ASSERT_TRUE(TestSupport::waitFor([&] { return store.lastError().has_value(); }, 20s));
    const qint64 waited = timer.elapsed();
    ASSERT_TRUE(peer.isStopped()) << "the stopped peer was continued during the test";
    EXPECT_TRUE(store.lastError()->contains("The login keyring did not answer within 2 s.")) << store.lastError()->toStdString();
    EXPECT_GE(waited, deadline.count() * 9 / 10);
    EXPECT_GT(heartbeat.beats, int(waited / 20 / 4)) << heartbeat.beats << " beats in " << waited << " ms";
    timer.restart();
    store.append(recorded[1]);
    EXPECT_LT(timer.elapsed(), 500) << "the journal waited for the keyring";
    EXPECT_EQ(store.allSamples(), recorded);
    EXPECT_EQ(store.samples(now.addSecs(-90), now), recorded.mid(1));
    EXPECT_FALSE(anyFileHolds(journalFolder(), secretText)) << "a sample was written unsealed";
    EXPECT_FALSE(QFile::exists(keyFile));

    // The service goes away: its call fails, and the next sample finds the key (in the key file
    // now) and seals everything kept.
    const qint64 revision = store.revision();
    peer.process.kill();
    ASSERT_TRUE(TestSupport::waitFor([&] { return store.lastError() && store.lastError()->contains("refused access"); }, 30s))
        << store.lastError().value_or("none").toStdString();
    recorded << sampleAt(now, "Browser");
    store.append(recorded[2]);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !store.lastError() && store.revision() > revision + 1; }, 20s))
        << store.lastError().value_or("none").toStdString();
    EXPECT_EQ(store.allSamples(), recorded);
    EXPECT_TRUE(QFile::exists(keyFile));
    EXPECT_FALSE(anyFileHolds(journalFolder(), secretText)) << "a sample was written unsealed";

    // A later run, asking the key file directly, reads all three.
    auto fileKey = std::make_shared<KeychainJournalKeyProvider>(keyFile);
    fileKey->secretServiceRunning = [] { return false; };
    WorkJournalStore later(journalFolder(), fileKey, zone);
    EXPECT_EQ(later.allSamples(), recorded) << appsOf(later.allSamples()).join(' ').toStdString() << " / " << appsOf(recorded).join(' ').toStdString();
    EXPECT_EQ(later.lastError(), std::nullopt);
    EXPECT_FALSE(journalLogged(QString::fromUtf8(secretText)));
}
