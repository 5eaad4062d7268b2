// The agent's extension tools: a tool request found and confirmed, its job run step by step as
// processes of their own with a time limit, its progress shown and its result put on a card.

#include "Assistant/AgentService.h"

#include "Base/DebugConsole.h"
#include "Assistant/AppAutomationService.h"
#include "Assistant/AssistantLLM.h"
#include "Assistant/ShellCommandRunner.h"
#include "Dictation/DictationEngine.h"
#include "Models/LlamaContainerCache.h"
#include "Models/LlamaModel.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Assistant/SettingsTable.h"
#include "Platform/SharedRegistry.h"
#include "System/CommandModeHandler.h"
#include "System/TextAccessibilityHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <QtConcurrent/QtConcurrentRun>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using Level = DebugConsole::LogLevel;

namespace {
constexpr qsizetype outputLimit = ShellCommandRunner::outputLimit; ///< bytes of a tool's messages kept
}

// ---- extension tools -------------------------------------------------------------------------------

struct AgentService::ToolRun {
    AgentToolJob job;
    int index = 0;
    QPointer<QProcess> process;
    Clock::TimerId timer = 0;
    bool stopped = false;
    bool timedOut = false;
    QString errors; ///< the tool's messages, shown when it fails
};

void AgentService::setExtensionTools(AgentToolRequests::FindTool find, AgentToolRequests::DescribeExtension describe)
{
    m_env.extensionTool = std::move(find);
    m_env.describeExtension = std::move(describe);
}

void AgentService::setSelectedFiles(std::function<std::optional<QList<QUrl>>()> files)
{
    if (files)
        m_selectedFiles = std::move(files);
}

void AgentService::handleToolRequest(const AgentToolRequests::Request& request, const QList<QUrl>& selectedFiles, std::function<void(bool)> done)
{
    QStringList files;
    for (const QUrl& url : selectedFiles)
        if (url.isLocalFile())
            files << url.toLocalFile();
    const auto job = AgentToolRequests::plan(request, files, m_env.extensionTool, m_env.describeExtension);
    if (!job) {
        log(QStringLiteral("Agent: tool request for %1 file(s) not possible: %2").arg(files.size()).arg(job.error().title), int(Level::warning));
        showCard(job.error().title, job.error().message, QStringLiteral("unsupported"));
        return done(true);
    }
    log(QStringLiteral("Agent: tool request (%1, %2 file(s))").arg(job->runs.first().extensionId).arg(job->runs.size()), int(Level::info));
    // The same consent as a shell line: the user reads, and the rating reads, what will run.
    const QString lines = job->displayText();
    if (!m_env.settings->value(Settings::agentEnableShellCommands)) {
        log(QStringLiteral("Shell commands disabled in settings"), int(Level::warning));
        showCard(QStringLiteral("Shell Commands Are Off"), shellOffMessage(), QStringLiteral("unsupported"));
        return done(true);
    }
    using Safety = ShellCommandSafety;
    Safety::Level level = Safety::Level::safe;
    for (const AgentToolRun& run : job->runs)
        level = std::max(level, Safety::rate(run.displayLine()));
    log(QStringLiteral("Agent: tool command rated %1 (program \"%2\")").arg(Safety::displayName(level), QFileInfo(job->runs.first().program).fileName()),
        int(Level::info));
    cancelPendingCommand();
    if (level == Safety::Level::blocked) {
        showCard(QStringLiteral("Command Blocked"), QStringLiteral("This command was blocked for safety and was not run:\n\n") + lines,
                 QStringLiteral("error"));
        return done(true);
    }
    if (level == Safety::Level::safe && m_env.settings->value(Settings::agentAutoRunSafeCommands)) {
        runToolJob(*job);
        return done(true);
    }
    m_pending = PendingCommand{m_nextCommandId++, lines, level, *job};
    m_pendingCardTitle = job->title + QLatin1Char('?');
    m_pendingCardContent = lines;
    emit pendingCommandChanged();
    emit resultCardRequested(m_pendingCardTitle, m_pendingCardContent, std::nullopt, QStringLiteral("shell"));
    done(true);
}

void AgentService::setToolProgress(const std::optional<ToolProgress>& progress)
{
    if (m_toolProgress == progress)
        return;
    m_toolProgress = progress;
    emit toolProgressChanged();
}

void AgentService::runToolJob(const AgentToolJob& job)
{
    if (m_toolRun)
        stopTool(); // one job at a time: the newer one wins
    m_toolRun = std::make_shared<ToolRun>();
    m_toolRun->job = job;
    log(QStringLiteral("Agent: running %1 tool run(s) of %2").arg(job.runs.size()).arg(job.runs.first().extensionId), int(Level::info));
    emit resultCardRequested(job.title + QStringLiteral("…"), job.displayText(), std::nullopt, QStringLiteral("shell"));
    setToolProgress(ToolProgress{job.title, 0});
    startToolRun(0);
}

void AgentService::startToolRun(int index)
{
    const std::shared_ptr<ToolRun> run = m_toolRun;
    const AgentToolRun& step = run->job.runs[index];
    run->index = index;
    run->errors.clear();
    if (m_env.shellRunner.isEmpty()) {
        log(QStringLiteral("Agent: tool run not started: the command runner is missing"), int(Level::error));
        return finishToolJob(run->job.title + QStringLiteral(" Failed"), ShellCommandRunner::missingRunnerText(), QStringLiteral("error"), -1);
    }
    auto* process = new QProcess(this);
    run->process = process;
    // Through the runner, like a shell line: a tool's own helpers end with it.
    ShellCommandRunner::prepare(*process, m_env.shellRunner, step.program, step.arguments);
    process->setWorkingDirectory(QFileInfo(step.input).absolutePath());
    process->setStandardInputFile(QProcess::nullDevice());
    const int count = int(run->job.runs.size());
    QPointer<AgentService> self(this);
    connect(process, &QProcess::readyReadStandardOutput, this, [self, run, process, index, count] {
        // FFmpeg's progress lines: "out_time_us=<microseconds>".
        while (process->canReadLine()) {
            const QByteArray line = process->readLine().trimmed();
            const AgentToolRun& step = run->job.runs[index];
            if (!self || !step.duration || !(line.startsWith("out_time_us=") || line.startsWith("out_time_ms=")))
                continue;
            const double seconds = line.mid(line.indexOf('=') + 1).toDouble() / 1e6;
            const double within = std::clamp(seconds / *step.duration, 0.0, 1.0);
            const double fraction = (double(index) + within) / double(count);
            // Whole percents: the overlay redraws a hundred times at most.
            const double rounded = std::floor(fraction * 100.0) / 100.0;
            if (self->m_toolRun == run && (!self->m_toolProgress || self->m_toolProgress->fraction != rounded))
                self->setToolProgress(ToolProgress{run->job.title, rounded});
        }
    });
    connect(process, &QProcess::readyReadStandardError, this, [run, process] {
        run->errors += QString::fromUtf8(process->readAllStandardError());
        if (run->errors.size() > outputLimit)
            run->errors = run->errors.right(outputLimit);
    });
    run->timer = m_env.clock->singleShot(m_env.toolTimeLimit, [run] {
        if (run->process && run->process->state() != QProcess::NotRunning) {
            run->timedOut = true;
            ShellCommandRunner::stop(*run->process);
        }
    });
    auto finished = [self, run, process, index, count](int exitCode, bool started) {
        if (!self)
            return;
        self->m_env.clock->cancel(run->timer);
        process->deleteLater();
        const AgentToolRun& step = run->job.runs[index];
        const bool made = started && exitCode == 0 && !run->stopped && !run->timedOut && QFileInfo(step.output).size() > 0;
        if (!made)
            QFile::remove(step.output); // the tool's unfinished file: its name was free before
        if (self->m_toolRun != run)
            return; // a newer job replaced this one
        if (!made) {
            QString why;
            if (!started)
                why = QStringLiteral("%1 could not be started.").arg(QFileInfo(step.program).fileName());
            else if (run->stopped)
                why = QStringLiteral("Stopped.");
            else if (run->timedOut)
                why = QStringLiteral("Stopped after the time limit.");
            else
                why = QStringLiteral("The tool ended with exit code %1.\n\n%2").arg(exitCode).arg(run->errors.trimmed());
            self->log(QStringLiteral("Agent: tool run %1 of %2 failed (exit %3)").arg(index + 1).arg(count).arg(exitCode), int(Level::warning));
            return self->finishToolJob(run->stopped ? run->job.title + QStringLiteral(" Stopped") : run->job.title + QStringLiteral(" Failed"),
                                       QStringLiteral("%1: %2").arg(QFileInfo(step.input).fileName(), why.trimmed()),
                                       QStringLiteral("error"), started ? exitCode : -1);
        }
        if (index + 1 < count) {
            self->setToolProgress(ToolProgress{run->job.title, double(index + 1) / double(count)});
            return self->startToolRun(index + 1);
        }
        QStringList outputs;
        for (const AgentToolRun& r : run->job.runs)
            outputs << r.output;
        self->log(QStringLiteral("Agent: tool job finished (%1 file(s))").arg(count), int(Level::success));
        self->finishToolJob(run->job.doneTitle, QStringLiteral("Saved next to the original:\n") + outputs.join(QLatin1Char('\n')),
                            QStringLiteral("answer"), 0);
    };
    connect(process, &QProcess::finished, this, [finished](int exitCode, QProcess::ExitStatus status) {
        finished(status == QProcess::NormalExit ? exitCode : -1, true);
    });
    connect(process, &QProcess::errorOccurred, this, [finished](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finished(-1, false);
    });
    process->start();
}

void AgentService::finishToolJob(const QString& title, const QString& content, const QString& kind, int exitCode)
{
    m_toolRun.reset();
    setToolProgress(std::nullopt);
    showCard(title, content, kind);
    emit commandFinished(exitCode);
}

void AgentService::stopTool()
{
    if (!m_toolRun)
        return;
    log(QStringLiteral("Agent: tool job stopped"), int(Level::info));
    m_toolRun->stopped = true;
    if (m_toolRun->process && m_toolRun->process->state() != QProcess::NotRunning) {
        ShellCommandRunner::stop(*m_toolRun->process);
        return; // the run's end reports it
    }
    finishToolJob(m_toolRun->job.title + QStringLiteral(" Stopped"), QStringLiteral("Stopped."), QStringLiteral("error"), -1);
}
