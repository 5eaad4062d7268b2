#include "Assistant/ShellCommandRunner.h"

#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {
const QString kRunnerName = QStringLiteral("quorvel-shell-runner");
}

ShellCommandRunner::ShellCommandRunner(Clock& clock, QString runner, QObject* parent)
    : QObject(parent), m_clock(clock), m_runner(runner.isEmpty() ? defaultRunner() : std::move(runner))
{
    if (!m_runner.isEmpty() && !QFileInfo(m_runner).isExecutable())
        m_runner.clear();
}

ShellCommandRunner::~ShellCommandRunner() = default;

QString ShellCommandRunner::defaultRunner()
{
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& folder : {here, here + QStringLiteral("/../lib/quorvel"), here + QStringLiteral("/../libexec/quorvel"),
                                  here + QStringLiteral("/../bin")}) {
        const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + kRunnerName);
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QString();
}

QString ShellCommandRunner::missingRunnerText()
{
    return QStringLiteral("Quorvel's command runner (%1) is missing, so nothing was run. Reinstall Quorvel to restore it.").arg(kRunnerName);
}

void ShellCommandRunner::prepare(QProcess& process, const QString& runner, const QString& program, const QStringList& arguments)
{
    process.setProgram(runner);
    process.setArguments(QStringList{program} + arguments);
    // A group of its own: the last resort of `stop` reaches whatever the runner could not end.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void ShellCommandRunner::stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 group = process.processId();
    process.terminate(); // the runner ends everything the command started, then itself
    QPointer<QProcess> guard(&process);
    QTimer::singleShot(stopGrace, &process, [guard, group] {
        if (!guard || guard->state() == QProcess::NotRunning)
            return;
        if (group > 0)
            ::kill(-pid_t(group), SIGKILL);
        guard->kill();
    });
}

void ShellCommandRunner::run(const QString& line, const QString& folder, std::chrono::milliseconds timeLimit,
                             std::function<void(const Result&)> done)
{
    auto result = std::make_shared<Result>();
    if (m_runner.isEmpty()) {
        result->failure = missingRunnerText();
        QMetaObject::invokeMethod(this, [done, result] { done(*result); }, Qt::QueuedConnection);
        return;
    }
    auto* process = new QProcess(this);
    prepare(*process, m_runner, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Read as it comes, keep the start: a command that prints without end costs no memory.
    auto take = [result](const QByteArray& chunk) {
        const qsizetype room = std::max<qsizetype>(0, outputLimit - result->output.size());
        result->output.append(chunk.left(room));
        result->dropped += chunk.size() - std::min(room, chunk.size());
    };
    connect(process, &QProcess::readyReadStandardOutput, this, [process, take] { take(process->readAllStandardOutput()); });
    QPointer<QProcess> guard(process);
    const Clock::TimerId timer = m_clock.singleShot(timeLimit, [guard, result] {
        if (guard && guard->state() != QProcess::NotRunning) {
            result->timedOut = true;
            stop(*guard);
        }
    });
    QPointer<ShellCommandRunner> self(this);
    auto finish = [self, process, result, timer, take, done](int exitCode, bool started) {
        if (!self)
            return;
        self->m_clock.cancel(timer);
        take(process->readAllStandardOutput());
        process->deleteLater();
        result->started = started;
        result->exitCode = started && !result->timedOut ? exitCode : -1;
        if (!started)
            result->failure = QStringLiteral("The shell could not be started.");
        done(*result);
    };
    connect(process, &QProcess::finished, this, [finish](int exitCode, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit ? exitCode : -1, true);
    });
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(-1, false);
    });
    process->start();
}

#include "moc_ShellCommandRunner.cpp"
