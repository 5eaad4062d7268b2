// Shell commands of agent mode: the rating of whole lines, and consent: a sentinel `touch` runs
// only when the line is safe and safe lines may run at once, or after Run; never with shell
// commands off, when blocked, cancelled or replaced by a newer result. Real /bin/sh processes
// in the test's home folder; "safe" is proven by a stand-in `ls` early on PATH that touches the
// sentinel, since a truly read-only command leaves no trace.

#include "Assistant/AgentService.h"
#include "Assistant/ShellCommandRunner.h"
#include "Assistant/ShellCommandSafety.h"
#include "Base/DebugConsole.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

using Safety = ShellCommandSafety;
using L = ShellCommandSafety::Level;

TEST(AgentShellRating, RunRequestsAreRecognised)
{
    EXPECT_EQ(AgentService::shellRequest("run ls").value_or("-"), "ls");
    EXPECT_EQ(AgentService::shellRequest("Please execute pwd.").value_or("-"), "pwd");
    EXPECT_EQ(AgentService::shellRequest("terminal command df -h").value_or("-"), "df -h");
    EXPECT_FALSE(AgentService::shellRequest("run shortcut named Morning"));
    EXPECT_FALSE(AgentService::shellRequest("what is running"));
    EXPECT_FALSE(AgentService::shellRequest("run"));
}

namespace {

class ScopedPath {
public:
    explicit ScopedPath(const QString& first) : m_old(qgetenv("PATH")) { qputenv("PATH", first.toUtf8() + ":" + m_old); }
    ~ScopedPath() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

struct ShellWorld {
    QString home = TestSupport::homeFolder();
    QString sentinel = home + "/sentinel";
    QString bin = home + "/bin";
    std::unique_ptr<ScopedPath> path;
    std::unique_ptr<AgentService> agent;
    QStringList cards;

    ShellWorld(bool shellOn, bool autoRun, const QString& runner = QString())
    {
        SettingsStore::shared().setBool("agentEnableShellCommands", shellOn);
        SettingsStore::shared().setBool("agentAutoRunSafeCommands", autoRun);
        // A read-only command with a trace: this `ls` touches the sentinel.
        QDir().mkpath(bin);
        QFile ls(bin + "/ls");
        EXPECT_TRUE(ls.open(QIODevice::WriteOnly));
        ls.write("#!/bin/sh\ntouch \"$HOME_SENTINEL\"\n");
        ls.close();
        ls.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME_SENTINEL", sentinel.toUtf8());
        path = std::make_unique<ScopedPath>(bin);
        AgentService::Dependencies env;
        env.shellFolder = home;
        env.shellRunner = runner;
        env.localModelID = [] { return std::nullopt; };
        env.isSystemCommand = [](const QString&) { return false; };
        agent = std::make_unique<AgentService>(env);
        QObject::connect(agent.get(), &AgentService::resultCardRequested, [this](const QString& title, const QString&, const auto&, const QString&) {
            cards << title;
        });
    }
    bool ask(const QString& text)
    {
        std::optional<bool> handled;
        agent->handleAgentMode(text, [&](bool h) { handled = h; });
        return handled.value_or(false);
    }
    bool anyProcessStarted() const { return !agent->findChildren<QProcess*>().isEmpty(); }
    bool waitForRun()
    {
        QSignalSpy finished(agent.get(), &AgentService::commandFinished);
        return finished.count() > 0 || finished.wait(20000);
    }
};

enum class Act { none, run, cancel, supersede, runStale };
enum class Expect { runsAtOnce, runsAfterRun, never };

/// An agent on a fake clock whose shell commands are on: a line runs once Run is pressed, and
/// the time limit comes when the test moves the clock.
struct TimedAgent {
    FakeClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC)};
    std::unique_ptr<AgentService> agent;
    std::unique_ptr<QSignalSpy> finished;

    explicit TimedAgent(const QString& runner = QString())
    {
        SettingsStore::shared().setBool("agentEnableShellCommands", true);
        AgentService::Dependencies env;
        env.clock = &clock;
        env.shellRunner = runner;
        env.shellFolder = TestSupport::homeFolder();
        env.isSystemCommand = [](const QString&) { return false; };
        agent = std::make_unique<AgentService>(env);
        finished = std::make_unique<QSignalSpy>(agent.get(), &AgentService::commandFinished);
    }
    bool run(const QString& line)
    {
        agent->handleAgentMode("run " + line, [](bool) {});
        return agent->pendingCommand() && agent->runPendingCommand(agent->pendingCommand()->id);
    }
    /// The time limit passes; the exit code reported (-1 when stopped).
    std::optional<int> passTheLimit()
    {
        clock.advance(std::chrono::seconds(31));
        if (finished->count() == 0 && !finished->wait(10000))
            return std::nullopt;
        return finished->first().first().toInt();
    }
};

}

TEST(AgentShellConsent, SentinelRunsOnlyWithConsent)
{
    struct Row {
        bool shellOn, autoRun;
        const char* line; // rated as in the rating table
        Act act;
        Expect expect;
    };
    const Row rows[] = {
        {true, true, "ls", Act::none, Expect::runsAtOnce},
        {true, false, "ls", Act::run, Expect::runsAfterRun},
        {true, false, "ls", Act::cancel, Expect::never},
        {true, true, "touch \"$HOME_SENTINEL\"", Act::none, Expect::never},  // moderate waits, even with auto-run
        {true, true, "touch \"$HOME_SENTINEL\"", Act::run, Expect::runsAfterRun},
        {true, true, "touch \"$HOME_SENTINEL\"", Act::cancel, Expect::never},
        {true, true, "touch \"$HOME_SENTINEL\"", Act::supersede, Expect::never},
        {true, true, "touch \"$HOME_SENTINEL\"", Act::runStale, Expect::never},
        {true, true, "rm -f \"$HOME_SENTINEL.x\"; touch \"$HOME_SENTINEL\"", Act::run, Expect::runsAfterRun}, // risky
        {true, true, "sudo touch \"$HOME_SENTINEL\"", Act::run, Expect::never},                             // blocked
        {true, true, "touch \"$HOME_SENTINEL\" && sudo ls", Act::run, Expect::never},                       // blocked
        {false, true, "ls", Act::run, Expect::never},
        {false, true, "touch \"$HOME_SENTINEL\"", Act::run, Expect::never},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.line) + (row.shellOn ? " shell on" : " shell off") + (row.autoRun ? " auto-run" : ""));
        ShellWorld w(row.shellOn, row.autoRun);
        QFile::remove(w.sentinel);
        ASSERT_TRUE(w.ask(QStringLiteral("run ") + row.line));
        if (row.expect == Expect::runsAtOnce) {
            EXPECT_FALSE(w.agent->pendingCommand());
            ASSERT_TRUE(w.waitForRun());
            EXPECT_TRUE(QFileInfo::exists(w.sentinel));
            EXPECT_EQ(w.cards.last(), "Command Output");
            continue;
        }
        EXPECT_FALSE(w.anyProcessStarted()) << "ran before consent";
        const auto pending = w.agent->pendingCommand();
        if (pending)
            EXPECT_EQ(pending->line, QString::fromUtf8(row.line)) << "the waiting text is the text that would run";
        switch (row.act) {
        case Act::none:
            break;
        case Act::run:
            if (pending)
                EXPECT_TRUE(w.agent->runPendingCommand(pending->id));
            break;
        case Act::cancel:
            w.agent->cancelPendingCommand();
            if (pending)
                EXPECT_FALSE(w.agent->runPendingCommand(pending->id));
            break;
        case Act::supersede:
            ASSERT_TRUE(w.ask("what is 2 plus 2"));
            EXPECT_EQ(w.cards.last(), "Calculator");
            if (pending)
                EXPECT_FALSE(w.agent->runPendingCommand(pending->id));
            break;
        case Act::runStale:
            // A second request replaces the first: Run of the first does nothing.
            ASSERT_TRUE(w.ask("run touch \"$HOME_SENTINEL.second\""));
            if (pending)
                EXPECT_FALSE(w.agent->runPendingCommand(pending->id));
            break;
        }
        if (row.expect == Expect::runsAfterRun) {
            ASSERT_TRUE(w.waitForRun());
            EXPECT_TRUE(QFileInfo::exists(w.sentinel));
        } else {
            EXPECT_FALSE(w.anyProcessStarted());
            EXPECT_FALSE(QFileInfo::exists(w.sentinel));
        }
        if (!row.shellOn)
            EXPECT_EQ(w.cards.value(0), "Shell Commands Are Off");
        if (QString(row.line).contains("sudo"))
            EXPECT_EQ(w.cards.value(0), "Command Blocked");
    }
}

// The card shows the line and its output; the log has the rating and the line's length, never a
// word of the line, not even the program it names.
TEST(AgentShellConsent, OutputIsShownAndTheLineNeverLogged)
{
    ShellWorld w(true, true);
    QString content;
    QObject::connect(w.agent.get(), &AgentService::resultCardRequested,
                     [&](const QString&, const QString& c, const auto&, const QString&) { content = c; });
    ASSERT_TRUE(w.ask("run echo secret-word-7"));
    ASSERT_TRUE(w.waitForRun());
    EXPECT_TRUE(content.contains("$ echo secret-word-7")) << content.toStdString();
    EXPECT_TRUE(content.endsWith("secret-word-7\n")) << content.toStdString();
    auto logged = [](const QString& text) {
        for (const auto& entry : DebugConsole::shared().logs())
            if (entry.message.contains(text))
                return true;
        return false;
    };
    EXPECT_TRUE(TestSupport::waitFor([&] { return logged("shell command finished"); }, std::chrono::seconds(5)));
    EXPECT_TRUE(logged("shell command rated Safe (18 characters)"));
    for (const auto& entry : DebugConsole::shared().logs())
        for (const char* word : {"secret-word", "echo", "program \""})
            EXPECT_FALSE(entry.message.contains(QLatin1String(word))) << entry.message.toStdString();
}

TEST(AgentShellConsent, ShellOffShowsWhereToTurnItOn)
{
    ShellWorld w(false, true);
    QString content;
    QObject::connect(w.agent.get(), &AgentService::resultCardRequested,
                     [&](const QString&, const QString& c, const auto&, const QString&) { content = c; });
    ASSERT_TRUE(w.ask("run ls"));
    EXPECT_EQ(w.cards, QStringList{"Shell Commands Are Off"});
    EXPECT_TRUE(content.contains("Settings")) << content.toStdString();
    EXPECT_FALSE(w.anyProcessStarted());
}

TEST(AgentShellConsent, TimeLimitStopsALongCommand)
{
    TimedAgent t;
    ASSERT_TRUE(t.run("sleep 60"));
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto processes = t.agent->findChildren<QProcess*>();
        return !processes.isEmpty() && processes.first()->state() == QProcess::Running;
    }, std::chrono::seconds(10)));
    EXPECT_EQ(t.passTheLimit(), std::optional<int>(-1));
}

namespace {

/// This process's peak resident memory in KiB since the last reset.
qint64 peakResidentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void resetPeakResident()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

}

// A safe reader of a 200 MB file runs at once; what it prints is read as it comes and only the
// first 64 KiB are kept, so memory stays flat however much it prints.
TEST(AgentShellConsent, OutputIsCutAtTheCapAndMemoryStaysFlat)
{
    ShellWorld w(true, true);
    const QString big = w.home + "/big.bin";
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(200LL * 1024 * 1024)); // sparse: costs no disk
    }
    QString content;
    QObject::connect(w.agent.get(), &AgentService::resultCardRequested,
                     [&](const QString&, const QString& c, const auto&, const QString&) { content = c; });
    ASSERT_EQ(Safety::rate("cat big.bin", w.home), L::safe);
    resetPeakResident();
    const qint64 before = peakResidentKiB();
    ASSERT_TRUE(w.ask("run cat big.bin"));
    EXPECT_FALSE(w.agent->pendingCommand()) << "a safe command runs at once";
    ASSERT_TRUE(w.waitForRun());
    const qint64 growth = peakResidentKiB() - before;
    EXPECT_LT(growth, 48 * 1024) << "peak memory grew by " << growth << " KiB";
    EXPECT_TRUE(content.endsWith(QStringLiteral("\n… output cut"))) << content.right(80).toStdString();
    const QString shown = content.section(QStringLiteral("\n\n"), 1);
    EXPECT_GE(shown.size(), 64 * 1024);
    EXPECT_LT(shown.size(), 64 * 1024 + 64);
    QFile::remove(big);
}

namespace {

/// The live processes (zombies aside) whose environment holds `mark`, this one aside: what a line
/// started with the mark in its environment, wherever it went and whatever number it has.
QList<qint64> processesMarked(const QByteArray& mark)
{
    QList<qint64> found;
    const QByteArray needle = "QUORVEL_LINE_MARK=" + mark;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(needle))
            found << pid;
    }
    return found;
}

bool fileHolds(const QString& path)
{
    return TestSupport::waitFor([&] { return QFileInfo(path).size() > 0; }, std::chrono::seconds(10));
}

bool linesAreContained()
{
    std::optional<QString> notContained;
    QObject context;
    ShellCommandRunner::whenContainmentKnown(ShellCommandRunner::defaultRunner(), &context, [&](const QString& text) { notContained = text; });
    TestSupport::waitFor([&] { return notContained.has_value(); }, std::chrono::seconds(20));
    return notContained && notContained->isEmpty();
}

}

// Everything a line starts ends with it: a background job when the line ends by itself, and at
// the time limit also a job in a session of its own, which a process-group kill would miss; and
// so do the jobs of a line that kills or stops the runner that enforces its end (in a process
// namespace of its own, which it can neither see out of nor outlive). Every process the row
// started carries a mark in its environment; none may be left once the command is reported
// finished, and the card says "with everything it started" only when that is so.
TEST(AgentShellConsent, EverythingALineStartedEndsWithIt)
{
    struct Row {
        const char* line;
        bool endsByItself;
        bool needsNamespace; ///< an escape only a process namespace holds
    };
    const Row rows[] = {
        {"sleep 120 & echo $! > background.pid; echo started", true, false},
        {"setsid sleep 120 & echo $! > background.pid; echo started", true, false},
        {"setsid sleep 120 & echo $! > background.pid; sleep 60", false, false},
        {"sleep 300 & echo $! > background.pid; sleep 300", false, false},
        {"sleep 120 & echo $! > background.pid; kill -9 $PPID", true, true},
        {"setsid sleep 120 & echo $! > background.pid; kill -9 $PPID", true, true},
        {"(setsid sh -c 'sleep 120' &); echo 1 > background.pid; kill -KILL $PPID", true, true},
        {"setsid sleep 120 & echo $! > background.pid; kill -STOP $PPID; sleep 60", false, true},
        {"setsid sleep 120 & echo $! > background.pid; kill -STOP $PPID; kill -STOP $$", false, true},
    };
    const bool contained = linesAreContained();
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        if (row.needsNamespace && !contained) {
            ADD_FAILURE() << "lines cannot run in a process namespace of their own here (is bwrap installed?)";
            continue;
        }
        const QByteArray mark = QByteArray::number(::getpid()) + "-" + QByteArray::number(++index);
        qputenv("QUORVEL_LINE_MARK", mark);
        TimedAgent t;
        QString content;
        QObject::connect(t.agent.get(), &AgentService::resultCardRequested,
                         [&](const QString&, const QString& c, const auto&, const QString&) { content = c; });
        const QString pidFile = TestSupport::homeFolder() + "/background.pid";
        QFile::remove(pidFile);
        ASSERT_TRUE(t.run(row.line));
        qunsetenv("QUORVEL_LINE_MARK");
        ASSERT_TRUE(fileHolds(pidFile)) << "the background job never started";
        if (row.endsByItself) {
            ASSERT_TRUE(t.finished->count() > 0 || t.finished->wait(20000));
            EXPECT_EQ(t.finished->first().first().toInt(), 0);
            EXPECT_FALSE(content.contains(QStringLiteral("stopped"))) << content.toStdString();
        } else {
            EXPECT_EQ(t.passTheLimit(), std::optional<int>(-1));
            EXPECT_EQ(content.contains(QStringLiteral("with everything it started")), contained) << content.toStdString();
        }
        const QList<qint64> left = processesMarked(mark);
        EXPECT_TRUE(left.isEmpty()) << left.size() << " processes of the line outlived it, the first " << (left.isEmpty() ? 0 : left.first());
        for (const qint64 pid : left)
            ::kill(pid_t(pid), SIGKILL);
    }
}

// The memory bomb (an option's value that is a device) is not safe: it waits for Run and no
// process starts, with auto-run on.
TEST(AgentShellConsent, TheMemoryBombNeverRunsAtOnce)
{
    for (const char* line : {"du --exclude-from=/dev/zero .", "du -X/dev/zero .", "wc --files0-from=/dev/zero"}) {
        SCOPED_TRACE(line);
        ShellWorld w(true, true);
        ASSERT_TRUE(w.ask(QStringLiteral("run ") + line));
        ASSERT_TRUE(w.agent->pendingCommand().has_value());
        EXPECT_EQ(w.agent->pendingCommand()->level, L::moderate);
        EXPECT_FALSE(w.anyProcessStarted());
        w.agent->cancelPendingCommand();
        EXPECT_FALSE(w.anyProcessStarted());
    }
}

// A line too long to be checked is refused, and the card says so instead of showing it.
TEST(AgentShellConsent, ALineTooLongToCheckIsRefusedAndSaysWhy)
{
    ShellWorld w(true, true);
    QString content;
    QObject::connect(w.agent.get(), &AgentService::resultCardRequested,
                     [&](const QString&, const QString& c, const auto&, const QString&) { content = c; });
    ASSERT_TRUE(w.ask("run ls " + QString(Safety::maxLineLength, QLatin1Char('a'))));
    EXPECT_EQ(w.cards, QStringList{"Command Blocked"});
    EXPECT_TRUE(content.contains("too long to be checked")) << content.toStdString();
    EXPECT_FALSE(w.agent->pendingCommand());
    EXPECT_FALSE(w.anyProcessStarted());
}

// Without the command runner nothing runs (it is what ends a command's processes): the card
// says so.
TEST(AgentShellConsent, WithoutTheRunnerNothingRuns)
{
    ShellWorld w(true, true, TestSupport::homeFolder() + "/no-such-runner");
    QString content;
    QObject::connect(w.agent.get(), &AgentService::resultCardRequested,
                     [&](const QString&, const QString& c, const auto&, const QString&) { content = c; });
    QFile::remove(w.sentinel);
    ASSERT_TRUE(w.ask("run ls"));
    ASSERT_TRUE(w.waitForRun());
    EXPECT_EQ(w.cards.last(), "Command Failed");
    EXPECT_TRUE(content.contains("quorvel-shell-runner")) << content.toStdString();
    EXPECT_FALSE(QFileInfo::exists(w.sentinel));
}

// Where /proc cannot be read the runner can only end its process group, and only the one it
// leads: a runner started without a group of its own shares its starter's (from a terminal, the
// user's shell session), which kill() given no process id would end. Here the runner runs as
// nobody, in a mount namespace whose /proc nobody may read, started by a shell leading a group
// (a session of its own, so that what a fault kills stays inside).
TEST(ShellRunnerProgram, WithoutProcItLeavesTheGroupOfItsStarterAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a /proc the runner cannot read takes a mount namespace, which takes root";
    const QString runner = TestSupport::binary(QStringLiteral("quorvel-shell-runner"));
    ASSERT_TRUE(QFileInfo(runner).isExecutable()) << runner.toStdString();
    QProcess starter;
    starter.setChildProcessModifier([] { ::setsid(); });
    starter.setProcessChannelMode(QProcess::SeparateChannels);
    starter.start(QStringLiteral("unshare"),
                  {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                   // nobody may not reach the build's folder (a clone in a 0700 folder): the
                   // runner is read while still root and run from a /tmp of this namespace's own.
                   QStringLiteral("exec 3<\"$0\" && mount -t tmpfs -o mode=000 none /proc && mount -t tmpfs -o mode=755 none /tmp "
                                  "&& cat <&3 >/tmp/quorvel-shell-runner && exec 3<&- && chmod 755 /tmp/quorvel-shell-runner "
                                  "&& exec setpriv --reuid=65534 --regid=65534 --clear-groups "
                                  "sh -c '\"$0\" /bin/true; echo \"starter lives: $?\"' /tmp/quorvel-shell-runner"),
                   runner});
    ASSERT_TRUE(starter.waitForStarted(10000)) << starter.errorString().toStdString();
    ASSERT_TRUE(starter.waitForFinished(60000));
    const QString out = QString::fromUtf8(starter.readAllStandardOutput());
    const QString err = QString::fromUtf8(starter.readAllStandardError());
    // The starter outlived the runner, with the command's status...
    EXPECT_EQ(out.trimmed().toStdString(), "starter lives: 0") << "the runner ended the group it was started in; " << err.toStdString();
    // ...and the runner ran and found no /proc, saying what it could not end.
    EXPECT_TRUE(err.contains(QStringLiteral("/proc cannot be read"))) << err.toStdString();
}

// Where lines cannot run in a process namespace of their own (here a runner that says so), they
// run as before, the settings' line says why, and a stopped line's card claims nothing it cannot.
TEST(ShellRunnerProgram, WithoutANamespaceTheCardAndSettingsSaySo)
{
    const QString runner = TestSupport::homeFolder() + "/uncontained-runner";
    {
        QFile script(runner);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n[ \"$1\" = --check ] && { echo 'bwrap: no namespaces here'; exit 1; }\nexec \""
                     + QFile::encodeName(TestSupport::binary(QStringLiteral("quorvel-shell-runner"))) + "\" \"$@\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    std::optional<QString> notContained;
    QObject context;
    ShellCommandRunner::whenContainmentKnown(runner, &context, [&](const QString& text) { notContained = text; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return notContained.has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(*notContained, ShellCommandRunner::notContainedText());

    TimedAgent t(runner);
    QString content;
    QObject::connect(t.agent.get(), &AgentService::resultCardRequested,
                     [&](const QString&, const QString& c, const auto&, const QString&) { content = c; });
    const QString started = TestSupport::homeFolder() + "/uncontained.started";
    QFile::remove(started);
    ASSERT_TRUE(t.run("echo 1 > uncontained.started; sleep 60"));
    ASSERT_TRUE(fileHolds(started));
    EXPECT_EQ(t.passTheLimit(), std::optional<int>(-1));
    EXPECT_FALSE(content.contains("with everything it started")) << content.toStdString();
    EXPECT_TRUE(content.contains("without a process namespace")) << content.toStdString();
}

// A normal user's line is contained the same way (bwrap then makes a user namespace too): run
// as nobody, the line still writes the user's files as that user, cannot stop or kill what
// encloses it, and what it started in a session of its own ends with it.
TEST(ShellRunnerProgram, ANormalUsersLineIsContainedToo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the runner as another user, which takes root (as a normal user the agent's own tests show it)";
    QTemporaryDir folder(QStringLiteral("/tmp/quorvel-runner-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString runner = folder.path() + "/quorvel-shell-runner";
    ASSERT_TRUE(QFile::copy(TestSupport::binary(QStringLiteral("quorvel-shell-runner")), runner));
    ASSERT_EQ(::chmod(QFile::encodeName(runner).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 01777), 0);
    auto asNobody = [&](const QStringList& arguments, QByteArray* out) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_LINE_MARK"), QStringLiteral("nobody-%1").arg(::getpid()));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", runner} + arguments);
        if (!process.waitForFinished(60000))
            return -1;
        *out = process.readAll();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    QByteArray out;
    if (asNobody({"--check"}, &out) != 0)
        GTEST_SKIP() << "bwrap cannot make a namespace for a normal user here: " << out.toStdString();
    EXPECT_EQ(asNobody({"--contained", "/bin/sh", "-c",
                        "touch made-by-line; setsid sleep 120 & kill -9 $PPID; kill -STOP $PPID; echo contained"},
                       &out),
              0);
    EXPECT_EQ(out.trimmed().toStdString(), "contained");
    const QFileInfo made(folder.path() + "/made-by-line");
    EXPECT_TRUE(made.exists());
    EXPECT_EQ(made.ownerId(), 65534u) << "the line acts on the files as its user";
    const QList<qint64> left = processesMarked(QByteArray("nobody-") + QByteArray::number(::getpid()));
    EXPECT_TRUE(left.isEmpty()) << left.size() << " processes of the line outlived it";
    for (const qint64 pid : left)
        ::kill(pid_t(pid), SIGKILL);
}
