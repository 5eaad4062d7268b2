#include "System/CommandModeHandler.h"

#include "Base/DebugConsole.h"
#include "Platform/BackgroundWork.h"
#include "System/TextInjectionService.h"
#include "Platform/DesktopApps.h"
#include "Platform/DisplayPower.h"
#include "Platform/IcuRegex.h"
#include "Platform/LoginSession.h"
#include "Platform/MediaPlayers.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"
#include "Platform/X11FrontApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace {
using Level = DebugConsole::LogLevel;
using Kind = CommandModeHandler::Action::Kind;

constexpr quint64 kCommandFlag = 0x100000;
constexpr quint64 kShiftFlag = 0x20000;
constexpr quint64 kControlFlag = 0x40000;

/// macOS key codes of the command table -> X11 keysyms.
unsigned long x11KeysymForKeyCode(int keyCode)
{
    switch (keyCode) {
    case 0: return 'a';
    case 1: return 's';
    case 3: return 'f';
    case 6: return 'z';
    case 7: return 'x';
    case 8: return 'c';
    case 9: return 'v';
    case 13: return 'w';
    case 17: return 't';
    case 45: return 'n';
    default: return 0;
    }
}

std::optional<int> parseLevel(const QString& text, const QString& word)
{
    const QStringList patterns = {word + QStringLiteral(".*?(\\d+)\\s*%"), word + QStringLiteral(".*?to\\s*(\\d+)"),
                                  word + QStringLiteral(".*?at\\s*(\\d+)"), QStringLiteral("set.*?") + word + QStringLiteral(".*?(\\d+)"),
                                  QStringLiteral("(\\d+)\\s*%?\\s*") + word};
    for (const QString& p : patterns) {
        auto re = IcuRegex::compile(p, IcuRegex::CaseInsensitive);
        if (!re)
            continue;
        const auto m = re->firstMatch(text);
        if (!m)
            continue;
        bool ok = false;
        const int value = m->group(1).toInt(&ok);
        if (ok)
            return std::clamp(value, 0, 100);
    }
    return std::nullopt;
}

bool containsAny(const QString& text, std::initializer_list<const char*> phrases)
{
    for (const char* p : phrases)
        if (text.contains(QLatin1String(p)))
            return true;
    return false;
}

CommandModeHandler::Action make(Kind kind, bool flag = false)
{
    CommandModeHandler::Action a;
    a.kind = kind;
    a.flag = flag;
    return a;
}
}

QString CommandModeHandler::rawValue(CommandKind kind)
{
    static const char* names[] = {"open", "close", "switch to", "new window", "new tab", "close window", "close tab",
                                  "copy", "paste", "cut", "undo", "redo", "select all", "save", "find", "screenshot",
                                  "lock screen", "sleep", "volume up", "volume down", "mute", "unmute", "brightness up",
                                  "brightness down", "play", "pause", "next track", "previous track", "do not disturb",
                                  "focus on", "focus off"};
    return QString::fromLatin1(names[int(kind)]);
}

CommandModeHandler::CommandModeHandler(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    if (!m_env.setDoNotDisturb) {
        // GNOME's notification banners are the desktop's Do Not Disturb; elsewhere there is none.
        m_env.setDoNotDisturb = [](bool enabled) -> std::optional<bool> {
            const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
            if (gsettings.isEmpty())
                return std::nullopt;
            const QStringList key = {QStringLiteral("org.gnome.desktop.notifications"), QStringLiteral("show-banners")};
            QProcess writable;
            writable.start(gsettings, QStringList{QStringLiteral("writable")} + key);
            if (!writable.waitForFinished(3000) || writable.exitCode() != 0)
                return std::nullopt; // no such schema here
            QProcess set;
            set.start(gsettings, QStringList{QStringLiteral("set")} + key + QStringList{enabled ? QStringLiteral("false") : QStringLiteral("true")});
            if (!set.waitForFinished(3000) || set.exitCode() != 0)
                return false;
            QProcess get;
            get.start(gsettings, QStringList{QStringLiteral("get")} + key);
            if (!get.waitForFinished(3000) || get.exitCode() != 0)
                return false;
            return QString::fromUtf8(get.readAllStandardOutput()).trimmed() == (enabled ? QLatin1String("false") : QLatin1String("true"));
        };
    }
}

CommandModeHandler& CommandModeHandler::shared() { return SharedRegistry::get<CommandModeHandler>(); }

const QHash<QString, QString>& CommandModeHandler::appAliases()
{
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("code"), QStringLiteral("Visual Studio Code")},
        {QStringLiteral("vscode"), QStringLiteral("Visual Studio Code")},
        {QStringLiteral("vs code"), QStringLiteral("Visual Studio Code")},
        {QStringLiteral("chrome"), QStringLiteral("Google Chrome")},
        {QStringLiteral("settings"), QStringLiteral("Settings")},
        {QStringLiteral("preferences"), QStringLiteral("Settings")},
        {QStringLiteral("activity"), QStringLiteral("System Monitor")},
        {QStringLiteral("app store"), QStringLiteral("Software")},
        {QStringLiteral("imessage"), QStringLiteral("Messages")},
        {QStringLiteral("text"), QStringLiteral("Text Editor")},
        {QStringLiteral("calc"), QStringLiteral("Calculator")},
    };
    return aliases;
}

void CommandModeHandler::log(const QString& message, int level) const
{
    DebugConsole::shared().log(message, DebugConsole::LogLevel(level), QStringLiteral("Command"));
}

std::optional<int> CommandModeHandler::parseVolumeLevel(const QString& text) { return parseLevel(text, QStringLiteral("volume")); }
std::optional<int> CommandModeHandler::parseBrightnessLevel(const QString& text) { return parseLevel(text, QStringLiteral("brightness")); }

CommandModeHandler::Action CommandModeHandler::parse(const QString& input)
{
    const QString text = input.toLower().trimmed();
    Action a;
    if (text.startsWith(QLatin1String("open "))) {
        a.kind = Kind::openApp;
        a.appName = text.mid(5);
        return a;
    }
    if (text.startsWith(QLatin1String("switch to "))) {
        a.kind = Kind::switchToApp;
        a.appName = text.mid(10);
        return a;
    }
    const auto isPhrase = [&](const QString& phrase) { return text == phrase || text.startsWith(phrase + QLatin1Char(' ')); };
    if (text.startsWith(QLatin1String("close ")) && !isPhrase(QStringLiteral("close window")) && !isPhrase(QStringLiteral("close tab"))) {
        a.kind = Kind::closeApp;
        a.appName = text.mid(6);
        return a;
    }
    if (auto level = parseVolumeLevel(text)) {
        a.kind = Kind::setVolume;
        a.level = *level;
        return a;
    }
    // "turn up" / "turn down" name the volume only when the text is not about the screen's
    // brightness ("turn up the brightness" is a brightness command).
    const bool aboutBrightness = text.contains(QLatin1String("brightness")) || text.contains(QLatin1String("screen"));
    if (containsAny(text, {"volume up", "increase volume", "louder"}) || (!aboutBrightness && text.contains(QLatin1String("turn up")))
        || (text.contains(QLatin1String("volume")) && containsAny(text, {"up", "increase"})))
        return make(Kind::adjustVolume, true);
    if (containsAny(text, {"volume down", "decrease volume", "quieter", "softer", "reduce volume", "lower volume"})
        || (!aboutBrightness && text.contains(QLatin1String("turn down")))
        || (text.contains(QLatin1String("volume")) && containsAny(text, {"down", "decrease", "reduce", "lower"})))
        return make(Kind::adjustVolume, false);
    if (text == QLatin1String("unmute") || containsAny(text, {"unmute sound", "unmute audio", "unmute volume"}))
        return make(Kind::setMuted, false);
    if (text == QLatin1String("mute") || containsAny(text, {"mute sound", "mute audio", "mute volume"}))
        return make(Kind::setMuted, true);
    if (auto level = parseBrightnessLevel(text)) {
        a.kind = Kind::setBrightness;
        a.level = *level;
        return a;
    }
    if (containsAny(text, {"brightness up", "brighter", "increase brightness"})
        || (text.contains(QLatin1String("brightness")) && containsAny(text, {"increase", "up"}))
        || (text.contains(QLatin1String("screen")) && containsAny(text, {"brighter", "turn up"})))
        return make(Kind::adjustBrightness, true);
    if (containsAny(text, {"brightness down", "dimmer", "decrease brightness", "dim screen", "reduce brightness", "lower brightness"})
        || (text.contains(QLatin1String("brightness")) && containsAny(text, {"down", "decrease", "reduce", "lower"}))
        || (text.contains(QLatin1String("screen")) && containsAny(text, {"dim", "turn down"})))
        return make(Kind::adjustBrightness, false);
    if (text == QLatin1String("play") || text == QLatin1String("pause") || text == QLatin1String("play pause")
        || containsAny(text, {"play music", "pause music"}))
        return make(Kind::playPause);
    if (containsAny(text, {"next track", "next song", "skip"}))
        return make(Kind::nextTrack);
    if (containsAny(text, {"previous track", "previous song", "go back"}))
        return make(Kind::previousTrack);
    if (containsAny(text, {"do not disturb", "dnd"}))
        return make(Kind::setDoNotDisturb, !containsAny(text, {"off", "disable"}));
    if (containsAny(text, {"focus on", "enable focus"}))
        return make(Kind::setDoNotDisturb, true);
    if (containsAny(text, {"focus off", "disable focus"}))
        return make(Kind::setDoNotDisturb, false);

    struct Row {
        CommandKind kind;
        Kind action;
        int keyCode;
        quint64 flags;
    };
    static const Row table[] = {
        {CommandKind::newWindow, Kind::shortcut, 45, kCommandFlag}, {CommandKind::newTab, Kind::shortcut, 17, kCommandFlag},
        {CommandKind::closeWindow, Kind::shortcut, 13, kCommandFlag}, {CommandKind::closeTab, Kind::shortcut, 13, kCommandFlag},
        {CommandKind::copy, Kind::shortcut, 8, kCommandFlag}, {CommandKind::paste, Kind::shortcut, 9, kCommandFlag},
        {CommandKind::cut, Kind::shortcut, 7, kCommandFlag}, {CommandKind::undo, Kind::shortcut, 6, kCommandFlag},
        {CommandKind::redo, Kind::shortcut, 6, kCommandFlag | kShiftFlag}, {CommandKind::selectAll, Kind::shortcut, 0, kCommandFlag},
        {CommandKind::save, Kind::shortcut, 1, kCommandFlag}, {CommandKind::find, Kind::shortcut, 3, kCommandFlag},
        {CommandKind::screenshot, Kind::screenshot, 20, kCommandFlag | kShiftFlag},
        {CommandKind::lockScreen, Kind::lockScreen, 12, kCommandFlag | kControlFlag},
        {CommandKind::sleep, Kind::sleepDisplay, 0, 0},
    };
    // Kinds before "new window" and after "sleep" have no table action; they pass over.
    for (const Row& row : table) {
        if (isPhrase(rawValue(row.kind))) {
            a.kind = row.action;
            a.keyCode = row.keyCode;
            a.flags = row.flags;
            return a;
        }
    }
    return a; // unknown
}

void CommandModeHandler::processCommand(const QString& input, std::function<void(bool)> done)
{
    const QString text = input.toLower().trimmed();
    log(QStringLiteral("Processing command: %1 characters").arg(text.size()), int(Level::info));
    const Action a = parse(text);
    auto finish = [done](bool ok) {
        if (done)
            done(ok);
    };
    switch (a.kind) {
    case Kind::openApp: return finish(openApp(a.appName));
    case Kind::switchToApp:
    case Kind::closeApp:
    case Kind::setVolume:
    case Kind::adjustVolume:
    case Kind::setMuted:
    case Kind::setBrightness:
    case Kind::adjustBrightness:
    case Kind::playPause:
    case Kind::nextTrack:
    case Kind::previousTrack:
    case Kind::setDoNotDisturb:
    case Kind::lockScreen:
    case Kind::sleepDisplay:
        return runElsewhere(a, std::move(finish));
    case Kind::shortcut: return executeKeyboardShortcut(a.keyCode, a.flags, finish);
    case Kind::screenshot:
        log(QStringLiteral("Taking screenshot"), int(Level::info));
        // The desktop's screenshot key.
        TextInjectionService::shared().sendShortcut({}, 0xff61 /* Print */, [finish](auto r) { finish(r.has_value()); });
        return;
    case Kind::unknown:
        log(QStringLiteral("Unknown command (%1 characters)").arg(text.size()), int(Level::warning));
        return finish(false);
    }
}

void CommandModeHandler::runElsewhere(const Action& action, std::function<void(bool)> finish)
{
    // The sound server (pactl), the media players, logind, the desktop's settings and the X
    // server (the windows of an app to switch to or close) each take their time to answer, the
    // first four up to their deadlines, the X server until it is done with other clients: the
    // action runs on the work pool, one after the other in the order asked, on a handler of its
    // own with the same environment (so nothing of this one is touched there).
    m_queued.push_back({action, std::move(finish)});
    if (m_queued.size() == 1)
        runNextQueued();
}

void CommandModeHandler::runNextQueued()
{
    if (m_queued.empty())
        return;
    const Action a = m_queued.front().action;
    BackgroundWork::run<bool>(this, [env = m_env, a]() -> bool {
        CommandModeHandler worker(env);
        return worker.runBlocking(a);
    }, [this](bool ok) {
        std::function<void(bool)> finish = std::move(m_queued.front().finish);
        m_queued.pop_front();
        finish(ok);
        runNextQueued();
    });
}

bool CommandModeHandler::runBlocking(const Action& a)
{
    switch (a.kind) {
    // The app's windows are listed, brought forward and closed through the X server, which
    // another client (a browser starting) may hold for as long as it pleases.
    case Kind::switchToApp: return switchToApp(a.appName);
    case Kind::closeApp: return closeApp(a.appName);
    case Kind::setVolume: return setVolume(a.level);
    case Kind::adjustVolume: return adjustVolume(a.flag);
    case Kind::setMuted: return setMuted(a.flag);
    case Kind::setBrightness: return setBrightness(a.level);
    case Kind::adjustBrightness: return adjustBrightness(a.flag);
    case Kind::playPause:
        log(QStringLiteral("Toggling play/pause"), int(Level::info));
        return controlMedia(Media::playPause);
    case Kind::nextTrack:
        log(QStringLiteral("Skipping to next track"), int(Level::info));
        return controlMedia(Media::next);
    case Kind::previousTrack:
        log(QStringLiteral("Going to previous track"), int(Level::info));
        return controlMedia(Media::previous);
    case Kind::setDoNotDisturb: return setDoNotDisturb(a.flag);
    case Kind::lockScreen:
        log(QStringLiteral("Locking screen"), int(Level::info));
        return lockScreen();
    case Kind::sleepDisplay: return sleepDisplay();
    default: return false;
    }
}

// ---- Volume (PulseAudio) ------------------------------------------------------------------------

bool CommandModeHandler::pactl(const QStringList& arguments) const
{
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        log(QStringLiteral("PulseAudio refused: ") + QString::fromUtf8(p.readAllStandardError()).trimmed(), int(Level::warning));
        return false;
    }
    return true;
}

std::optional<int> CommandModeHandler::pactlVolume() const
{
    QProcess p;
    p.start(QStringLiteral("pactl"), {QStringLiteral("get-sink-volume"), m_env.sink});
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return std::nullopt;
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    const auto m = percent.match(QString::fromUtf8(p.readAllStandardOutput()));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

std::optional<int> CommandModeHandler::currentVolume() const { return pactlVolume(); }

bool CommandModeHandler::setVolume(int level)
{
    log(QStringLiteral("Setting volume to %1%").arg(level), int(Level::info));
    return pactl({QStringLiteral("set-sink-volume"), m_env.sink, QStringLiteral("%1%").arg(std::clamp(level, 0, 100))});
}

bool CommandModeHandler::adjustVolume(bool up)
{
    log(up ? QStringLiteral("Increasing volume") : QStringLiteral("Decreasing volume"), int(Level::info));
    const auto current = pactlVolume();
    if (!current) {
        log(QStringLiteral("Could not read the volume"), int(Level::warning));
        return false;
    }
    return pactl({QStringLiteral("set-sink-volume"), m_env.sink, QStringLiteral("%1%").arg(std::clamp(*current + (up ? 10 : -10), 0, 100))});
}

bool CommandModeHandler::setMuted(bool muted)
{
    log(muted ? QStringLiteral("Muting audio") : QStringLiteral("Unmuting audio"), int(Level::info));
    return pactl({QStringLiteral("set-sink-mute"), m_env.sink, muted ? QStringLiteral("1") : QStringLiteral("0")});
}

// ---- Brightness ----------------------------------------------------------------------------------

bool CommandModeHandler::writeBacklight(std::function<qint64(qint64, qint64)> value)
{
    QDir root(m_env.backlightRoot);
    const QStringList devices = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& device : devices) {
        QFile maxFile(root.filePath(device + QStringLiteral("/max_brightness")));
        QFile currentFile(root.filePath(device + QStringLiteral("/brightness")));
        if (!maxFile.open(QIODevice::ReadOnly) || !currentFile.open(QIODevice::ReadOnly))
            continue;
        const qint64 max = maxFile.readAll().trimmed().toLongLong();
        const qint64 current = currentFile.readAll().trimmed().toLongLong();
        currentFile.close();
        if (max <= 0)
            continue;
        const qint64 target = std::clamp<qint64>(value(current, max), 0, max);
        QFile out(root.filePath(device + QStringLiteral("/brightness")));
        if (out.open(QIODevice::WriteOnly) && out.write(QByteArray::number(target)) > 0 && out.flush())
            return true;
        // Not writable by us: logind sets the backlight for the session's user.
        if (LoginSession::setBacklight(device, quint32(target)))
            return true;
        log(QStringLiteral("Brightness adjustment failed: the backlight of ") + device + QStringLiteral(" is not writable"), int(Level::warning));
        return false;
    }
    log(QStringLiteral("Brightness adjustment failed: this display has no backlight control"), int(Level::warning));
    return false;
}

bool CommandModeHandler::setBrightness(int level)
{
    log(QStringLiteral("Setting brightness to %1% (approximate)").arg(level), int(Level::info));
    const int clamped = std::clamp(level, 0, 100);
    return writeBacklight([clamped](qint64, qint64 max) { return max * clamped / 100; });
}

bool CommandModeHandler::adjustBrightness(bool up)
{
    log(up ? QStringLiteral("Increasing brightness") : QStringLiteral("Decreasing brightness"), int(Level::info));
    return writeBacklight([up](qint64 current, qint64 max) {
        const qint64 step = std::max<qint64>(1, max / 10);
        return current + (up ? step : -step);
    });
}

// ---- Do Not Disturb, media, keys, lock, sleep ----------------------------------------------------

bool CommandModeHandler::setDoNotDisturb(bool enabled)
{
    log(enabled ? QStringLiteral("Enabling Do Not Disturb") : QStringLiteral("Disabling Do Not Disturb"), int(Level::info));
    const std::optional<bool> result = m_env.setDoNotDisturb(enabled);
    if (!result) {
        log(QStringLiteral("Do Not Disturb is not available on this desktop"), int(Level::warning));
        return false;
    }
    if (!*result) {
        log(QStringLiteral("DND toggle may have failed: the desktop did not take the setting"), int(Level::warning));
        return false;
    }
    log(QStringLiteral("Do Not Disturb ") + (enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")), int(Level::success));
    return true;
}

bool CommandModeHandler::controlMedia(Media command)
{
    const QString failure = MediaPlayers::send(command == Media::playPause ? MediaPlayers::Command::playPause
                                               : command == Media::next    ? MediaPlayers::Command::next
                                                                           : MediaPlayers::Command::previous);
    if (!failure.isEmpty()) {
        log(QStringLiteral("Media control failed: ") + failure, int(Level::warning));
        return false;
    }
    return true;
}

void CommandModeHandler::executeKeyboardShortcut(int keyCode, quint64 flags, std::function<void(bool)> done)
{
    log(QStringLiteral("Executing keyboard shortcut: key=%1, modifiers=0x%2").arg(keyCode).arg(flags, 0, 16), int(Level::info));
    const unsigned long key = x11KeysymForKeyCode(keyCode);
    if (key == 0) {
        log(QStringLiteral("Failed to create key down event"), int(Level::error));
        done(false);
        return;
    }
    // The Command key of these shortcuts is Ctrl on Linux.
    QList<unsigned long> modifiers;
    if (flags & (kCommandFlag | kControlFlag))
        modifiers << 0xffe3; // Control_L
    if (flags & kShiftFlag)
        modifiers << 0xffe1; // Shift_L
    TextInjectionService::shared().sendShortcut(modifiers, key, [this, done](std::expected<void, TextInjectionService::Error> r) {
        if (r)
            log(QStringLiteral("Executed keyboard shortcut"), int(Level::success));
        else
            log(QStringLiteral("Failed to send the shortcut: ") + TextInjectionService::description(r.error()), int(Level::error));
        done(r.has_value());
    });
}

bool CommandModeHandler::lockScreen()
{
    if (LoginSession::lock())
        return true;
    log(QStringLiteral("Failed to lock the screen: no login session to lock"), int(Level::error));
    return false;
}

bool CommandModeHandler::sleepDisplay()
{
    log(QStringLiteral("Sleeping display"), int(Level::info));
    const QString failure = DisplayPower::sleepNow();
    if (!failure.isEmpty())
        log(QStringLiteral("Failed to sleep display: ") + failure, int(Level::error));
    return failure.isEmpty();
}

// ---- Apps ----------------------------------------------------------------------------------------

int CommandModeHandler::scoreCandidate(const QString& appDisplayName, const QString& desktopFilePath, const QString& wanted)
{
    const QString base = appDisplayName.toLower();
    const QString name = wanted.toLower();
    int score = 0;
    if (base == name)
        score = 100;
    else if (base.startsWith(name))
        score = 50;
    else if (base.contains(name))
        score = 25;
    else
        return 0;
    score += std::max<int>(0, 50 - int(TextUnits::graphemeCount(appDisplayName)));
    if (desktopFilePath.startsWith(QLatin1String("/usr/share/applications")) || desktopFilePath.startsWith(QLatin1String("/usr/local/share/applications")))
        score += 20;
    return score;
}

bool CommandModeHandler::openApp(const QString& name)
{
    log(QStringLiteral("Opening app (name of %1 characters)").arg(name.size()), int(Level::info));
    const QString wanted = appAliases().value(name.toLower().trimmed(), name.trimmed());
    // Names are compared as plain text: nothing of the spoken name reaches a query or a shell.
    struct Candidate {
        DesktopApp app;
        int score;
    };
    std::vector<Candidate> candidates;
    for (const DesktopApp& app : DesktopApps::installed())
        if (const int s = scoreCandidate(app.name, app.path, wanted); s > 0)
            candidates.push_back({app, s});
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (candidates.empty()) {
        log(QStringLiteral("App not found (name of %1 characters)").arg(name.size()), int(Level::warning));
        return false;
    }
    const Candidate& best = candidates.front();
    log(QStringLiteral("Found app: ") + best.app.path, int(Level::info));
    QString error;
    if (!DesktopApps::launch(best.app, &error)) {
        log(QStringLiteral("Failed to open app at ") + best.app.path + QStringLiteral(": ") + error, int(Level::error));
        return false;
    }
    log(QStringLiteral("Opened app from ") + best.app.path, int(Level::success));
    return true;
}

bool CommandModeHandler::switchToApp(const QString& name)
{
    log(QStringLiteral("Switching to app (name of %1 characters)").arg(name.size()), int(Level::info));
    const QString wanted = name.toLower().trimmed();
    for (const DesktopApps::RunningWindow& w : DesktopApps::runningWindows()) {
        if (w.name.isEmpty() || w.pid <= 0 || w.pid == QCoreApplication::applicationPid())
            continue;
        if (w.name.toLower().contains(wanted)) {
            if (!X11FrontApp::activate(w.pid))
                return false;
            log(QStringLiteral("Switched to the app of process %1").arg(w.pid), int(Level::success));
            return true;
        }
    }
    return openApp(name);
}

bool CommandModeHandler::closeApp(const QString& name)
{
    log(QStringLiteral("Closing app (name of %1 characters)").arg(name.size()), int(Level::info));
    const QString wanted = name.toLower().trimmed();
    const QString alias = appAliases().value(wanted).toLower();
    // Only an exact name closes an app ("code" must not close "Xcode"); several apps of that
    // name close none, since the user has to say which.
    QHash<qint64, QList<DesktopApps::RunningWindow>> byPid;
    for (const DesktopApps::RunningWindow& w : DesktopApps::runningWindows()) {
        if (w.pid <= 0 || w.pid == QCoreApplication::applicationPid())
            continue;
        const QString lower = w.name.toLower();
        if (!lower.isEmpty() && (lower == wanted || (!alias.isEmpty() && lower == alias))) {
            byPid[w.pid] << w;
        }
    }
    if (byPid.isEmpty()) {
        log(QStringLiteral("App not running (name of %1 characters)").arg(name.size()), int(Level::warning));
        return false;
    }
    if (byPid.size() > 1) {
        log(QStringLiteral("Several running apps have the name asked for; not closing any"), int(Level::warning));
        return false;
    }
    bool ok = true;
    for (const auto& w : byPid.begin().value())
        ok = DesktopApps::closeWindow(w.windowId) && ok;
    if (!ok)
        return false;
    log(QStringLiteral("Closed the app of process %1").arg(byPid.begin().key()), int(Level::success));
    return true;
}

#include "moc_CommandModeHandler.cpp"
