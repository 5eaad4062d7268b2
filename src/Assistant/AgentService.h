#pragma once
// Agent mode: a spoken request, with or without selected text, turned into a result or an action.
//
// Order for a request without selected text: the rule-based utility commands; the system
// commands of the command handler; "run ..." / "execute ..." to the shell; the local language
// model, whose answer must be one JSON action (shell, open app, open URL, calendar event,
// reminder, e-mail draft, page reading or summary, answer, unsupported). Nothing fits: not
// handled, and the dictation shows its help card.
//
// Shell commands only ever run with consent: "agentEnableShellCommands" off refuses them (the
// card says where to turn them on); a blocked line never runs; a safe line runs at once only with
// "agentAutoRunSafeCommands"; every other line waits in the result overlay for Run, which runs
// exactly the waiting text. Cancel, closing the overlay, or any newer result drops it. Lines run
// with /bin/sh -c in the home folder through the command runner (ShellCommandRunner), so that
// everything a line starts ends when it ends or at the time limit; the first 64 KiB of output
// are shown and the rest is read and dropped ("… output cut"). The log gets the rating and the
// line's length, never a word of it.
//
// File conversions ("convert this to mp3", "compress this pdf", "make a gif") run the installed
// extensions' tools on the files selected in the file manager (or copied there): each as its
// own process with an argument list, under the same consent and rating as a shell line (the
// line shown is exactly what runs), with their progress in the overlay and the result next to
// the input.
//
// What the user selected, copied or has on screen never enters a prompt whose answer can become
// an action: selected-text requests and page summaries use their own prompts, whose answers are
// only shown or pasted. The model's raw answer passes a replaceable step (tests put fixed answers
// there), the assistant's cleaning, then a strict parser.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "Assistant/AgentToolRequests.h"
#include "Assistant/ShellCommandSafety.h"
#include "Assistant/UtilityCommandService.h"
#include "Models/LlamaModel.h"
#include "TextProcessing/TextProcessingSettings.h"

class AppAutomationService;
class Clock;
class LlamaContainerCache;
class SettingsStore;

class AgentService : public QObject {
    Q_OBJECT
public:
    /// One action of the model's answer.
    struct Action {
        enum class Kind { shell, openApp, openURL, createEvent, createReminder, emailDraft, readPage, summarizePage,
                          answer, unsupported, unavailable };
        Kind kind = Kind::unsupported;
        QString text;    ///< shell: the line; openApp: the app; openURL: the URL; answer/unsupported: the text;
                         ///< unavailable: the feature's action name
        QString title;   ///< event, reminder; e-mail: the subject
        QString body;    ///< event/reminder notes; e-mail body
        QString to;      ///< e-mail recipient (may be empty)
        QDateTime start, end, due;
        bool operator==(const Action&) const = default;
    };

    struct PendingCommand {
        quint64 id = 0;
        QString line;
        ShellCommandSafety::Level level = ShellCommandSafety::Level::moderate;
        /// A tool job: `line` shows its runs, which Run starts as processes of their own.
        std::optional<AgentToolJob> job;
        bool operator==(const PendingCommand&) const = default;
    };

    /// The tool job that runs: its title and how far it is (0 to 1).
    struct ToolProgress {
        QString title;
        double fraction = 0;
        bool operator==(const ToolProgress&) const = default;
    };

    struct SelectedTextResult {
        QString text;
        QString kind;
    };

    struct Dependencies {
        SettingsStore* settings = nullptr;      ///< default: the shared store
        Clock* clock = nullptr;                 ///< default: the shared clock
        /// The assistant's local model choice (none: no usable model); default: the assistant's.
        std::function<std::optional<QString>()> localModelID;
        LlamaContainerCache* cache = nullptr;   ///< default: the shared cache
        /// The step between the model and the parser; default: the answer unchanged.
        std::function<QString(const QString& raw)> answerStep;
        /// The system command handler; default: the shared command handler.
        std::function<bool(const QString& text)> isSystemCommand;
        std::function<void(const QString& text, std::function<void(bool)>)> runSystemCommand;
        /// Opens an app by name; default: the command handler's "open".
        std::function<void(const QString& name, std::function<void(bool)>)> openApp;
        /// Opens a URL (https or mailto) with the desktop's default handler; default: gio open.
        std::function<void(const QString& url, std::function<void(bool)>)> openURL;
        AppAutomationService* automation = nullptr; ///< default: the shared service
        /// The readable text of the window the user works in; default: the accessibility tree.
        /// Blocking: asked on a worker thread.
        std::function<std::optional<QString>()> pageText;
        UtilityCommandService::Dependencies utility;
        QString shellFolder;                    ///< default: the home folder
        /// The program that runs commands and ends all they start; default: quorvel-shell-runner
        /// beside the app (`ShellCommandRunner::defaultRunner`).
        QString shellRunner;
        std::chrono::milliseconds shellTimeLimit{30000};
        /// The installed extensions' tools; default: none installed.
        AgentToolRequests::FindTool extensionTool;
        AgentToolRequests::DescribeExtension describeExtension;
        std::chrono::milliseconds toolTimeLimit{std::chrono::hours(2)};
        int maxTokens = 256;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
    };

    AgentService();
    explicit AgentService(Dependencies environment, QObject* parent = nullptr);
    ~AgentService() override;
    static AgentService& shared();

    /// A request without selected text; `done(true)` when it was handled (a result shown or an
    /// action taken), false when nothing fits.
    void handleAgentMode(const QString& text, std::function<void(bool)> done);
    /// A request about selected text: a result and its kind, or none when it is not a text
    /// request (system, utility, shell) or the model gave nothing.
    void handleSelectedTextRequest(const QString& request, const QString& selectedText, TonePreference tone,
                                   std::function<void(std::optional<SelectedTextResult>)> done);

    // ---- consent ----------------------------------------------------------------------------------
    const std::optional<PendingCommand>& pendingCommand() const { return m_pending; }
    /// Runs the waiting command when `id` is still the one waiting; false otherwise.
    bool runPendingCommand(quint64 id);
    /// Drops the waiting command (Cancel, Close, a newer result).
    void cancelPendingCommand();
    /// Whether a card with this title and content is the waiting command's own card.
    bool isPendingCard(const QString& title, const QString& content) const;

    // ---- extension tools --------------------------------------------------------------------------
    /// The installed extensions' tools (the app wires its extensions manager).
    void setExtensionTools(AgentToolRequests::FindTool find, AgentToolRequests::DescribeExtension describe);
    /// The files a request is about: the file manager's selection captured when the dictation
    /// started, or the files copied there then; none from `files`: the files copied now, read
    /// from the clipboard off the main thread (the default).
    void setSelectedFiles(std::function<std::optional<QList<QUrl>>()> files);
    const std::optional<ToolProgress>& toolProgress() const { return m_toolProgress; }
    /// Stops the running tool job; its unfinished output is removed.
    void stopTool();

    // ---- pieces, public for tests ----------------------------------------------------------------
    static std::optional<QString> shellRequest(const QString& text);
    static std::optional<Action> parseAction(const QString& answer, const QTimeZone& zone);
    static QString actionInstructions(const QDateTime& now, const QTimeZone& zone);
    static QString classifySelectedTextRequest(const QString& request);
    static bool isVisualFormattingRequest(const QString& request);
    static QString mailtoURL(const QString& to, const QString& subject, const QString& body);
    static QString shellOffMessage();
    /// One chat turn on a loaded model (blocking; off the main thread), reusing the model's
    /// cached prompt prefix, so a request after another with the same instructions only reads
    /// the new request. The sampling every agent request uses.
    static std::expected<QString, LlamaModel::LlamaError> runPrompt(LlamaModel& model, const QString& instructions,
                                                                     const QString& input, int maxTokens);
    static QString noModelMessage();

signals:
    void resultCardRequested(const QString& title, const QString& content, const std::optional<QString>& originalText,
                             const QString& kind);
    void pendingCommandChanged();
    void modelSelectorRequested();
    void readAloudRequested(const QString& text);
    /// A shell command ended (exit code, or -1 when it was stopped or could not start).
    void commandFinished(int exitCode);
    void toolProgressChanged();

private:
    void showCard(const QString& title, const QString& content, const QString& kind,
                  const std::optional<QString>& original = std::nullopt);
    void handleShell(const QString& line, std::function<void(bool)> done);
    void runCommand(const QString& line, ShellCommandSafety::Level level);
    /// `handleAgentMode` once the files a request is about are read (none read for others).
    void answerAgentRequest(const QString& request, const QList<QUrl>& files, std::function<void(bool)> done);
    /// The files a request is about, then `next` on this thread.
    void readSelectedFiles(std::function<void(QList<QUrl>)> next);
    void handleToolRequest(const AgentToolRequests::Request& request, const QList<QUrl>& selectedFiles, std::function<void(bool)> done);
    void runToolJob(const AgentToolJob& job);
    void startToolRun(int index);
    void finishToolJob(const QString& title, const QString& content, const QString& kind, int exitCode);
    void setToolProgress(const std::optional<ToolProgress>& progress);
    void askModel(const QString& text, std::function<void(bool)> done);
    void perform(const Action& action, std::function<void(bool)> done);
    void summarizePage(bool readAloud, std::function<void(bool)> done);
    /// `summarizePage` once the page is read (none: nothing readable).
    void usePage(const std::optional<QString>& page, bool readAloud, std::function<void(bool)> done);
    /// Generation with the local model: the cleaned answer, or none (no model: `noModel`).
    void generate(const QString& instructions, const QString& input, std::function<void(std::optional<QString>)> done,
                  std::function<void()> noModel);
    bool noModelConfigured();
    void log(const QString& message, int level);

    Dependencies m_env;
    UtilityCommandService m_utility;
    std::optional<PendingCommand> m_pending;
    /// The files given for a request; none (or no function): the files copied, read then.
    std::function<std::optional<QList<QUrl>>()> m_selectedFiles;
    struct ToolRun;
    std::shared_ptr<ToolRun> m_toolRun;
    std::optional<ToolProgress> m_toolProgress;
    QString m_pendingCardTitle, m_pendingCardContent;
    quint64 m_nextCommandId = 1;
};
