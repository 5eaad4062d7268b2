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
    if (m_env.utility.selectedFiles)
        m_selectedFiles = [files = m_env.utility.selectedFiles] { return std::optional(files()); };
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
    // A question about the files or a conversion of them reads them first: another app's list
    // of the files copied is read off this thread.
    const bool aboutFiles = m_utility.handles(trimmed) ? m_utility.asksAboutFiles(trimmed) : AgentToolRequests::parse(trimmed).has_value();
    if (!aboutFiles)
        return answerAgentRequest(trimmed, {}, std::move(done));
    QPointer<AgentService> self(this);
    readSelectedFiles([self, trimmed, done](const QList<QUrl>& files) {
        if (self)
            self->answerAgentRequest(trimmed, files, done);
    });
}

void AgentService::readSelectedFiles(std::function<void(QList<QUrl>)> next)
{
    if (m_selectedFiles)
        if (const auto given = m_selectedFiles())
            return next(*given);
    UtilityCommandService::readCopiedFiles(this, [this, next](std::optional<QList<QUrl>> copied) {
        if (!copied)
            log(QStringLiteral("Agent: the clipboard's owner did not answer in time; no copied files"), int(Level::warning));
        next(copied.value_or(QList<QUrl>()));
    });
}

void AgentService::answerAgentRequest(const QString& trimmed, const QList<QUrl>& files, std::function<void(bool)> done)
{
    if (const auto utility = m_utility.handle(trimmed, files)) {
        showCard(utility->title, utility->content, utility->kind);
        return done(true);
    }
    if (const auto tool = AgentToolRequests::parse(trimmed))
        return handleToolRequest(*tool, files, std::move(done));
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
    m_pending = PendingCommand{m_nextCommandId++, line, level, std::nullopt};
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
            content += text + (output.contained ? QStringLiteral("\n(stopped after the time limit, with everything it started)")
                                                : QStringLiteral("\n(stopped after the time limit; without a process namespace of its "
                                                                 "own, something it started may still run)"));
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

#include "moc_AgentService.cpp"
