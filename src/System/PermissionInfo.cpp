#include "System/PermissionInfo.h"

#include "Platform/DesktopSession.h"
#include "System/HotkeyManager.h"

namespace {
/// What a Wayland desktop lets Quorvel do in other apps, as measured on each: how text goes in.
QString waylandTyping(const DesktopSession& session)
{
    // Every desktop tested lets the text in at the caret over accessibility, with nothing to
    // allow; the keys (the paste key, where a field does not take the text) go the desktop's way.
    const QString atCaret = QStringLiteral("Quorvel puts the text in at the caret of the focused field over accessibility (any "
                                           "character, nothing to allow); where a field does not take it, ");
    const QString inserted = atCaret + QStringLiteral("it types or pastes it with ");
    switch (session.compositor) {
    case DesktopSession::Compositor::gnome:
        // GNOME lets no app put text on the clipboard for another one (no data-control): there
        // the keys alone remain, and they have only the keyboard layout's characters.
        return QStringLiteral("On GNOME (Wayland) ") + atCaret
            + QStringLiteral("it types it with the desktop's remote interaction (only the keyboard layout's characters: a text with "
                             "others is not put in, and Quorvel tells you so). GNOME asks once each time Quorvel starts, in its "
                             "\"Allow remote interaction\" dialog; allow it and press Share");
    case DesktopSession::Compositor::kde:
        return QStringLiteral("On KDE Plasma (Wayland) ") + inserted
            + QStringLiteral("KWin's fake input, which Quorvel's installed desktop entry asks for: nothing to allow (a Quorvel that "
                             "is not installed uses the desktop's remote interaction instead, which Plasma allows without asking; "
                             "it shows a notification)");
    case DesktopSession::Compositor::wlroots:
        return QStringLiteral("On %1 (Wayland) ").arg(session.displayName()) + inserted
            + QStringLiteral("the compositor's virtual keyboard: nothing to allow");
    case DesktopSession::Compositor::other:
        return QStringLiteral("This Wayland desktop offers Quorvel no way to type into other apps: use an X11 session");
    case DesktopSession::Compositor::none: break;
    }
    return {};
}

/// Where the floating panels (the dictation pill, read-aloud, the agent's results, hints) show on
/// a Wayland desktop, as measured on each: a window there takes the focus unless the desktop
/// gives the app a way to keep it off.
QString waylandPanels(const DesktopSession& session)
{
    const QString panels = QStringLiteral("Quorvel's floating panels (the dictation pill, read-aloud, results and hints)");
    if (session.compositor == DesktopSession::Compositor::kde)
        return QStringLiteral("On KDE Plasma (Wayland) ") + panels
            + QStringLiteral(" show over your apps without taking the focus, as the desktop's own notifications do");
    if (!session.swaySocket.isEmpty())
        return QStringLiteral("On %1 (Wayland) ").arg(session.displayName()) + panels
            + QStringLiteral(" float over your apps without taking the focus, by rules Quorvel gives the compositor at start");
    return QStringLiteral("On %1 (Wayland) a new window takes the focus from the app you are in, so ").arg(session.displayName()) + panels
        + QStringLiteral(" show only while Quorvel is the active app; otherwise the tray and the desktop's notifications tell you what they would");
}

// What the accessibility bus does for Quorvel on each desktop, as measured on each: the hotkeys
// never need it (the X server, or the desktop's own shortcuts on Wayland); on Wayland it is the
// one way to put text in at a caret, and on GNOME the one way to know the app in front.
QString accessibilityShort(const DesktopSession& session)
{
    if (!session.isWayland())
        return QStringLiteral("Required for reading selected text and the text at the caret");
    if (session.compositor == DesktopSession::Compositor::gnome)
        return QStringLiteral("Required for inserting text and knowing the app you are in (not for hotkeys)");
    if (session.compositor == DesktopSession::Compositor::other)
        return QStringLiteral("Required for inserting text into other apps");
    return QStringLiteral("Required for inserting text at the caret (not for hotkeys)");
}

QString accessibilityDetail(const DesktopSession& session)
{
    if (!session.isWayland())
        return QStringLiteral("Accessibility access lets Quorvel read the text you selected and the text before the caret in other "
                              "applications. Global keyboard shortcuts and typed text go through the X server and work without it.");
    if (session.compositor == DesktopSession::Compositor::other)
        return QStringLiteral("Accessibility access lets Quorvel put text in at the caret of the focused field in other applications.");
    return QStringLiteral("Accessibility access lets Quorvel put text in at the caret of the focused field in other applications and "
                          "read their selection. The keyboard shortcuts are %1's own and work without it.").arg(session.displayName());
}

QString accessibilityWithout(const DesktopSession& session)
{
    if (!session.isWayland())
        return QStringLiteral("Without accessibility access, the selection is read from the primary selection only and the text before "
                              "the caret is not seen; global hotkeys and typing still work.");
    switch (session.compositor) {
    case DesktopSession::Compositor::gnome:
        return QStringLiteral("Without accessibility access, text goes in only as keys through GNOME's remote interaction, which types "
                              "only the characters of the keyboard layout (others are not put in), the selection is not read, and "
                              "Quorvel does not see which app you are in. The dictation shortcut still works.");
    case DesktopSession::Compositor::kde:
        return QStringLiteral("Without accessibility access, text is typed as keys where the keyboard layout has its characters, else "
                              "pasted, and the selection is read from the primary selection of the app you are in, else with a copy key. "
                              "The shortcuts still work.");
    case DesktopSession::Compositor::wlroots:
        return QStringLiteral("Without accessibility access, text is typed through %1's virtual keyboard and the selection is read from "
                              "the primary selection of the app you are in, else with a copy key. The dictation key's bindings still "
                              "work.").arg(session.displayName());
    case DesktopSession::Compositor::other:
    case DesktopSession::Compositor::none: break;
    }
    return QStringLiteral("Without accessibility access, dictated text cannot be inserted into other apps.");
}

// Who sees the shortcut's keys on a Wayland desktop, as measured on each: the desktop itself,
// which then tells Quorvel (KDE Plasma's global shortcuts) or runs a command of Quorvel's (GNOME's
// custom shortcuts, sway's bindsym). Quorvel watches no keys there, so there is nothing to allow.
QString keysShort(const DesktopSession& session)
{
    switch (session.compositor) {
    case DesktopSession::Compositor::kde:
        return QStringLiteral("Not needed on KDE Plasma: it binds Quorvel's shortcuts itself");
    case DesktopSession::Compositor::wlroots:
        return session.isSway() ? QStringLiteral("Not needed on %1: its bindsym lines run Quorvel's dictation key").arg(session.displayName())
                                : QStringLiteral("Not needed on %1: its key bindings run Quorvel's dictation key").arg(session.displayName());
    case DesktopSession::Compositor::gnome:
    case DesktopSession::Compositor::other:
        return QStringLiteral("Not needed on %1: its custom shortcut runs Quorvel's dictation toggle").arg(session.displayName());
    case DesktopSession::Compositor::none: break;
    }
    return {};
}

/// How the desktop comes to run Quorvel's dictation key. On sway, what its configuration binds
/// once Quorvel has read it, else the lines to add with the app's own keys.
QStringList waylandKeySteps(const DesktopSession& session, const HotkeyManager& hotkeys)
{
    if (session.hotkeyRoute() != DesktopSession::HotkeyRoute::compositorBinding)
        return session.hotkeyBindingSteps();
    const std::optional<QHash<QString, QString>> bound = hotkeys.compositorBindings();
    const QString dictation = bound ? bound->value(QStringLiteral("dictation")) : QString();
    if (dictation.isEmpty() || !session.isSway())
        return hotkeys.desktopBindingSteps(session);
    QStringList steps{QStringLiteral("Nothing to add: %1's configuration binds Quorvel's dictation key to %2").arg(session.displayName(), dictation)};
    const QString readAloud = bound->value(QStringLiteral("readAloud"));
    if (!readAloud.isEmpty())
        steps << QStringLiteral("Read Aloud is bound to %1").arg(readAloud);
    steps << QStringLiteral("To change the keys, edit the bindsym lines that run quorvel in its configuration, then reload it (swaymsg reload)");
    return steps;
}

QString keysDetail(const DesktopSession& session)
{
    return QStringLiteral("On Wayland only the desktop sees the keys you press in other apps. Quorvel's shortcuts are %1's own: "
                          "it sees the keys and sets Quorvel's action going, with nothing for Quorvel to watch or for you to allow.")
        .arg(session.displayName());
}

QString helpWindow(PermissionType type)
{
    switch (type) {
    case PermissionType::automationFinder:
    case PermissionType::automationSystemEvents:
    case PermissionType::automationBrowser:
        return QStringLiteral("help-automation");
    default:
        return QStringLiteral("help-") + rawValue(type);
    }
}
}

QList<PermissionType> PermissionInfo::helpWindowTypes()
{
    return {PermissionType::microphone, PermissionType::accessibility, PermissionType::speechRecognition,
            PermissionType::screenRecording, PermissionType::inputMonitoring, PermissionType::automationFinder};
}

QStringList PermissionInfo::helpWindowIdentifiers()
{
    QStringList out;
    for (PermissionType type : helpWindowTypes())
        out << helpWindow(type);
    return out;
}

PermissionInfo::PermissionInfo(PermissionType t)
    : PermissionInfo(t, DesktopSession::current())
{
}

PermissionInfo::PermissionInfo(PermissionType t, const DesktopSession& session)
    : PermissionInfo(t, session, HotkeyManager::shared())
{
}

PermissionInfo::PermissionInfo(PermissionType t, const DesktopSession& session, const HotkeyManager& hotkeys)
    : type(t)
    , title(::title(t))
    , settingsPath(helpWindow(t))
{
    helpWindowTitle = (settingsPath == helpWindow(PermissionType::automationFinder) ? QStringLiteral("Automation") : title)
                      + QStringLiteral(" Help");
    switch (t) {
    case PermissionType::microphone:
        shortDescription = QStringLiteral("Required for dictation and voice input");
        detailedDescription = QStringLiteral("Microphone access allows Quorvel to capture your voice for dictation, voice commands, notes and meetings.");
        whyNeeded = QStringLiteral("Without microphone access, dictation, note recording and meeting recording will not work.");
        howToEnable = {QStringLiteral("Open your desktop's sound settings"),
                       QStringLiteral("Make sure an input device is connected, selected and not muted"),
                       QStringLiteral("Make sure PulseAudio or PipeWire is running"),
                       QStringLiteral("Return to the app and try again")};
        howToReset = {QStringLiteral("Quit Quorvel"),
                      QStringLiteral("Restart the sound server: systemctl --user restart pipewire-pulse (or pulseaudio)"),
                      QStringLiteral("Restart Quorvel"),
                      QStringLiteral("The microphone is checked again at start")};
        troubleshooting = {QStringLiteral("If no input device is listed, reconnect it or restart your computer"),
                           QStringLiteral("If recording stays silent, check if another app is using the mic"),
                           QStringLiteral("In a Flatpak or Snap sandbox, allow the app access to audio devices"),
                           QStringLiteral("Try quitting and reopening the app after fixing the sound settings")};
        break;
    case PermissionType::accessibility:
        shortDescription = accessibilityShort(session);
        detailedDescription = accessibilityDetail(session);
        whyNeeded = accessibilityWithout(session);
        howToEnable = {QStringLiteral("Click 'Request Permission' below to switch the accessibility bus on"),
                       QStringLiteral("Or open your desktop's accessibility settings"),
                       QStringLiteral("Turn on assistive technologies (a screen reader setting on some desktops)"),
                       QStringLiteral("You may need to restart the app and the apps you dictate into")};
        howToReset = {QStringLiteral("Open your desktop's accessibility settings"),
                      QStringLiteral("Turn assistive technologies off, then on again"),
                      QStringLiteral("Restart Quorvel"),
                      QStringLiteral("The accessibility bus is checked again at start")};
        troubleshooting = {QStringLiteral("Apps started before the accessibility bus was switched on may need a restart"),
                           QStringLiteral("Some features require a full app restart after granting permission"),
                           session.isWayland() ? waylandTyping(session)
                                               : QStringLiteral("On a Wayland session Quorvel types through the desktop's own route: GNOME "
                                                                "asks once each time Quorvel starts, KDE Plasma and sway ask nothing")};
        if (session.isWayland() && session.compositor != DesktopSession::Compositor::other)
            troubleshooting << waylandPanels(session);
        break;
    case PermissionType::speechRecognition:
        shortDescription = QStringLiteral("Required for enhanced dictation accuracy");
        detailedDescription = QStringLiteral("Speech Recognition lets Quorvel use the system speech recognizer (pocketsphinx, English) when no speech model is installed, or as a fallback.");
        whyNeeded = QStringLiteral("Linux asks no consent for it: the recognizer is there when pocketsphinx and its US-English model are installed. Without it, dictation uses the on-device models.");
        howToEnable = {QStringLiteral("Install the pocketsphinx packages with the US-English model (pocketsphinx-en-us)"),
                       QStringLiteral("Or download a speech model in the Models settings")};
        howToReset = {QStringLiteral("Nothing to reset")};
        troubleshooting = {QStringLiteral("This permission is optional - the app uses local ML models as an alternative"),
                           QStringLiteral("Dictation works using the on-device Parakeet model")};
        break;
    case PermissionType::screenRecording:
        shortDescription = QStringLiteral("Required for capturing system audio");
        detailedDescription = QStringLiteral("Reading the screen is allowed by the X server on most desktops. Live Subtitles transcribe audio from videos, meetings, and other apps through the sound server.");
        whyNeeded = QStringLiteral("Without this permission, screen reading features are unavailable. The app does NOT record your screen - only audio is used.");
        howToEnable = {QStringLiteral("Use an X11 session (Wayland sessions do not let apps read the screen)"),
                       QStringLiteral("Return to the app and try again")};
        howToReset = {QStringLiteral("Quit Quorvel completely (Ctrl+Q)"),
                      QStringLiteral("Reopen the app - the screen is checked again")};
        troubleshooting = {QStringLiteral("If 'Try Again' doesn't work, quit the app completely and reopen it"),
                           QStringLiteral("Check that no security policy of the X server blocks reading the screen")};
        break;
    case PermissionType::inputMonitoring:
        shortDescription = session.isWayland() ? keysShort(session) : QStringLiteral("Required for keyboard shortcuts");
        detailedDescription = session.isWayland() ? keysDetail(session)
                                                  : QStringLiteral("Input Monitoring allows Quorvel to detect when you press global keyboard shortcuts, even when the app is in the background.");
        whyNeeded = session.isWayland() ? QStringLiteral("Nothing to allow: no app watches the keyboard on Wayland, and Quorvel does not try to.")
                                        : QStringLiteral("Without this permission, global hotkeys (like the dictation shortcut) may not work reliably.");
        howToEnable = {QStringLiteral("Use an X11 session: global keys are watched through the X server"),
                       QStringLiteral("Make sure the X server has the XInput2 and XTest extensions"),
                       QStringLiteral("Restart the app if hotkeys don't work immediately")};
        if (session.isWayland())
            howToEnable = waylandKeySteps(session, hotkeys);
        howToReset = {QStringLiteral("Restart Quorvel")};
        troubleshooting = {QStringLiteral("This permission is often granted alongside Accessibility"),
                           QStringLiteral("If hotkeys don't work, check that no other app grabbed the same shortcut"),
                           QStringLiteral("Some keyboards may require additional configuration")};
        if (session.isWayland())
            troubleshooting.removeFirst();
        break;
    case PermissionType::automationFinder:
        shortDescription = QStringLiteral("Required for file operations in Agent mode");
        detailedDescription = QStringLiteral("File manager automation allows Quorvel to work with the files you point it at, enabling voice commands like 'summarize this file' or 'rename selected files'.");
        whyNeeded = QStringLiteral("Without file manager automation, Agent mode cannot detect your file selection. File commands will show a file picker dialog instead.");
        howToEnable = {QStringLiteral("Make sure your file manager is installed and running"),
                       QStringLiteral("It must offer the org.freedesktop.FileManager1 service on the session bus"),
                       QStringLiteral("Click 'Request Permission' below to check again")};
        howToReset = {QStringLiteral("Restart your file manager"), QStringLiteral("Click 'Request Permission' below")};
        troubleshooting = {QStringLiteral("File manager and desktop automation are SEPARATE checks"),
                           QStringLiteral("Without a D-Bus session bus no automation works")};
        break;
    case PermissionType::automationSystemEvents:
        shortDescription = QStringLiteral("Required for keyboard simulation and system control");
        detailedDescription = QStringLiteral("Desktop automation allows Quorvel to simulate keyboard shortcuts (copy/paste), control system settings (volume, brightness), and interact with other apps.");
        whyNeeded = QStringLiteral("Without desktop automation, text injection may not work in some apps, and utility commands (volume, brightness) won't function.");
        howToEnable = {QStringLiteral("Make sure your desktop session runs a D-Bus session bus"),
                       QStringLiteral("Click 'Request Permission' below to check again")};
        howToReset = {QStringLiteral("Log out and back in to restart the session bus")};
        troubleshooting = {QStringLiteral("If utility commands don't work, check both Accessibility AND desktop automation"),
                           QStringLiteral("Brightness needs write access to the backlight (the video group or logind)")};
        break;
    case PermissionType::automationBrowser:
        shortDescription = QStringLiteral("Optional — improves autocomplete context on websites");
        detailedDescription = QStringLiteral("Lets Quorvel read the URL of the page you're typing on. Autocomplete uses the URL to pick per-site personalization (e.g. match Gmail tone vs. Google Docs tone vs. Slack web).");
        whyNeeded = QStringLiteral("Without this, autocomplete still works — the suggestion appears in the right place and uses what's on screen. The only loss is per-site tone matching. The warning that appeared in your debug logs is harmless: autocomplete falls back to other context signals.");
        howToEnable = {QStringLiteral("Make sure the browser you want to use (Firefox, Chromium, Chrome, Brave, etc.) is RUNNING"),
                       QStringLiteral("Turn on the accessibility bus (see Accessibility)"),
                       QStringLiteral("Chromium-based browsers need no extra flag: Quorvel asks them to show their pages"),
                       QStringLiteral("Click 'Request Permission' below")};
        howToReset = {QStringLiteral("Restart the browser after switching accessibility on"),
                      QStringLiteral("Click 'Request Permission' below")};
        troubleshooting = {QStringLiteral("Browser must be running before clicking Request"),
                           QStringLiteral("Browsers started before accessibility was switched on must be restarted"),
                           QStringLiteral("Each browser is checked on its own")};
        break;
    }
}
