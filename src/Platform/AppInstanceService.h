#pragma once
// The app's presence on the session D-Bus as "com.halcyra.app": one running instance, which
// later launches forward their request to (a `halcyra://` link, "--read-selection",
// "--read-text-aloud TEXT", "--start-meeting-recording", "--stop-meeting-recording",
// "--toggle-dictation"), and the
// desktop-facing actions (Read Selection, app links, read text aloud, meeting recording).
//
// The handlers are set by whoever owns the actions (the application delegate); a method whose
// handler is unset answers with a D-Bus error instead of pretending success.

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>

class AppInstanceService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.halcyra.app")
public:
    static constexpr const char* serviceName = "com.halcyra.app";
    static constexpr const char* objectPath = "/com/halcyra/app";

    enum class Error { noSessionBus, alreadyRunning, forwardFailed, notRunning };
    static QString description(Error error);

    explicit AppInstanceService(QObject* parent = nullptr);
    ~AppInstanceService() override;

    /// Claims the bus name for this process. `alreadyRunning` when another instance holds it.
    std::expected<void, Error> claim();
    bool isClaimed() const { return m_claimed; }

    /// What a command line asks of a running instance: app links and "--read-selection".
    struct Request {
        QStringList urls;
        bool readSelection = false;
        std::optional<QString> readTextAloud; ///< "--read-text-aloud TEXT"
        bool startMeetingRecording = false;
        bool stopMeetingRecording = false;
        bool toggleDictation = false; ///< "--toggle-dictation": starts a dictation, or ends the running one
        /// "--dictation-key-down" / "--dictation-key-up": the dictation key as the desktop's
        /// shortcut reports it (its press and its release).
        std::optional<bool> dictationKey;
        bool background = false; ///< "--background": start without showing or raising a window
        bool isEmpty() const
        {
            return urls.isEmpty() && !readSelection && !readTextAloud && !startMeetingRecording && !stopMeetingRecording
                && !toggleDictation && !dictationKey;
        }
        /// Asks a running app for one thing (read aloud, the selection, recording): with no app
        /// running there is nothing to ask.
        bool isOneShot() const
        {
            return readSelection || readTextAloud || startMeetingRecording || stopMeetingRecording || toggleDictation || dictationKey;
        }
    };
    static Request parseArguments(const QStringList& arguments);
    /// A caller's text as an error message may repeat it: its first 60 characters and its length.
    static QString shortened(const QString& text);
    /// Sends `request` to the instance that holds the name; where no instance runs, the bus
    /// starts one when Quorvel is installed as its service ("com.halcyra.app.service"), else the
    /// call fails with `notRunning`'s text. Succeeds when it accepted all; the value is what the
    /// caller prints (the stopped recording's id), possibly empty.
    static std::expected<QString, QString> forward(const Request& request);
    /// What a desktop's own shortcut runs to ask this app for `option` ("--toggle-dictation"):
    /// `quorvel OPTION` where `quorvel` on PATH is this program, else this program's own path,
    /// quoted as a command line.
    static QString commandLine(const QString& option);
    /// When this process was started, in milliseconds since boot (from /proc), or none.
    static std::optional<qint64> processStartedMs();
    /// Milliseconds since boot now, on the clock of `processStartedMs`.
    static std::optional<qint64> sinceBootMs();
    /// Why a text to read aloud is refused (too long; nothing but spaces), or none. An empty
    /// text is "the selection" where `emptyMeansSelection`.
    static std::optional<QString> refusalOfText(const QString& text, bool emptyMeansSelection);
    /// Why a command's launch time (milliseconds since boot) is refused, `nowMs` being now on
    /// that clock (unknown: only a time before boot is refused), or none.
    static std::optional<QString> refusalOfLaunchTime(qint64 launchedAtMs, std::optional<qint64> nowMs);

    // Handlers (main thread). Each returns an error text, or empty when done.
    std::function<QString(const QString& url)> openURLHandler;
    /// Reads `text` (empty: the current selection) aloud and reports an error text, or empty
    /// when it was accepted; the D-Bus reply waits for the report.
    std::function<void(const QString& text, std::function<void(const QString& error)> done)> readSelectionHandler;
    /// Reads `text` aloud; `done` gets the refusal, or empty once speaking has started.
    std::function<void(const QString& text, std::function<void(const QString& error)> done)> readTextAloudHandler;
    std::function<QString()> startMeetingRecordingHandler;
    /// The stopped recording's id, or the refusal.
    std::function<std::expected<QString, QString>()> stopMeetingRecordingHandler;
    /// Starts a dictation into the app in front, or ends the running one as a release of the
    /// dictation key would; the refusal, or empty. `launchedAtMs`: when the desktop ran the
    /// command (its process's start, milliseconds since boot), where the caller says.
    std::function<QString(std::optional<qint64> launchedAtMs)> toggleDictationHandler;
    /// The dictation key's press (true) or release from the desktop's shortcut; the refusal, or empty.
    std::function<QString(bool down)> dictationKeyHandler;

public slots:
    // D-Bus methods.
    void OpenURL(const QString& url);
    /// Reads `text` aloud; an empty text means "the current selection" (the PRIMARY selection).
    void ReadSelection(const QString& text);
    void ReadTextAloud(const QString& text);
    void StartMeetingRecording();
    /// The stopped recording's id.
    QString StopMeetingRecording();
    void ToggleDictation();
    /// As ToggleDictation, from a command the desktop started `launchedAtMs` after boot: a held
    /// key's repeats are told by when they were run, not by when they arrive (a loaded machine
    /// takes a varying while to start each command).
    void ToggleDictationAt(qlonglong launchedAtMs);
    void DictationKey(bool down);
    void Activate();

signals:
    void activateRequested();

private:
    void answer(const QString& error);
    /// Runs `work` and answers the D-Bus caller once it reports.
    void answerLater(const std::function<void(std::function<void(const QString& error)>)>& work);
    bool m_claimed = false;
};
