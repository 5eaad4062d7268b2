// Showing a file in the file manager against a real peer on the test's session bus: a small
// program of its own that owns org.freedesktop.FileManager1, answering, then stopped (SIGSTOP).

#include "BusPeer.h"
#include "Heartbeat.h"
#include "Platform/FileManagerReveal.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

using namespace std::chrono_literals;

namespace {
const char* const fileManagerScript = R"(
name = dbus.service.BusName('org.freedesktop.FileManager1', bus, do_not_queue=True)
class FileManager(dbus.service.Object):
    @dbus.service.method('org.freedesktop.FileManager1', in_signature='ass')
    def ShowItems(self, uris, startup):
        print('shown ' + ' '.join(uris), flush=True)
FileManager(bus, '/org/freedesktop/FileManager1')
)";
}

TEST(FileManagerRevealDesktop, TheFileManagerShowsTheFileAndAStoppedOneHoldsNothingUp)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    BusPeer peer;
    ASSERT_TRUE(peer.start(QString::fromLatin1(fileManagerScript))) << "the file manager did not start: " << peer.output.toStdString();
    const QString path = QStringLiteral("/tmp/quorvel-reveal/Notes.txt");
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp/quorvel-reveal"));

    // Answering: it shows the file, and no folder is opened.
    std::optional<QUrl> opened;
    FileManagerReveal::reveal(path, [&](const QUrl& url) { opened = url; });
    EXPECT_TRUE(peer.said("shown " + QUrl::fromLocalFile(path).toEncoded() + "\n", 10s)) << peer.output.toStdString();
    TestSupport::pump(200ms); // its answer has come back
    EXPECT_EQ(opened, std::nullopt);

    // Stopped (stuck): the call returns at once, the event loop runs on, and once the file
    // manager's time is up the folder opens instead.
    peer.signal(SIGSTOP);
    ASSERT_TRUE(TestSupport::waitFor([&] { return peer.isStopped(); }, 10s)) << "the file manager did not stop";
    TestSupport::Heartbeat heartbeat(20);
    QElapsedTimer timer;
    timer.start();
    FileManagerReveal::reveal(path, [&](const QUrl& url) { opened = url; });
    EXPECT_LT(timer.elapsed(), 500) << "the call waited for the stopped file manager";
    ASSERT_TRUE(TestSupport::waitFor([&] { return opened.has_value(); }, 30s));
    const qint64 waited = timer.elapsed();
    EXPECT_TRUE(peer.isStopped()) << "the file manager was continued during the test";
    EXPECT_EQ(*opened, folder);
    // The bus's deadline runs on a coarse timer, which may end up to a twentieth early.
    EXPECT_GE(waited, FileManagerReveal::answerTimeoutMs * 9 / 10);
    EXPECT_GT(heartbeat.beats, int(waited / 20 / 4)) << heartbeat.beats << " beats in " << waited << " ms";
}
