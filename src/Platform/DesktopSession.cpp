#include "Platform/DesktopSession.h"

#include "Platform/KeyCodes.h"
#include "Platform/SwayConfig.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {
bool containsDesktop(const QStringList& desktops, QLatin1String name)
{
    for (const QString& d : desktops)
        if (d.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
}

DesktopSession DesktopSession::fromEnvironment(const QProcessEnvironment& env)
{
    DesktopSession s;
    const QString type = env.value(QStringLiteral("XDG_SESSION_TYPE")).toLower();
    const bool wayland = !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    const bool x11 = !env.value(QStringLiteral("DISPLAY")).isEmpty();
    // A Wayland session's X11 apps see DISPLAY too (XWayland), but XTest and key grabs reach only
    // X11 windows there: the session is Wayland whenever the compositor's socket is set, unless
    // the session says it is X11 (a nested compositor on an X11 desktop).
    if (wayland && type != QLatin1String("x11"))
        s.display = Display::wayland;
    else if (x11)
        s.display = Display::x11;
    else if (wayland)
        s.display = Display::wayland;

    const QStringList desktops = env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    s.desktopName = desktops.value(0);
    s.swaySocket = env.value(QStringLiteral("SWAYSOCK"));
    if (s.display != Display::wayland)
        return s;
    if (containsDesktop(desktops, QLatin1String("GNOME")) || containsDesktop(desktops, QLatin1String("Unity")))
        s.compositor = Compositor::gnome;
    else if (containsDesktop(desktops, QLatin1String("KDE")))
        s.compositor = Compositor::kde;
    else if (!s.swaySocket.isEmpty() || containsDesktop(desktops, QLatin1String("sway"))
             || containsDesktop(desktops, QLatin1String("wlroots")) || containsDesktop(desktops, QLatin1String("Hyprland"))
             || containsDesktop(desktops, QLatin1String("river")) || containsDesktop(desktops, QLatin1String("Wayfire")))
        s.compositor = Compositor::wlroots;
    else
        s.compositor = Compositor::other;
    return s;
}

const DesktopSession& DesktopSession::current()
{
    static const DesktopSession session = fromEnvironment(QProcessEnvironment::systemEnvironment());
    return session;
}

bool DesktopSession::isSway() const
{
    return compositor == Compositor::wlroots
        && (!swaySocket.isEmpty() || desktopName.isEmpty() || desktopName.compare(QLatin1String("sway"), Qt::CaseInsensitive) == 0);
}

QString DesktopSession::displayName() const
{
    switch (compositor) {
    case Compositor::gnome: return QStringLiteral("GNOME");
    case Compositor::kde: return QStringLiteral("KDE Plasma");
    case Compositor::wlroots:
        return desktopName.isEmpty() ? QStringLiteral("sway") : desktopName;
    case Compositor::other:
        return desktopName.isEmpty() ? QStringLiteral("this Wayland desktop") : desktopName;
    case Compositor::none: break;
    }
    return display == Display::x11 ? QStringLiteral("X11") : QStringLiteral("this desktop");
}

DesktopSession::HotkeyRoute DesktopSession::hotkeyRoute() const
{
    if (display == Display::x11)
        return HotkeyRoute::x11Grab;
    switch (compositor) {
    case Compositor::kde: return HotkeyRoute::shortcutsPortal;
    // GNOME 48 and later have the portal too; GNOME is given the custom shortcut all the same
    // (the GNOME tested here, 43, has no portal to measure it on).
    case Compositor::gnome: return HotkeyRoute::customCommand;
    case Compositor::wlroots: return HotkeyRoute::compositorBinding;
    case Compositor::other: return HotkeyRoute::customCommand;
    case Compositor::none: break;
    }
    return HotkeyRoute::none;
}

QStringList DesktopSession::hotkeyBindingSteps() const
{
    switch (compositor) {
    case Compositor::wlroots:
        if (isSway())
            return {QStringLiteral("%1 keeps the keys to itself: bind the dictation key in its configuration (~/.config/sway/config), "
                                   "then reload it (swaymsg reload)").arg(displayName()),
                    QStringLiteral("bindsym --no-repeat Control_R exec quorvel --dictation-key-down"),
                    QStringLiteral("bindsym --release Control_R exec quorvel --dictation-key-up"),
                    QStringLiteral("Control_R is Right Ctrl, Quorvel's own dictation key: write other keys in its place (Mod4+d is "
                                   "Super+D)"),
                    QStringLiteral("Hold to talk, double press and toggle all work this way")};
        // Each of the other wlroots compositors has its own syntax for a binding: what it should
        // run, and when.
        return {QStringLiteral("%1 keeps the keys to itself: bind the dictation key in its configuration").arg(displayName()),
                QStringLiteral("Let it run at the press: quorvel --dictation-key-down"),
                QStringLiteral("Let it run at the release: quorvel --dictation-key-up"),
                QStringLiteral("Hold to talk, double press and toggle all work this way; where only a key's press can be bound, let it "
                               "run quorvel --toggle-dictation: the first press starts a dictation, the next one ends it")};
    case Compositor::kde:
        return {QStringLiteral("%1 binds Quorvel's shortcuts itself, through its global shortcuts: Quorvel asks for them at start, with "
                               "nothing to allow").arg(displayName()),
                QStringLiteral("A dictation key with a letter or other key (Ctrl+Alt+D, say) is asked for as it is; one of modifiers "
                               "alone (the default Right Ctrl) can't be, so give the dictation shortcut its keys in System Settings, "
                               "Shortcuts"),
                QStringLiteral("Hold to talk, double press and toggle all work this way; the agent, read-selection and AI chat "
                               "shortcuts are there too")};
    case Compositor::gnome:
    case Compositor::other:
        return {QStringLiteral("%1 keeps the keys to itself: add a custom shortcut in its keyboard settings").arg(displayName()),
                QStringLiteral("Let it run: quorvel --toggle-dictation"),
                QStringLiteral("It runs at the press only: the first press starts a dictation, the next one ends it (hold to talk "
                               "needs a desktop that tells the key's release)")};
    case Compositor::none: break;
    }
    return {};
}

QString DesktopSession::swayKeys(quint16 keyCode, quint64 modifiers)
{
    using namespace KeyCodes;
    // sway's modifier names (Mod1 is Alt, Mod4 Super) and xkb's keysym names, as its bindsym
    // takes them (measured on sway 1.7: "Control_R" alone and "Ctrl+Mod1+d" each run their
    // --no-repeat line at the press and their --release line at the release).
    if (keyCode == globeKey || (keyCode == noKey && modifiers == globeFlag))
        return modifiers == globeFlag || modifiers == 0 ? QStringLiteral("Control_R") : QString();
    if (keyCode == capsLockKey)
        return modifiers == 0 ? QStringLiteral("Caps_Lock") : QString();
    if (keyCode == noKey) {
        switch (modifiers) {
        case controlFlag: return QStringLiteral("Control_L");
        case optionFlag: return QStringLiteral("Alt_L");
        case commandFlag: return QStringLiteral("Super_L");
        case shiftFlag: return QStringLiteral("Shift_L");
        default: return {};
        }
    }
    const std::optional<QString> key = shortcutKeyName(keyCode);
    if (!key || (modifiers & globeFlag))
        return {};
    QStringList parts; // in the order the app's own texts name them (Super, Ctrl, Alt, Shift)
    if (modifiers & commandFlag)
        parts << QStringLiteral("Mod4");
    if (modifiers & controlFlag)
        parts << QStringLiteral("Ctrl");
    if (modifiers & optionFlag)
        parts << QStringLiteral("Mod1");
    if (modifiers & shiftFlag)
        parts << QStringLiteral("Shift");
    parts << *key;
    return parts.join(QLatin1Char('+'));
}

QHash<QString, QString> DesktopSession::swayBoundKeys(const QString& config)
{
    QHash<QString, QString> bound;
    const QHash<QString, SwayConfig::Binding> all = SwayConfig::boundCommands(config, QString(), QProcessEnvironment::systemEnvironment());
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it->mode.isEmpty())
            bound.insert(it.key(), it->keys);
    return bound;
}

QString DesktopSession::readableSwayKeys(const QString& keys)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("mod4"), QStringLiteral("Super")},      {QStringLiteral("super_l"), QStringLiteral("Super")},
        {QStringLiteral("super_r"), QStringLiteral("Super")},   {QStringLiteral("mod1"), QStringLiteral("Alt")},
        {QStringLiteral("alt"), QStringLiteral("Alt")},         {QStringLiteral("alt_l"), QStringLiteral("Alt")},
        {QStringLiteral("ctrl"), QStringLiteral("Ctrl")},       {QStringLiteral("control"), QStringLiteral("Ctrl")},
        {QStringLiteral("control_l"), QStringLiteral("Ctrl")},  {QStringLiteral("control_r"), QStringLiteral("Right Ctrl")},
        {QStringLiteral("shift"), QStringLiteral("Shift")},     {QStringLiteral("shift_l"), QStringLiteral("Shift")},
        {QStringLiteral("caps_lock"), QStringLiteral("Caps Lock")}, {QStringLiteral("space"), QStringLiteral("Space")},
        {QStringLiteral("return"), QStringLiteral("Enter")},    {QStringLiteral("escape"), QStringLiteral("Esc")},
    };
    QStringList out;
    for (const QString& part : keys.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        if (const auto it = names.constFind(part.toLower()); it != names.constEnd())
            out << *it;
        else
            out << (part.size() == 1 ? part.toUpper() : part);
    }
    return out.join(QLatin1Char('+'));
}

bool DesktopSession::hotkeysSeeRelease() const
{
    const HotkeyRoute r = hotkeyRoute();
    return r == HotkeyRoute::x11Grab || r == HotkeyRoute::shortcutsPortal || r == HotkeyRoute::compositorBinding;
}

DesktopSession::KeyRoute DesktopSession::keyRoute() const
{
    if (display == Display::x11)
        return KeyRoute::xtest;
    switch (compositor) {
    case Compositor::wlroots: return KeyRoute::virtualKeyboard;
    case Compositor::kde: return KeyRoute::fakeInput;
    case Compositor::gnome: return KeyRoute::remoteDesktopPortal;
    case Compositor::other:
    case Compositor::none: break;
    }
    return KeyRoute::none;
}

bool DesktopSession::keyRouteAsksApproval() const { return isWayland() && compositor == Compositor::gnome; }
