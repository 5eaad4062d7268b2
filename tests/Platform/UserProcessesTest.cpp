// Our user's processes from /proc: a real renamed copy of sleep is seen under its names,
// a process that runs another program is seen under the new one's, and the watch reports a name
// launched when its first process appears and terminated when its last one is gone, scanning off the
// main thread when the desktop says something changed. The
// notification stand-in is checked against a notification server of the test on the private bus.

#include "Platform/DesktopNotifications.h"
#include "Platform/UserProcesses.h"
#include "FakeClock.h"
#include "TestNotificationServer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>
#include <mutex>

namespace {

/// A copy of /bin/sleep under `name` in the test's home folder.
QString sleepCopy(const QString& name)
{
    const QString path = TestSupport::homeFolder() + QLatin1Char('/') + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

/// How many of this process's descriptors are open on a file of the process `pid` in /proc.
int descriptorsInto(qint64 pid)
{
    const QString prefix = QStringLiteral("/proc/%1/").arg(pid);
    int count = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget().startsWith(prefix))
            ++count;
    return count;
}

/// A copy of gdbus under `name`, run as `wait` for a name that never comes: a program that stays
/// connected to the session bus under its own name, as a desktop application is, doing nothing
/// else. (dbus-monitor would not do: it becomes a monitor, which gives its name up at once, so its
/// end tells the bus's listeners nothing.)
QString busClientCopy(const QString& name)
{
    const QString path = TestSupport::homeFolder() + QLatin1Char('/') + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QStringLiteral("/usr/bin/gdbus"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

/// The desktop says something changed, and the scans it leads to fall due.
void changed(ProcessWatcher& watcher, FakeClock& clock)
{
    watcher.desktopChanged();
    clock.advance(ProcessWatcher::lateDelay);
}

std::optional<UserProcesses::Process> find(const QList<UserProcesses::Process>& all, qint64 pid)
{
    for (const auto& p : all)
        if (p.pid == pid)
            return p;
    return std::nullopt;
}

}

TEST(UserProcesses, ProcessesAreSeenUnderTheirNamesAndUnderTheProgramTheyRunNext)
{
    UserProcesses processes;
    const auto first = processes.scan();
    const auto self = find(first, QCoreApplication::applicationPid());
    ASSERT_TRUE(self);
    EXPECT_TRUE(self->names.contains(QStringLiteral("test_platform")));
    EXPECT_GT(processes.keptOpen(), 0) << "known processes are checked through descriptors kept open";

    // A renamed copy: its comm, executable and argv[0] all say its name, once. (Not a meeting app's
    // name: the meetings tests watch for those.)
    QProcess zoom;
    zoom.start(sleepCopy(QStringLiteral("quorvel-probe")), {QStringLiteral("30")});
    ASSERT_TRUE(zoom.waitForStarted());
    auto seen = find(processes.scan(), zoom.processId());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->names, QStringList{QStringLiteral("quorvel-probe")});

    // A shell that then runs the copy: first seen as the shell, later under the copy's name.
    const QString teams = sleepCopy(QStringLiteral("quorvel-next"));
    QProcess wrapper;
    wrapper.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line; exec '%1' 30").arg(teams)});
    ASSERT_TRUE(wrapper.waitForStarted());
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto p = find(processes.scan(), wrapper.processId());
        return p && p->names.contains(QStringLiteral("sh"));
    }));
    wrapper.write("go\n");
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto p = find(processes.scan(), wrapper.processId());
        return p && p->names == QStringList{QStringLiteral("quorvel-next")};
    })) << "a process that runs another program is read again";

    // Gone processes are no longer listed, and their descriptors are closed. (Counted by the
    // processes they name: other processes of this user come and go meanwhile.)
    const qint64 zoomPid = zoom.processId(), wrapperPid = wrapper.processId();
    EXPECT_EQ(descriptorsInto(zoomPid), 1);
    EXPECT_EQ(descriptorsInto(wrapperPid), 1);
    zoom.kill();
    zoom.waitForFinished();
    wrapper.kill();
    wrapper.waitForFinished();
    const auto after = processes.scan();
    EXPECT_FALSE(find(after, zoomPid));
    EXPECT_FALSE(find(after, wrapperPid));
    EXPECT_EQ(descriptorsInto(zoomPid), 0);
    EXPECT_EQ(descriptorsInto(wrapperPid), 0);
}

// The kernel's own threads belong to root: for root they were half of every scan, though no
// program runs in one. kthreadd (pid 2) and its children are never listed.
TEST(UserProcesses, TheKernelsThreadsAreNoProcessesOfOurs)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the kernel's threads belong to root only";
    QFile kthreadd(QStringLiteral("/proc/2/comm"));
    if (!kthreadd.open(QIODevice::ReadOnly) || kthreadd.readAll().trimmed() != "kthreadd")
        GTEST_SKIP() << "no kernel threads to see here (a container of its own)";
    UserProcesses processes;
    for (int look = 0; look < 2; ++look) { // the first look, and one that knows them
        const auto listed = processes.scan();
        ASSERT_TRUE(find(listed, QCoreApplication::applicationPid())) << look;
        for (const UserProcesses::Process& p : listed) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(p.pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue; // gone meanwhile
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            EXPECT_TRUE(p.pid != 2 && fields.value(1) != "2") << "kernel thread " << p.pid << " listed as " << p.names.join(',').toStdString();
        }
    }
}

// What the window list looks a window's process up by, read from the real /proc for a shell
// running a script: the script after the shell's option (which no watch counts as a name), who
// started the process and when, and its environment; its whole command line, an empty last
// argument kept; nothing of it once it is gone.
TEST(UserProcesses, AProcesssScriptParentStartArgumentsAndEnvironmentAreRead)
{
    const QString script = TestSupport::homeFolder() + QStringLiteral("/quorvel-probe.sh");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("read line\n");
    file.close();
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_PROBE"), QStringLiteral("a=b c"));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-e"), script, QString()});
    ASSERT_TRUE(shell.waitForStarted());
    const qint64 pid = shell.processId();

    UserProcesses processes;
    const auto listed = processes.scan();
    const auto seen = find(listed, pid);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->names.contains(QStringLiteral("sh"))) << seen->names.join(',').toStdString();
    EXPECT_EQ(seen->script.toStdString(), "quorvel-probe.sh");
    EXPECT_FALSE(UserProcesses::countNames(listed).contains(QStringLiteral("quorvel-probe.sh")));

    const auto started = processes.started(pid);
    const auto ours = processes.started(QCoreApplication::applicationPid());
    ASSERT_TRUE(started && ours);
    EXPECT_EQ(started->parent, QCoreApplication::applicationPid());
    EXPECT_EQ(ours->parent, qint64(::getppid()));
    EXPECT_GE(started->ticks, ours->ticks);
    EXPECT_GT(ours->ticks, 0);
    EXPECT_EQ(processes.environment(pid).value("QUORVEL_PROBE"), "a=b c");
    EXPECT_EQ(processes.arguments(pid), (QList<QByteArray>{"/bin/sh", "-e", QFile::encodeName(script), ""}));

    shell.kill();
    ASSERT_TRUE(shell.waitForFinished());
    EXPECT_FALSE(processes.started(pid));
    EXPECT_TRUE(processes.environment(pid).isEmpty());
    EXPECT_TRUE(processes.arguments(pid).isEmpty());
}

// What names the app of a window the compositor gives no app id: the file name of its process's
// executable, also once that file is gone (an upgrade replaced it), else the kernel's command
// name (a process that ended and was not collected yet has no executable left); nothing once the
// process is gone.
TEST(UserProcesses, AProcesssProgramIsItsExecutablesNameElseItsCommandName)
{
    const QString copy = sleepCopy(QStringLiteral("quorvel-probe"));
    QProcess parent;
    // The shell's child renames itself and ends once the shell has become the copy, which never
    // collects it (the shell itself may collect a child that ended before it went on), or once
    // its parent is gone, so that a failed start leaves nothing waiting.
    parent.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("/bin/sh -c 'printf quorvel-ended >/proc/self/comm; "
                                 "until [ \"$(cat /proc/$PPID/comm 2>/dev/null)\" = quorvel-probe ] || ! [ -e /proc/$PPID ]; do sleep 0.01; done' & "
                                 "echo $!; exec \"$0\" 30"),
                  copy});
    ASSERT_TRUE(parent.waitForStarted());
    const qint64 pid = parent.processId();
    ASSERT_TRUE(TestSupport::waitFor([&] { return parent.canReadLine(); }, std::chrono::seconds(30)));
    const qint64 child = parent.readLine().trimmed().toLongLong();
    ASSERT_GT(child, 0);

    UserProcesses processes;
    ASSERT_TRUE(TestSupport::waitFor([&] { return processes.program(pid) == QLatin1String("quorvel-probe"); }, std::chrono::seconds(30)))
        << processes.program(pid).toStdString();
    ASSERT_TRUE(QFile::remove(copy));
    EXPECT_EQ(processes.program(pid).toStdString(), "quorvel-probe");
    EXPECT_TRUE(TestSupport::waitFor([&] { return processes.program(child) == QLatin1String("quorvel-ended"); }, std::chrono::seconds(30)))
        << processes.program(child).toStdString();

    parent.kill();
    ASSERT_TRUE(parent.waitForFinished());
    EXPECT_EQ(processes.program(pid).toStdString(), "");
}

TEST(UserProcesses, TheWatchReportsANameWhenItsFirstProcessStartsAndItsLastOneEnds)
{
    FakeClock clock;
    QList<UserProcesses::Process> running{{10, {QStringLiteral("bash")}}, {11, {QStringLiteral("zoom")}}};
    int scans = 0;
    ProcessWatcher watcher(&clock, [&running, &scans] {
        ++scans;
        return running;
    });
    QSignalSpy launched(&watcher, &ProcessWatcher::processLaunched);
    QSignalSpy terminated(&watcher, &ProcessWatcher::processTerminated);

    // What runs at the start is the baseline, no launch.
    watcher.start();
    EXPECT_TRUE(watcher.runningNames().contains(QStringLiteral("zoom")));
    changed(watcher, clock);
    EXPECT_EQ(launched.size(), 0);

    // A second zoom process is no new launch; a new name is.
    running << UserProcesses::Process{12, {QStringLiteral("zoom"), QStringLiteral("ZoomLauncher")}};
    changed(watcher, clock);
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0][0].toString(), QStringLiteral("ZoomLauncher"));

    // The first zoom ends: the name still runs; when the last one ends it is terminated.
    running.removeAt(1);
    changed(watcher, clock);
    EXPECT_EQ(terminated.size(), 0);
    running.removeAt(1);
    changed(watcher, clock);
    ASSERT_EQ(terminated.size(), 2);
    QStringList gone{terminated[0][0].toString(), terminated[1][0].toString()};
    gone.sort();
    EXPECT_EQ(gone, (QStringList{QStringLiteral("ZoomLauncher"), QStringLiteral("zoom")}));

    // While nothing changes nothing is read; a burst of changes is read soon after its first
    // and once more after its last.
    scans = 0;
    clock.advance(std::chrono::minutes(10));
    EXPECT_EQ(scans, 0);
    for (int i = 0; i < 5; ++i) {
        watcher.desktopChanged();
        clock.advance(ProcessWatcher::settleDelay / 10);
    }
    EXPECT_EQ(scans, 0);
    clock.advance(ProcessWatcher::settleDelay / 2);
    EXPECT_EQ(scans, 1);
    clock.advance(ProcessWatcher::lateDelay);
    EXPECT_EQ(scans, 2);

    // Watching is counted: the scans go on until the last watcher stops.
    watcher.start();
    watcher.stop();
    EXPECT_TRUE(watcher.isWatching());
    watcher.stop();
    EXPECT_FALSE(watcher.isWatching());
    running << UserProcesses::Process{13, {QStringLiteral("slack")}};
    changed(watcher, clock);
    EXPECT_EQ(launched.size(), 1);
}

// The timer's scans of /proc run on a worker thread: a scan that takes long (a starting browser
// holds the lock on its memory that reading its command line waits for) leaves the main thread
// turning, and what it found is reported there afterwards; the real /proc lister scans that way.
TEST(UserProcesses, TheWatchScansOffTheMainThreadAndReportsOnIt)
{
    FakeClock clock;
    // What the lister reads lives as long as a scan that may outlive the test.
    struct Listed {
        std::atomic<bool> slow{false};
        std::atomic<bool> onMainThread{false};
        std::mutex lock;
        QList<UserProcesses::Process> running{{10, {QStringLiteral("bash")}}};
    };
    const auto listed = std::make_shared<Listed>();
    ProcessWatcher watcher(&clock, [listed] {
        if (listed->slow) {
            listed->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            QThread::msleep(600);
        }
        std::lock_guard guard(listed->lock);
        return listed->running;
    });
    watcher.setBackgroundScans(true);
    QSignalSpy launched(&watcher, &ProcessWatcher::processLaunched);
    // The baseline is read off the main thread too: start does not wait for it.
    listed->slow = true;
    QElapsedTimer tick;
    tick.start();
    watcher.start();
    EXPECT_LT(tick.elapsed(), 300) << "start waited for the baseline scan";
    EXPECT_FALSE(watcher.hasBaseline());
    ASSERT_TRUE(TestSupport::waitFor([&] { return watcher.hasBaseline(); }));
    EXPECT_FALSE(listed->onMainThread);
    EXPECT_EQ(watcher.runningNames(), QSet<QString>{QStringLiteral("bash")});
    {
        std::lock_guard guard(listed->lock);
        listed->running << UserProcesses::Process{11, {QStringLiteral("zoom")}};
    }
    tick.restart();
    watcher.desktopChanged();
    clock.advance(ProcessWatcher::settleDelay);
    EXPECT_LT(tick.elapsed(), 300) << "the change's scan held up the main thread";
    EXPECT_EQ(launched.size(), 0);
    clock.advance(ProcessWatcher::lateDelay); // a scan due while the last one still reads is skipped
    ASSERT_TRUE(TestSupport::waitFor([&] { return launched.size() > 0; }));
    EXPECT_FALSE(listed->onMainThread);
    TestSupport::pump(std::chrono::milliseconds(700));
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0][0].toString(), QStringLiteral("zoom"));
    watcher.stop(); // no scan of the slow lister is running now, and the clock starts none

    // Names asked for while nobody watches come from a scan on a worker thread as well.
    {
        std::lock_guard guard(listed->lock);
        listed->running << UserProcesses::Process{12, {QStringLiteral("slack")}};
    }
    QSignalSpy scanned(&watcher, &ProcessWatcher::scanned);
    tick.restart();
    EXPECT_FALSE(watcher.runningNames().contains(QStringLiteral("slack")));
    EXPECT_LT(tick.elapsed(), 300) << "the names were read on the main thread";
    ASSERT_TRUE(TestSupport::waitFor([&] { return scanned.size() == 1; }));
    EXPECT_TRUE(watcher.runningNames().contains(QStringLiteral("slack")));
    EXPECT_EQ(launched.size(), 1) << "a scan while nobody watches reports no launch";

    // The real lister: a renamed copy of sleep is reported when it starts and when it ends.
    ProcessWatcher real(&clock);
    QSignalSpy realLaunched(&real, &ProcessWatcher::processLaunched);
    QSignalSpy realTerminated(&real, &ProcessWatcher::processTerminated);
    QSignalSpy realScanned(&real, &ProcessWatcher::scanned);
    real.start();
    // What runs before the first scan is the baseline, never a launch: on a busy machine that
    // scan can come late, after a process started too early has begun.
    ASSERT_TRUE(TestSupport::waitFor([&] { return realScanned.size() >= 1; }, std::chrono::seconds(30)));
    QProcess probe;
    probe.start(sleepCopy(QStringLiteral("quorvel-watched")), {QStringLiteral("30")});
    ASSERT_TRUE(probe.waitForStarted());
    auto reported = [](const QSignalSpy& spy, const QString& name) {
        for (const QList<QVariant>& call : spy)
            if (call[0].toString() == name)
                return true;
        return false;
    };
    ASSERT_TRUE(TestSupport::waitFor([&] {
        changed(real, clock);
        return reported(realLaunched, QStringLiteral("quorvel-watched"));
    }));
    probe.kill();
    probe.waitForFinished();
    EXPECT_TRUE(TestSupport::waitFor([&] {
        changed(real, clock);
        return reported(realTerminated, QStringLiteral("quorvel-watched"));
    }));
}

// A scan that read /proc before a change and is still busy when the change's scans come due: they
// are not lost, one more scan follows it (on a busy machine a killed meeting app stayed listed).
TEST(UserProcesses, AChangeWhileAScanReadsGetsAScanOfItsOwn)
{
    FakeClock clock;
    struct Listed {
        std::atomic<bool> slow{false};
        std::mutex lock;
        QList<UserProcesses::Process> running{{10, {QStringLiteral("bash")}}, {11, {QStringLiteral("zoom")}}};
    };
    const auto listed = std::make_shared<Listed>();
    ProcessWatcher watcher(&clock, [listed] {
        QList<UserProcesses::Process> read;
        {
            std::lock_guard guard(listed->lock);
            read = listed->running;
        }
        if (listed->slow)
            QThread::msleep(600); // what it read is already old when it returns
        return read;
    });
    watcher.setBackgroundScans(true);
    QSignalSpy terminated(&watcher, &ProcessWatcher::processTerminated);
    QSignalSpy scanned(&watcher, &ProcessWatcher::scanned);
    watcher.start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return watcher.hasBaseline(); }));

    // Something else on the desktop changes: a slow scan starts and reads zoom still running.
    listed->slow = true;
    watcher.desktopChanged();
    clock.advance(ProcessWatcher::settleDelay);
    QThread::msleep(100);
    // zoom ends meanwhile; both of its change's scans come due while that scan sleeps.
    {
        std::lock_guard guard(listed->lock);
        listed->running.removeLast();
    }
    watcher.desktopChanged();
    clock.advance(ProcessWatcher::settleDelay);
    clock.advance(ProcessWatcher::lateDelay);
    ASSERT_TRUE(TestSupport::waitFor([&] { return terminated.size() > 0; }, std::chrono::seconds(10)))
        << "zoom's end was never seen after " << scanned.size() << " scans";
    EXPECT_EQ(terminated[0][0].toString(), QStringLiteral("zoom"));
    watcher.stop();
}

// The session bus tells the watch that a program started or ended: a program that connects to
// it (as desktop applications do) is reported on its own, on the real clock, and so is its end.
TEST(UserProcesses, AProgramThatJoinsTheSessionBusIsSeenWithoutAskingAgain)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    ProcessWatcher watcher;
    watcher.followSessionBusClients();
    QSignalSpy launched(&watcher, &ProcessWatcher::processLaunched);
    QSignalSpy terminated(&watcher, &ProcessWatcher::processTerminated);
    QSignalSpy scanned(&watcher, &ProcessWatcher::scanned);
    watcher.start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return watcher.hasBaseline(); }, std::chrono::seconds(30)));
    auto reported = [](const QSignalSpy& spy, const QString& name) {
        for (const QList<QVariant>& call : spy)
            if (call[0].toString() == name)
                return true;
        return false;
    };
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    client.start(busClientCopy(QStringLiteral("quorvel-bus-app")),
                 {QStringLiteral("wait"), QStringLiteral("--session"), QStringLiteral("org.example.Nothing")});
    ASSERT_TRUE(client.waitForStarted());
    EXPECT_TRUE(TestSupport::waitFor([&] { return reported(launched, QStringLiteral("quorvel-bus-app")); }, std::chrono::seconds(30)));
    client.kill();
    client.waitForFinished();
    EXPECT_TRUE(TestSupport::waitFor([&] { return reported(terminated, QStringLiteral("quorvel-bus-app")); }, std::chrono::seconds(30)));
    watcher.stop();
}

// ---- notifications ------------------------------------------------------------------------------

// The watch's scans do not queue behind the app's other background work: with every thread of
// the shared pool busy (a transcription, a model load), a launch is still seen.
TEST(UserProcesses, TheWatchScansWhileTheSharedPoolIsBusy)
{
    FakeClock clock;
    struct Listed {
        std::mutex lock;
        QList<UserProcesses::Process> running{{10, {QStringLiteral("bash")}}};
    };
    const auto listed = std::make_shared<Listed>();
    ProcessWatcher watcher(&clock, [listed] {
        std::lock_guard guard(listed->lock);
        return listed->running;
    });
    watcher.setBackgroundScans(true);
    QSignalSpy launched(&watcher, &ProcessWatcher::processLaunched);
    QThreadPool& shared = *QThreadPool::globalInstance();
    std::atomic<bool> release{false};
    std::atomic<int> busy{0};
    for (int i = 0; i < shared.maxThreadCount(); ++i)
        shared.start([&] {
            ++busy;
            while (!release)
                QThread::msleep(5);
        });
    ASSERT_TRUE(TestSupport::waitFor([&] { return busy == shared.maxThreadCount(); }));
    watcher.start();
    const bool baseline = TestSupport::waitFor([&] { return watcher.hasBaseline(); }, std::chrono::seconds(10));
    {
        std::lock_guard guard(listed->lock);
        listed->running << UserProcesses::Process{11, {QStringLiteral("zoom")}};
    }
    watcher.desktopChanged();
    clock.advance(ProcessWatcher::settleDelay);
    const bool seen = baseline && TestSupport::waitFor([&] { return launched.size() > 0; }, std::chrono::seconds(10));
    release = true;
    shared.waitForDone();
    EXPECT_TRUE(baseline) << "the baseline scan waited for the shared pool";
    EXPECT_TRUE(seen) << "the launch was seen only once the shared pool had a thread free";
}

TEST(DesktopNotifications, PostsWithActionsAndHearsTheChosenButtonFromTheServerOnly)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    DesktopNotifications notifications;
    // No server yet: posting fails and says so.
    std::optional<std::expected<quint32, QString>> none;
    notifications.post({QStringLiteral("Zoom Detected"), QStringLiteral("Would you like to record this meeting?"), {}, true},
                       [&](auto r) { none = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return none.has_value(); }, std::chrono::seconds(15)));
    ASSERT_FALSE(*none);
    EXPECT_TRUE(none->error().contains(QStringLiteral("No notification server"))) << none->error().toStdString();

    TestNotificationServer server;
    ASSERT_TRUE(server.start());
    std::optional<std::expected<QString, QString>> name;
    notifications.checkServer([&](auto r) { name = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return name.has_value(); }));
    ASSERT_TRUE(*name);
    EXPECT_EQ(**name, QStringLiteral("test-notifications"));

    std::optional<std::expected<quint32, QString>> posted;
    notifications.post({QStringLiteral("Zoom Detected"), QStringLiteral("Would you like to record this meeting?"),
                        {{QStringLiteral("RECORD_MEETING"), QStringLiteral("Start Recording")}, {QStringLiteral("DISMISS"), QStringLiteral("Dismiss")}},
                        true},
                       [&](auto r) { posted = r; });
    std::optional<std::expected<quint32, QString>> quiet;
    notifications.post({QStringLiteral("Recording Started"), QStringLiteral("Recording Zoom meeting"), {}, false}, [&](auto r) { quiet = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return posted.has_value() && quiet.has_value(); }));
    ASSERT_TRUE(*posted);
    ASSERT_EQ(server.received.size(), 2);
    EXPECT_EQ(server.received[0].title, QStringLiteral("Zoom Detected"));
    EXPECT_EQ(server.received[0].actions,
              (QStringList{QStringLiteral("RECORD_MEETING"), QStringLiteral("Start Recording"), QStringLiteral("DISMISS"), QStringLiteral("Dismiss")}));
    EXPECT_FALSE(server.received[0].hints.contains(QStringLiteral("suppress-sound")));
    EXPECT_TRUE(server.received[1].hints.value(QStringLiteral("suppress-sound")).toBool());

    QSignalSpy chosen(&notifications, &DesktopNotifications::actionInvoked);
    server.invoke(**posted, QStringLiteral("RECORD_MEETING"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return chosen.size() == 1; }));
    EXPECT_EQ(chosen[0][0].toUInt(), **posted);
    EXPECT_EQ(chosen[0][1].toString(), QStringLiteral("RECORD_MEETING"));

    // The same signal from a process that does not own the server's name is not taken.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    forged << **posted << QStringLiteral("RECORD_MEETING");
    other.send(forged);
    server.invoke(**posted, QStringLiteral("DISMISS")); // a real one after it, to know the forged one had its chance
    ASSERT_TRUE(TestSupport::waitFor([&] { return chosen.size() >= 2; }));
    TestSupport::pump(std::chrono::milliseconds(100));
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[1][1].toString(), QStringLiteral("DISMISS"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

