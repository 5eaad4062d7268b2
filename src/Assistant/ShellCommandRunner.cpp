#include "Assistant/ShellCommandRunner.h"

#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <optional>
#include <utility>
#include <sys/types.h>
#include <unistd.h>

namespace {
const QString kRunnerName = QStringLiteral("quorvel-shell-runner");

/// Per runner program: whether it can contain a line (empty text), or why not; and who waits.
struct Containment {
    std::optional<QString> notContained;
    QList<std::pair<QPointer<QObject>, std::function<void(const QString&)>>> waiting;
};

QHash<QString, Containment>& containments()
{
    static QHash<QString, Containment> known;
    return known;
}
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

QString ShellCommandRunner::notContainedText()
{
    return QStringLiteral("Shell commands run without a process namespace of their own (bubblewrap's bwrap is missing or cannot "
                          "run here), so a command that stops Quorvel's runner can leave what it started running.");
}

void ShellCommandRunner::whenContainmentKnown(const QString& runner, QObject* context, std::function<void(const QString&)> known)
{
    Containment& state = containments()[runner];
    if (state.notContained) {
        QMetaObject::invokeMethod(context, [known, text = *state.notContained] { known(text); }, Qt::QueuedConnection);
        return;
    }
    state.waiting.append({QPointer<QObject>(context), std::move(known)});
    if (state.waiting.size() > 1)
        return; // asked already
    auto answer = [runner](const QString& text) {
        Containment& done = containments()[runner];
        done.notContained = text;
        const auto waiting = std::exchange(done.waiting, {});
        for (const auto& [who, call] : waiting)
            if (who)
                QMetaObject::invokeMethod(who.data(), [call, text] { call(text); }, Qt::QueuedConnection);
    };
    if (runner.isEmpty() || !QFileInfo(runner).isExecutable()) {
        answer(missingRunnerText());
        return;
    }
    // The question outlives whoever asked first: the process belongs to the application.
    auto* check = new QProcess(QCoreApplication::instance());
    check->setProgram(runner);
    check->setArguments({QStringLiteral("--check")});
    check->setProcessChannelMode(QProcess::MergedChannels);
    check->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(check, &QProcess::finished, check, [check, answer](int exitCode, QProcess::ExitStatus status) {
        check->deleteLater();
        answer(status == QProcess::NormalExit && exitCode == 0 ? QString() : notContainedText());
    });
    QObject::connect(check, &QProcess::errorOccurred, check, [check, answer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        check->deleteLater();
        answer(notContainedText());
    });
    check->start();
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
    whenContainmentKnown(m_runner, this, [this, line, folder, timeLimit, done](const QString& notContained) {
        start(line, folder, timeLimit, notContained.isEmpty(), done);
    });
}

void ShellCommandRunner::start(const QString& line, const QString& folder, std::chrono::milliseconds timeLimit, bool contained,
                               std::function<void(const Result&)> done)
{
    auto result = std::make_shared<Result>();
    result->contained = contained;
    auto* process = new QProcess(this);
    QStringList arguments{QStringLiteral("/bin/sh"), QStringLiteral("-c"), line};
    if (contained)
        arguments.prepend(QStringLiteral("--contained"));
    prepare(*process, m_runner, arguments.takeFirst(), arguments);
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
