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
const QString agentCategory = QStringLiteral("Agent");
constexpr qsizetype outputLimit = ShellCommandRunner::outputLimit; ///< bytes of a tool's messages kept
constexpr int pageLimit = 12000;   ///< graphemes of page text summarised
}

AgentService::AgentService() : AgentService(Dependencies{}) {}

AgentService::AgentService(Dependencies environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_utility(m_env.utility)
{
    if (!m_env.settings)
        m_env.settings = &SettingsStore::shared();
    if (!m_env.clock)
        m_env.clock = &Clock::shared();
    if (!m_env.localModelID)
        m_env.localModelID = [] { return AssistantLLM::shared().localModelID(); };
    if (!m_env.cache)
        m_env.cache = &LlamaContainerCache::shared();
    if (!m_env.isSystemCommand)
        m_env.isSystemCommand = [](const QString& text) {
            return CommandModeHandler::parse(text).kind != CommandModeHandler::Action::Kind::unknown;
        };
    if (!m_env.runSystemCommand)
        m_env.runSystemCommand = [](const QString& text, std::function<void(bool)> done) {
            CommandModeHandler::shared().processCommand(text, std::move(done));
        };
    if (!m_env.openApp)
        m_env.openApp = [](const QString& name, std::function<void(bool)> done) { done(CommandModeHandler::shared().openApp(name)); };
    if (!m_env.automation)
        m_env.automation = &AppAutomationService::shared();
    if (!m_env.openURL) {
        AppAutomationService* automation = m_env.automation;
        m_env.openURL = [automation](const QString& url, std::function<void(bool)> done) { automation->openURL(url, std::move(done)); };
    }
    if (!m_env.pageText)
        m_env.pageText = [] { return TextAccessibilityHelper::collectSurroundingText(std::nullopt, pageLimit); };
    if (m_env.shellFolder.isEmpty())
        m_env.shellFolder = QDir::homePath();
    if (m_env.shellRunner.isEmpty())
        m_env.shellRunner = ShellCommandRunner::defaultRunner();
    m_selectedFiles = m_env.utility.selectedFiles ? m_env.utility.selectedFiles : &UtilityCommandService::clipboardFiles;
}

AgentService::~AgentService() = default;

AgentService& AgentService::shared()
{
    return SharedRegistry::get<AgentService>();
}

void AgentService::log(const QString& message, int level)
{
    DebugConsole::shared().log(message, Level(level), agentCategory);
}

void AgentService::showCard(const QString& title, const QString& content, const QString& kind, const std::optional<QString>& original)
{
    // A newer result drops a command that still waits for Run.
    if (m_pending && !isPendingCard(title, content))
        cancelPendingCommand();
    emit resultCardRequested(title, content, original, kind);
}

// ---- requests without selected text ------------------------------------------------------------

std::optional<QString> AgentService::shellRequest(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(?:please\\s+)?(?:run|execute|terminal command|shell command|in the terminal run)\\s*:?\\s+(.+?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString line = m.captured(1);
    // A dictated sentence ends with a full stop that is no part of the command.
    if (line.endsWith(QLatin1Char('.')) && !line.endsWith(QLatin1String("..")))
        line.chop(1);
    // "run shortcut ..." names a feature of another system, not a command.
    if (line.startsWith(QLatin1String("shortcut"), Qt::CaseInsensitive) || line.trimmed().isEmpty())
        return std::nullopt;
    return line.trimmed();
}

void AgentService::handleAgentMode(const QString& text, std::function<void(bool)> done)
{
    const QString trimmed = text.trimmed();
    log(QStringLiteral("Agent: request of %1 chars").arg(trimmed.size()), int(Level::info));
    if (trimmed.isEmpty())
        return done(false);
    if (const auto utility = m_utility.handle(trimmed)) {
        showCard(utility->title, utility->content, utility->kind);
        return done(true);
    }
    if (const auto tool = AgentToolRequests::parse(trimmed))
        return handleToolRequest(*tool, std::move(done));
    if (m_env.isSystemCommand(trimmed)) {
        log(QStringLiteral("Agent: system command"), int(Level::info));
        QPointer<AgentService> self(this);
        m_env.runSystemCommand(trimmed, [self, done](bool ok) {
            if (self && !ok)
                self->showCard(QStringLiteral("Command Failed"), QStringLiteral("The system command could not be carried out on this desktop."),
                               QStringLiteral("error"));
            done(true);
        });
        return;
    }
    if (const auto line = shellRequest(trimmed))
        return handleShell(*line, std::move(done));
    // A stray press of the agent key (a filler, a word or two) never reaches the model: the
    // dictation dismisses it quietly.
    if (!DictationEngine::isLikelyCommand(trimmed))
        return done(false);
    askModel(trimmed, std::move(done));
}

// ---- shell ---------------------------------------------------------------------------------------

QString AgentService::shellOffMessage()
{
    return QStringLiteral("Shell commands are turned off, so nothing was run.\n\n"
                          "To allow them, open Settings → Speech Engine → Agent Settings and turn on shell commands.");
}

void AgentService::handleShell(const QString& line, std::function<void(bool)> done)
{
    using Safety = ShellCommandSafety;
    if (!m_env.settings->value(Settings::agentEnableShellCommands)) {
        log(QStringLiteral("Shell commands disabled in settings"), int(Level::warning));
        showCard(QStringLiteral("Shell Commands Are Off"), shellOffMessage(), QStringLiteral("unsupported"));
        return done(true);
    }
    const Safety::Level level = Safety::rate(line, m_env.shellFolder);
    log(QStringLiteral("Agent: shell command rated %1 (%2 characters)").arg(Safety::displayName(level)).arg(line.size()), int(Level::info));
    cancelPendingCommand();
    if (line.trimmed().size() > Safety::maxLineLength) {
        showCard(QStringLiteral("Command Blocked"),
                 QStringLiteral("This command is longer than %1 characters, too long to be checked, so it was not run.").arg(Safety::maxLineLength),
                 QStringLiteral("error"));
        return done(true);
    }
    if (level == Safety::Level::blocked) {
        showCard(QStringLiteral("Command Blocked"),
                 QStringLiteral("This command was blocked for safety and was not run:\n\n") + line, QStringLiteral("error"));
        return done(true);
    }
    if (level == Safety::Level::safe && m_env.settings->value(Settings::agentAutoRunSafeCommands)) {
        runCommand(line, level);
        return done(true);
    }
    m_pending = PendingCommand{m_nextCommandId++, line, level};
    m_pendingCardTitle = QStringLiteral("Run This Command?");
    m_pendingCardContent = line;
    emit pendingCommandChanged();
    emit resultCardRequested(m_pendingCardTitle, m_pendingCardContent, std::nullopt, QStringLiteral("shell"));
    done(true);
}

bool AgentService::isPendingCard(const QString& title, const QString& content) const
{
    return m_pending && title == m_pendingCardTitle && content == m_pendingCardContent;
}

bool AgentService::runPendingCommand(quint64 id)
{
    if (!m_pending || m_pending->id != id)
        return false;
    const PendingCommand command = *m_pending;
    m_pending.reset();
    emit pendingCommandChanged();
    if (command.job) {
        if (command.level != ShellCommandSafety::Level::blocked)
            runToolJob(*command.job);
        return true;
    }
    runCommand(command.line, command.level);
    return true;
}

void AgentService::cancelPendingCommand()
{
    if (!m_pending)
        return;
    log(QStringLiteral("Agent: waiting shell command dropped"), int(Level::info));
    m_pending.reset();
    emit pendingCommandChanged();
}

void AgentService::runCommand(const QString& line, ShellCommandSafety::Level level)
{
    if (level == ShellCommandSafety::Level::blocked)
        return; // never, whoever asks
    log(QStringLiteral("Agent: running a shell command rated %1 (%2 characters)").arg(ShellCommandSafety::displayName(level)).arg(line.size()),
        int(Level::info));
    auto* runner = new ShellCommandRunner(*m_env.clock, m_env.shellRunner, this);
    QPointer<AgentService> self(this);
    runner->run(line, m_env.shellFolder, m_env.shellTimeLimit, [self, runner, line](const ShellCommandRunner::Result& output) {
        runner->deleteLater();
        if (!self)
            return;
        // A cut may fall inside a character: what decodes is shown.
        QString text = QStringDecoder(QStringDecoder::Utf8).decode(output.output);
        if (output.dropped > 0)
            text += QStringLiteral("\n… output cut");
        QString content = QStringLiteral("$ ") + line + QStringLiteral("\n\n");
        QString title = QStringLiteral("Command Output");
        if (!output.started) {
            title = QStringLiteral("Command Failed");
            content += output.failure;
        } else if (output.timedOut) {
            title = QStringLiteral("Command Stopped");
            content += text + QStringLiteral("\n(stopped after the time limit, with everything it started)");
        } else {
            content += text.isEmpty() ? QStringLiteral("(no output)") : text;
            if (output.exitCode != 0)
                content += QStringLiteral("\n(exit code %1)").arg(output.exitCode);
        }
        self->log(QStringLiteral("Agent: shell command finished (exit %1, %2 bytes of output shown, %3 dropped)")
                      .arg(output.exitCode)
                      .arg(output.output.size())
                      .arg(output.dropped),
                  int(output.exitCode == 0 ? Level::success : Level::warning));
        self->showCard(title, content, QStringLiteral("shell"));
        emit self->commandFinished(output.started && !output.timedOut ? output.exitCode : -1);
    });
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

void AgentService::setSelectedFiles(std::function<QList<QUrl>()> files)
{
    if (!files)
        return;
    m_selectedFiles = files;
    m_utility.setSelectedFiles(std::move(files)); // the file questions ask the same source
}

void AgentService::handleToolRequest(const AgentToolRequests::Request& request, std::function<void(bool)> done)
{
    QStringList files;
    for (const QUrl& url : m_selectedFiles ? m_selectedFiles() : QList<QUrl>{})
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

// ---- the model -------------------------------------------------------------------------------------

QString AgentService::noModelMessage()
{
    return QStringLiteral("Agent mode needs an on-device AI model to understand this request. "
                          "Choose and download a language model in the model picker, then try again.");
}

bool AgentService::noModelConfigured()
{
    // A stored choice of the system language model ("useAppleIntelligenceForAgent") means
    // nothing here: Linux has no such model, so the local model serves whenever there is one.
    return !m_env.localModelID();
}

void AgentService::generate(const QString& instructions, const QString& input, std::function<void(std::optional<QString>)> done,
                            std::function<void()> noModel)
{
    if (noModelConfigured()) {
        log(QStringLiteral("No LLM model configured - showing model selector"), int(Level::warning));
        emit modelSelectorRequested();
        return noModel();
    }
    const QString id = *m_env.localModelID();
    QPointer<AgentService> self(this);
    LlamaContainerCache* cache = m_env.cache;
    cache->loadModel(id, [self, cache, id, instructions, input, done](const LlamaContainerCache::LoadResult& loaded) {
        if (!self)
            return;
        if (!loaded) {
            self->log(QStringLiteral("Agent: local model failed to load: ") + LlamaContainerCache::describe(loaded.error()), int(Level::error));
            return done(std::nullopt);
        }
        std::shared_ptr<LlamaModel> model = *loaded;
        auto* watcher = new QFutureWatcher<std::expected<QString, LlamaModel::LlamaError>>(self);
        QObject::connect(watcher, &QFutureWatcherBase::finished, self, [self, watcher, cache, id, done] {
            watcher->deleteLater();
            const auto answer = watcher->result();
            cache->markUsed(id);
            if (!answer) {
                self->log(QStringLiteral("Agent: local model failed: ") + answer.error().description(), int(Level::error));
                return done(std::nullopt);
            }
            const QString stepped = self->m_env.answerStep ? self->m_env.answerStep(*answer) : *answer;
            done(AssistantLLM::cleanOutput(stepped));
        });
        watcher->setFuture(QtConcurrent::run([model, instructions, input, maxTokens = self->m_env.maxTokens] {
            return runPrompt(*model, instructions, input, maxTokens);
        }));
    });
}

std::expected<QString, LlamaModel::LlamaError> AgentService::runPrompt(LlamaModel& model, const QString& instructions,
                                                                       const QString& input, int maxTokens)
{
    const std::vector<LlamaModel::ChatMessage> messages{{QStringLiteral("system"), instructions}, {QStringLiteral("user"), input}};
    const auto tokens = model.tokenizeSegments(model.chatPromptSegments(messages), true);
    if (!tokens)
        return std::unexpected(tokens.error());
    LlamaModel::RunParams params;
    params.maxTokens = maxTokens;
    params.stop = model.chatTemplate().stopSequences();
    params.reuseCache = true;
    params.temperature = 0.2f;
    params.topP = 0.9f;
    params.topK = 40;
    params.repeatPenalty = 1.05f;
    QString text;
    const auto run = model.runGeneration(*tokens, params, [&text](const QString& piece) { text += piece; });
    if (!run)
        return std::unexpected(run.error());
    for (const QString& stop : params.stop) {
        const qsizetype at = stop.isEmpty() ? -1 : text.indexOf(stop);
        if (at >= 0)
            text.truncate(at);
    }
    return text;
}

QString AgentService::actionInstructions(const QDateTime& now, const QTimeZone& zone)
{
    const QDateTime local = now.toTimeZone(zone);
    return QStringLiteral(
               "You turn one spoken request into exactly one action for a Linux desktop.\n"
               "Now: %1 (%2), time zone %3.\n"
               "Answer with ONE JSON object and nothing else, one of:\n"
               "{\"action\":\"shell\",\"command\":\"<one shell command line>\"}\n"
               "{\"action\":\"open_app\",\"app\":\"<application name>\"}\n"
               "{\"action\":\"open_url\",\"url\":\"https://...\"}\n"
               "{\"action\":\"create_event\",\"title\":\"...\",\"start\":\"YYYY-MM-DDTHH:MM:SS\",\"end\":\"YYYY-MM-DDTHH:MM:SS\",\"notes\":\"...\"}\n"
               "{\"action\":\"create_reminder\",\"title\":\"...\",\"due\":\"YYYY-MM-DDTHH:MM:SS\",\"notes\":\"...\"}\n"
               "{\"action\":\"email_draft\",\"to\":\"name@example.com\",\"subject\":\"...\",\"body\":\"...\"}\n"
               "{\"action\":\"read_page\"} or {\"action\":\"summarize_page\"}\n"
               "{\"action\":\"answer\",\"text\":\"<short answer>\"}\n"
               "{\"action\":\"unsupported\",\"reason\":\"...\"}\n"
               "Times are local times in that zone. \"end\", \"notes\", \"due\" and \"to\" may be left out. "
               "E-mails are only drafts. Use \"unsupported\" when no action fits.")
        .arg(local.toString(QStringLiteral("dddd, yyyy-MM-dd")), local.toString(QStringLiteral("HH:mm:ss")), QString::fromUtf8(zone.id()));
}

std::optional<AgentService::Action> AgentService::parseAction(const QString& answer, const QTimeZone& zone)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.trimmed().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    if (!o.value(QStringLiteral("action")).isString())
        return std::nullopt;
    const QString name = o.value(QStringLiteral("action")).toString();

    struct Shape {
        Action::Kind kind;
        QStringList required, optional;
    };
    static const QHash<QString, Shape> shapes = {
        {"shell", {Action::Kind::shell, {"command"}, {}}},
        {"open_app", {Action::Kind::openApp, {"app"}, {}}},
        {"open_url", {Action::Kind::openURL, {"url"}, {}}},
        {"create_event", {Action::Kind::createEvent, {"title", "start"}, {"end", "notes"}}},
        {"create_reminder", {Action::Kind::createReminder, {"title"}, {"due", "notes"}}},
        {"email_draft", {Action::Kind::emailDraft, {"subject", "body"}, {"to"}}},
        {"read_page", {Action::Kind::readPage, {}, {}}},
        {"summarize_page", {Action::Kind::summarizePage, {}, {}}},
        {"answer", {Action::Kind::answer, {"text"}, {}}},
        {"unsupported", {Action::Kind::unsupported, {"reason"}, {}}},
        {"create_note", {Action::Kind::unavailable, {}, {"title", "body"}}},
        {"run_shortcut", {Action::Kind::unavailable, {}, {"name"}}},
    };
    if (!shapes.contains(name))
        return std::nullopt;
    const Shape& shape = shapes[name];
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() == QLatin1String("action"))
            continue;
        if (!shape.required.contains(it.key()) && !shape.optional.contains(it.key()))
            return std::nullopt; // an unknown member: not our schema
        if (!it.value().isString())
            return std::nullopt;
    }
    for (const QString& key : shape.required)
        if (o.value(key).toString().trimmed().isEmpty())
            return std::nullopt;
    auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString().trimmed(); };
    auto date = [&o, &zone](const char* key, bool& ok) -> QDateTime {
        const QString raw = o.value(QLatin1String(key)).toString().trimmed();
        ok = true;
        if (raw.isEmpty())
            return {};
        QDateTime d = QDateTime::fromString(raw, Qt::ISODate);
        if (!d.isValid()) {
            ok = false;
            return {};
        }
        if (d.timeSpec() == Qt::LocalTime && !raw.contains(QLatin1Char('Z')) && !raw.contains(QRegularExpression(QStringLiteral("[+-]\\d\\d:?\\d\\d$"))))
            d = QDateTime(d.date(), d.time(), zone);
        return d;
    };
    Action a;
    a.kind = shape.kind;
    bool ok = true;
    switch (a.kind) {
    case Action::Kind::shell:
        a.text = o.value(QStringLiteral("command")).toString();
        break;
    case Action::Kind::openApp:
        a.text = text("app");
        break;
    case Action::Kind::openURL: {
        a.text = text("url");
        const QUrl url(a.text, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) || url.host().isEmpty())
            return std::nullopt;
        break;
    }
    case Action::Kind::createEvent:
        a.title = text("title");
        a.body = text("notes");
        a.start = date("start", ok);
        if (!ok)
            return std::nullopt;
        a.end = date("end", ok);
        if (!ok || (a.end.isValid() && a.end < a.start))
            return std::nullopt;
        if (!a.end.isValid())
            a.end = a.start.addSecs(3600);
        break;
    case Action::Kind::createReminder:
        a.title = text("title");
        a.body = text("notes");
        a.due = date("due", ok);
        if (!ok)
            return std::nullopt;
        break;
    case Action::Kind::emailDraft: {
        a.to = text("to");
        a.title = text("subject");
        a.body = o.value(QStringLiteral("body")).toString();
        static const QRegularExpression address(QStringLiteral("^[^@\\s,;?&]+@[^@\\s,;?&]+$"));
        if (!a.to.isEmpty() && !address.match(a.to).hasMatch())
            return std::nullopt;
        break;
    }
    case Action::Kind::answer:
        a.text = text("text");
        break;
    case Action::Kind::unsupported:
        a.text = text("reason");
        break;
    case Action::Kind::unavailable:
        a.text = name;
        break;
    case Action::Kind::readPage:
    case Action::Kind::summarizePage:
        break;
    }
    return a;
}

QString AgentService::mailtoURL(const QString& to, const QString& subject, const QString& body)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(to);
    QUrlQuery query;
    // Percent-encoded whole, so neither text can add headers or recipients.
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void AgentService::askModel(const QString& text, std::function<void(bool)> done)
{
    QPointer<AgentService> self(this);
    const QString instructions = actionInstructions(m_env.clock->now(), m_env.timeZone);
    // Only the spoken request goes in: no selection, page or clipboard text.
    generate(instructions, QStringLiteral("Request: ") + text, [self, done](std::optional<QString> answer) {
        if (!self)
            return;
        if (!answer) {
            self->showCard(QStringLiteral("Couldn't Process Request"),
                           QStringLiteral("The on-device AI model could not answer. Try again, or pick another model."), QStringLiteral("error"));
            return done(true);
        }
        const auto action = parseAction(*answer, self->m_env.timeZone);
        if (!action) {
            self->log(QStringLiteral("Agent: the model's answer (%1 chars) is not an action").arg(answer->size()), int(Level::warning));
            return done(false);
        }
        self->perform(*action, done);
    }, [self, done] {
        if (self)
            self->showCard(QStringLiteral("No AI Model Selected"), noModelMessage(), QStringLiteral("help"));
        done(true);
    });
}

void AgentService::perform(const Action& action, std::function<void(bool)> done)
{
    QPointer<AgentService> self(this);
    using K = Action::Kind;
    switch (action.kind) {
    case K::shell:
        return handleShell(action.text, std::move(done));
    case K::openApp:
        log(QStringLiteral("Agent: opening an app (name of %1 chars)").arg(action.text.size()), int(Level::info));
        return m_env.openApp(action.text, [self, done, name = action.text](bool ok) {
            if (self && !ok)
                self->showCard(QStringLiteral("App Not Found"), QStringLiteral("No installed app matches \"%1\".").arg(name), QStringLiteral("error"));
            done(true);
        });
    case K::openURL:
        log(QStringLiteral("Agent: opening a web address"), int(Level::info));
        return m_env.openURL(action.text, [self, done, url = action.text](bool ok) {
            if (self && !ok)
                self->showCard(QStringLiteral("Couldn't Open Link"), QStringLiteral("No app could open ") + url, QStringLiteral("error"));
            done(true);
        });
    case K::createEvent:
        return m_env.automation->createCalendarEvent(action.title, action.start, action.end, action.body, [self, done, action](bool ok) {
            if (self)
                self->showCard(ok ? QStringLiteral("Event Created") : QStringLiteral("Couldn't Create Event"),
                               ok ? QStringLiteral("%1\n%2").arg(action.title, QLocale().toString(action.start.toLocalTime(), QLocale::LongFormat))
                                  : QStringLiteral("No calendar app took the event. Set a default app for calendar files."),
                               ok ? QStringLiteral("answer") : QStringLiteral("error"));
            done(true);
        });
    case K::createReminder:
        return m_env.automation->createReminder(action.title, action.due.isValid() ? std::optional(action.due) : std::nullopt, action.body,
                                                [self, done, action](bool ok) {
            if (self)
                self->showCard(ok ? QStringLiteral("Reminder Created") : QStringLiteral("Couldn't Create Reminder"),
                               ok ? action.title : QStringLiteral("No app took the reminder. Set a default app for calendar files."),
                               ok ? QStringLiteral("answer") : QStringLiteral("error"));
            done(true);
        });
    case K::emailDraft:
        log(QStringLiteral("Agent: opening an e-mail draft"), int(Level::info));
        return m_env.openURL(mailtoURL(action.to, action.title, action.body), [self, done, action](bool ok) {
            if (self)
                self->showCard(ok ? QStringLiteral("Email Draft Opened") : QStringLiteral("Couldn't Open Email Draft"),
                               ok ? QStringLiteral("The draft \"%1\" is open in your mail app. It is not sent until you send it.").arg(action.title)
                                  : QStringLiteral("No mail app is set as the default for e-mail links."),
                               ok ? QStringLiteral("answer") : QStringLiteral("error"));
            done(true);
        });
    case K::readPage:
        return summarizePage(true, std::move(done));
    case K::summarizePage:
        return summarizePage(false, std::move(done));
    case K::answer:
        showCard(QStringLiteral("Answer"), action.text, QStringLiteral("answer"));
        return done(true);
    case K::unsupported:
        showCard(QStringLiteral("Cannot Perform Action"), action.text, QStringLiteral("unsupported"));
        return done(true);
    case K::unavailable:
        showCard(QStringLiteral("Not Available on Linux"),
                 QStringLiteral("Notes, Shortcuts and file-manager-only features of agent mode are not available on Linux."),
                 QStringLiteral("unsupported"));
        return done(true);
    }
    done(false);
}

void AgentService::summarizePage(bool readAloud, std::function<void(bool)> done)
{
    const std::optional<QString> page = m_env.pageText();
    if (!page || page->trimmed().isEmpty()) {
        showCard(QStringLiteral("No Page Text"), QStringLiteral("No readable text was found in the window you are working in."), QStringLiteral("error"));
        return done(true);
    }
    log(QStringLiteral("Agent: page text of %1 chars").arg(page->size()), int(Level::info));
    if (readAloud) {
        emit readAloudRequested(*page);
        return done(true);
    }
    QPointer<AgentService> self(this);
    // Its answer is only shown: the page never reaches an action prompt.
    generate(QStringLiteral("Summarize the text the user gives you in a few short sentences. Answer with the summary only."), *page,
             [self, done](std::optional<QString> summary) {
        if (self)
            self->showCard(summary && !summary->isEmpty() ? QStringLiteral("Summary") : QStringLiteral("Couldn't Process Request"),
                           summary && !summary->isEmpty() ? *summary : QStringLiteral("The on-device AI model gave no summary."),
                           summary && !summary->isEmpty() ? QStringLiteral("summary") : QStringLiteral("error"));
        done(true);
    }, [self, done] {
        if (self)
            self->showCard(QStringLiteral("No AI Model Selected"), noModelMessage(), QStringLiteral("help"));
        done(true);
    });
}

// ---- selected text ---------------------------------------------------------------------------------

bool AgentService::isVisualFormattingRequest(const QString& request)
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\b(font size|font colou?r|bigger font|smaller font|change the font|bold|italic|underline|headings?|heading \\d|"
        "(text |font )?colou?r (it |this )?(red|blue|green|yellow|black|white|orange|purple)|make it (red|blue|green|yellow|orange|purple)|highlight)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(request).hasMatch();
}

QString AgentService::classifySelectedTextRequest(const QString& request)
{
    const QString lower = request.toLower();
    struct Rule {
        const char* kind;
        QStringList phrases;
    };
    static const std::vector<Rule> rules = {
        {"proofread", {"proofread", "fix grammar", "fix the grammar", "check spelling", "fix spelling", "fix typos"}},
        {"reply", {"write a reply", "reply", "respond"}},
        {"compose", {"write an email", "as an email", "draft based on", "draft an email", "compose"}},
        {"key_points", {"key points", "main points", "bullet points"}},
        {"summarize", {"summarize", "summarise", "summary", "tldr", "tl;dr", "gist"}},
        {"list", {"make a list", "convert to bullets", "as a list", "into a list"}},
        {"table", {"make a table", "tabulate", "as a table", "into a table"}},
        {"friendly", {"friendly", "friendlier", "more casual", "casual", "warmer"}},
        {"professional", {"professional", "more formal", "formal"}},
        {"concise", {"more concise", "concise"}},
        {"shorter", {"shorter", "shorten", "trim it", "cut it down"}},
        {"longer", {"longer", "expand", "more detail", "elaborate"}},
        {"translate", {"translate"}},
        {"simplify", {"simplify", "simpler", "plain english"}},
        {"explain", {"explain", "what does this mean", "what does it mean"}},
        {"continue", {"continue", "keep writing", "finish this"}},
        {"extract", {"extract", "pull out"}},
        {"rewrite", {"rewrite", "rephrase", "paraphrase", "make it better", "improve", "polish"}},
    };
    for (const Rule& rule : rules)
        for (const QString& phrase : rule.phrases)
            if (lower.contains(phrase))
                return QString::fromLatin1(rule.kind);
    static const QRegularExpression language(QStringLiteral("^\\s*(in|into|to) (spanish|french|german|italian|portuguese|dutch|japanese|chinese|korean|russian|arabic|english|polish|swedish|turkish|hindi)\\b"));
    if (language.match(lower).hasMatch())
        return QStringLiteral("translate");
    static const QRegularExpression question(QStringLiteral("^\\s*(what|who|when|where|why|how|which|is|are|does|do|can|did)\\b|\\?\\s*$"));
    if (question.match(lower).hasMatch())
        return QStringLiteral("answer");
    return QStringLiteral("custom");
}

void AgentService::handleSelectedTextRequest(const QString& request, const QString& selectedText, TonePreference tone,
                                             std::function<void(std::optional<SelectedTextResult>)> done)
{
    const QString trimmed = request.trimmed();
    if (trimmed.isEmpty() || m_utility.handle(trimmed) || m_env.isSystemCommand(trimmed) || shellRequest(trimmed))
        return done(std::nullopt);
    if (isVisualFormattingRequest(trimmed)) {
        log(QStringLiteral("Agent: visual formatting is not possible through dictation"), int(Level::info));
        return done(SelectedTextResult{QStringLiteral("Formatting such as fonts, colours, bold, italic, underline and headings can't be "
                                                      "changed by voice: I can only change the words. Use your app's formatting tools for that."),
                                       QStringLiteral("unsupported")});
    }
    const QString kind = classifySelectedTextRequest(trimmed);
    if (noModelConfigured()) {
        // The general agent mode that follows shows the model picker and says why.
        log(QStringLiteral("Agent: no language model for a selected-text request"), int(Level::info));
        return done(std::nullopt);
    }
    static const QHash<QString, QString> tasks = {
        {"proofread", "Correct spelling, grammar and punctuation; keep the wording otherwise."},
        {"rewrite", "Rewrite the text so it reads better, keeping its meaning."},
        {"summarize", "Summarize the text in a few sentences."},
        {"key_points", "List the key points of the text as short bullet points."},
        {"list", "Turn the text into a bulleted list."},
        {"table", "Turn the text into a plain-text table."},
        {"friendly", "Rewrite the text in a friendly, warm tone."},
        {"professional", "Rewrite the text in a professional tone."},
        {"concise", "Make the text more concise."},
        {"shorter", "Make the text shorter, keeping what matters."},
        {"longer", "Make the text longer with more detail."},
        {"translate", "Translate the text as the request asks."},
        {"explain", "Explain what the text means in plain words."},
        {"simplify", "Rewrite the text in simpler words."},
        {"compose", "Write the message the request asks for, based on the text."},
        {"reply", "Write a reply to the text."},
        {"continue", "Continue the text in the same style."},
        {"extract", "Extract what the request asks for from the text."},
        {"answer", "Answer the question about the text."},
        {"custom", "Do what the request asks with the text."},
    };
    const QString instructions = tasks.value(kind) + QStringLiteral(" Tone: ") + displayName(tone)
        + QStringLiteral(". Answer with the resulting text only, without comments or quotation marks.");
    const QString input = QStringLiteral("Request: %1\n\nText:\n%2").arg(trimmed, selectedText);
    QPointer<AgentService> self(this);
    generate(instructions, input, [self, kind, done](std::optional<QString> answer) {
        if (!self)
            return;
        if (!answer || answer->trimmed().isEmpty()) {
            self->log(QStringLiteral("Agent: LLM returned empty response"), int(Level::warning));
            return done(std::nullopt);
        }
        done(SelectedTextResult{answer->trimmed(), kind});
    }, [done] { done(std::nullopt); });
}

#include "moc_AgentService.cpp"
