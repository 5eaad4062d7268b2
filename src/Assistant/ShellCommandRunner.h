#pragma once
// Runs a command so that nothing it starts outlives it. Every run goes through the small program
// quorvel-shell-runner (built beside the app): it is the subreaper of whatever the command starts,
// so background jobs, double forks and new sessions stay in its tree, and it kills that whole tree
// when the command ends or when it is told to stop. A line "sleep 120 & echo started" ends with
// its sleep; at the time limit "setsid sleep 120 & sleep 60" ends whole.
//
// A shell line runs with /bin/sh -c in the given folder, standard input empty; its output (both
// streams) is read as it comes and only the first `outputLimit` bytes are kept. A missing runner
// is reported, and nothing runs without it.
//
// Where bubblewrap works (asked once, of the runner, before the first line), each line runs in a
// PID namespace of its own: then even a line that kills or stops its runner ("setsid sleep 120 &
// kill -9 $PPID") cannot reach it, and ends whole. Elsewhere a line runs as before, and
// `Result::contained` says so.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

class Clock;
class QProcess;

class ShellCommandRunner : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype outputLimit = 64 * 1024;
    /// How long the runner may take to end a stopped command before its process group is killed.
    static constexpr std::chrono::milliseconds stopGrace{3000};

    struct Result {
        bool started = false;  ///< false: the runner or the shell could not be started
        bool timedOut = false; ///< ended by the time limit
        int exitCode = -1;     ///< the command's exit code; -1 when it did not end by itself
        QByteArray output;     ///< the first `outputLimit` bytes
        qint64 dropped = 0;    ///< bytes read after those and dropped
        QString failure;       ///< why it could not start
        bool contained = false; ///< ran in a PID namespace of its own, whose end ends all it started
    };

    /// `runner`: the runner program (empty: `defaultRunner()`).
    ShellCommandRunner(Clock& clock, QString runner = QString(), QObject* parent = nullptr);
    ~ShellCommandRunner() override;

    /// Runs `line`; `done` comes once, on this object's thread, after everything the line started
    /// has ended.
    void run(const QString& line, const QString& folder, std::chrono::milliseconds timeLimit, std::function<void(const Result&)> done);

    /// The runner program beside the app, in ../lib/quorvel (installed), ../libexec/quorvel, or
    /// ../bin (a build tree's tests); empty when there is none.
    static QString defaultRunner();
    /// Sets `process` up to run `program` with `arguments` through `runner`, as the leader of a
    /// process group of its own.
    static void prepare(QProcess& process, const QString& runner, const QString& program, const QStringList& arguments);
    /// Tells the runner to end the command and all it started; when it has not ended after
    /// `stopGrace`, its process group is killed.
    static void stop(QProcess& process);
    /// The text shown when the runner is missing.
    static QString missingRunnerText();
    /// Finds out once per runner (asking it, without waiting for it) whether lines run in a PID
    /// namespace of their own; `known` comes on `context`'s thread with an empty text when they
    /// do, else with one line saying that they don't and why. Called on the application's thread.
    static void whenContainmentKnown(const QString& runner, QObject* context, std::function<void(const QString& notContained)> known);
    /// The line the agent's settings show where lines cannot be contained.
    static QString notContainedText();

private:
    void start(const QString& line, const QString& folder, std::chrono::milliseconds timeLimit, bool contained,
               std::function<void(const Result&)> done);

    Clock& m_clock;
    QString m_runner;
};
