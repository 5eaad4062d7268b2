#pragma once
// Spoken system commands: a lower-cased transcript becomes one action (open, switch to or close
// an app, volume, brightness, media, Do Not Disturb, an editing shortcut, screenshot, lock,
// display sleep). Matching is by fixed English phrases in a fixed order; the first rule that
// applies wins. Actions report truthfully whether they happened; lines go to the Debug Console
// under "Command".
//
// Linux actions: volume and mute through PulseAudio (pactl on the chosen sink), media through
// MPRIS on the session bus, brightness through the backlight folder (or logind), Do Not Disturb
// through the desktop's notification setting where one exists, shortcuts through XTest, lock
// through logind, display sleep through DPMS, apps through .desktop files and EWMH.

#include <QHash>
#include <QObject>
#include <deque>
#include <QString>
#include <functional>
#include <optional>

/// Collaborators of the command handler, replaceable in tests.
struct CommandModeDependencies {
    QString sink = QStringLiteral("@DEFAULT_SINK@"); ///< PulseAudio sink for volume and mute
    QString backlightRoot = QStringLiteral("/sys/class/backlight");
    /// Sets Do Not Disturb; returns whether the desktop now has it in that state (none: this
    /// desktop has no such setting).
    std::function<std::optional<bool>(bool enabled)> setDoNotDisturb;
};

class CommandModeHandler : public QObject {
    Q_OBJECT
public:
    /// The phrases of the command table, in order.
    enum class CommandKind {
        open, close, switchTo, newWindow, newTab, closeWindow, closeTab, copy, paste, cut, undo, redo, selectAll,
        save, find, screenshot, lockScreen, sleep, volumeUp, volumeDown, mute, unmute, brightnessUp, brightnessDown,
        play, pause, nextTrack, previousTrack, doNotDisturb, focusOn, focusOff
    };
    static QString rawValue(CommandKind kind);

    /// What a transcript asks for (before anything is done).
    struct Action {
        enum class Kind {
            openApp, switchToApp, closeApp, setVolume, adjustVolume, setMuted, setBrightness, adjustBrightness,
            playPause, nextTrack, previousTrack, setDoNotDisturb, shortcut, screenshot, lockScreen, sleepDisplay, unknown
        };
        Kind kind = Kind::unknown;
        QString appName;   ///< open/switch/close
        int level = 0;     ///< setVolume/setBrightness
        bool flag = false; ///< up, muted, enabled
        int keyCode = 0;   ///< shortcut: macOS virtual key code
        quint64 flags = 0; ///< shortcut: event flags (Command 0x100000, Shift 0x20000, Control 0x40000)
        bool operator==(const Action&) const = default;
    };

    using Environment = CommandModeDependencies;

    explicit CommandModeHandler(Environment environment = {}, QObject* parent = nullptr);
    static CommandModeHandler& shared();

    static const QHash<QString, QString>& appAliases();

    /// The action for a transcript (lower-cased and trimmed first).
    static Action parse(const QString& text);
    static std::optional<int> parseVolumeLevel(const QString& text);
    static std::optional<int> parseBrightnessLevel(const QString& text);

    /// Carries out the transcript's action; `done` gets whether it succeeded (main thread).
    /// Actions that wait on another process (volume, brightness, media, Do Not Disturb, lock,
    /// display sleep) run on the work pool, in the order asked; `done` comes afterwards.
    void processCommand(const QString& text, std::function<void(bool)> done);

    bool setVolume(int level);
    bool adjustVolume(bool up);
    bool setMuted(bool muted);
    /// The sink's volume in percent, or none.
    std::optional<int> currentVolume() const;
    bool setBrightness(int level);
    bool adjustBrightness(bool up);
    bool setDoNotDisturb(bool enabled);
    enum class Media { playPause, next, previous };
    bool controlMedia(Media command);
    void executeKeyboardShortcut(int keyCode, quint64 flags, std::function<void(bool)> done);
    bool lockScreen();
    bool sleepDisplay();

    bool openApp(const QString& name);
    bool switchToApp(const QString& name);
    bool closeApp(const QString& name);
    /// Score of an installed app for a spoken name (higher is better; 0: no match).
    static int scoreCandidate(const QString& appDisplayName, const QString& desktopFilePath, const QString& wanted);

private:
    /// Runs an action that waits on another process on the work pool, after those asked before.
    void runElsewhere(const Action& action, std::function<void(bool)> finish);
    void runNextQueued();
    bool runBlocking(const Action& action);
    struct Queued {
        Action action;
        std::function<void(bool)> finish;
    };
    std::deque<Queued> m_queued;

    void log(const QString& message, int level) const;
    std::optional<int> pactlVolume() const;
    bool pactl(const QStringList& arguments) const;
    bool writeBacklight(std::function<qint64(qint64 current, qint64 max)> value);

    Environment m_env;
};
