#pragma once
// What the main window's screens ask of the rest of the app besides `AppState`: the permission
// service, the hotkeys, the other windows, the desktop (clipboard, file dialogs, file manager)
// and the speech engine. `system()` binds the shared services; tests give their own functions.

#include "System/HotkeyManager.h"
#include "UI/Kit/DesktopShortcutOffer.h"

#include <QString>
#include <functional>
#include <optional>

class QObject;
class QUrl;
class SubtitleGenerator;

struct ScreenServices {
    struct PermissionFlags {
        bool microphone = false;
        bool accessibility = false;
        bool speechRecognition = false;
        /// Keys into other apps, where the desktop asks the user for them (GNOME's remote
        /// interaction): whether it granted them; none where it does not ask.
        std::optional<bool> typing;
    };

    // Permissions.
    std::function<void()> checkPermissions;
    /// The same check without holding up the screen: the flags follow when the probes are done.
    std::function<void()> checkPermissionsInBackground;
    std::function<PermissionFlags()> permissionFlags;
    std::function<void()> requestMicrophone;
    /// Switches the accessibility bus on and shows where to grant it.
    std::function<void()> requestAccessibility;
    std::function<void()> resetAccessibility;
    /// Asks the desktop again for keys into other apps (its approval dialog comes again).
    std::function<void()> requestTyping;
    std::function<void()> openInputMonitoringSettings;
    std::function<void()> openMicrophoneSettings;
    /// The offline recogniser and its model are installed.
    std::function<bool()> speechRecognitionAvailable;
    /// Calls `changed` (in `context`'s thread), for as long as `context` lives, whenever what the
    /// permissions are read from may have changed: the sound server's sources, the server or the
    /// accessibility bus going or coming. Nothing polls.
    std::function<void(QObject* context, std::function<void()> changed)> watchPermissions;

    // Hotkeys, as the live bindings read (ShortcutText).
    std::function<QString()> dictationHotkeyDescription;
    /// On Wayland, where only the desktop's own shortcuts act: what runs each hotkey there
    /// (HotkeyManager::shortcutOn): the keys the desktop holds, empty where it does not tell
    /// them (sway's configuration, GNOME's custom shortcut), none where nothing runs it. Unset
    /// under X11, where the descriptions above name the keys Quorvel watches.
    std::function<std::optional<QString>(HotkeyManager::Hotkey)> shortcutOnWayland;
    std::function<QString()> agentHotkeyDescription;
    std::function<QString()> readAloudShortcut;
    std::function<QString()> stopShortcut;
    std::function<void(quint16 keyCode, quint64 modifiers, HotkeyManager::DictationTriggerStyle style)> updateDictationHotkey;
    /// Where the desktop holds the shortcuts itself (Wayland): how the user binds the dictation
    /// key there, step by step; empty where Quorvel binds it (X11). Unset: this session's.
    std::function<QStringList()> desktopHotkeySteps;
    /// Calls `changed` (in `context`'s thread), for as long as `context` lives, whenever what the
    /// hotkey texts above name may have changed: a binding changed here, the desktop answered
    /// with the keys it holds (KDE Plasma's portal, sway's configuration read back), or the user
    /// gave them other keys in the desktop's settings.
    std::function<void(QObject* context, std::function<void()> changed)> watchShortcuts;
    /// Asks the desktop again for the keys it holds (sway's configuration, read back after the
    /// user added Quorvel's lines); the answer comes through `watchShortcuts`.
    std::function<void()> rereadShortcuts;
    /// Where Quorvel can add the dictation shortcut to the desktop's own (GNOME's custom
    /// shortcuts): finding and adding it. Not offered elsewhere.
    DesktopShortcutCalls desktopShortcut;

    // Other windows: false when this build has no such window.
    std::function<bool()> openSettings;
    std::function<bool(const QString& identifier)> openWindow;

    // Desktop.
    std::function<void(const QString& text)> copyText;
    std::function<void(const QString& path)> revealFile;
    /// The open dialog for an audio or video file; the chosen path, or none.
    std::function<std::optional<QString>()> chooseAudioFile;
    /// The save dialog in `folder` proposing `name`; the written file, or none (cancelled or
    /// failed, which it logs).
    std::function<std::optional<QString>(const QString& text, const QString& folder, const QString& name)> saveText;
    /// The save dialog titled `title` proposing `name` (in the dialog's own folder) with the
    /// name filters; the chosen path, or none when cancelled. It writes nothing.
    std::function<std::optional<QString>(const QString& title, const QString& name, const QStringList& filters)> chooseSavePath;
    /// Opens an address with the desktop's handler for it.
    std::function<void(const QUrl& address)> openUrl;

    // Machine and speech engine.
    std::function<quint64()> physicalMemoryBytes;
    std::function<bool()> parakeetLoaded;
    /// The speech engine's load: progress 0...1 and the step ("Loading speech model...").
    struct ParakeetLoading {
        double progress = 0;
        QString status;
    };
    std::function<ParakeetLoading()> parakeetLoading;
    /// Calls `changed` (in `context`'s thread) whenever the load's progress or step changes.
    std::function<void(QObject* context, std::function<void()> changed)> watchParakeetLoading;
    /// Loads Parakeet V3 (fetching it on first use); reports the error text, or none.
    std::function<void(std::function<void(std::optional<QString> error)>)> loadParakeet;

    /// The file transcriber of the Dictation tab's file mode (unset: the Parakeet one).
    std::function<SubtitleGenerator*(QObject* parent)> makeSubtitleGenerator;

    /// Checks the permissions without holding up the screen where a background check is given
    /// (the probes open a sound-server stream and ask the accessibility bus, either of which may
    /// take a second when that process is busy); the flags follow when the probes are done.
    void recheckPermissions() const;

    static ScreenServices system();
    /// The hotkey services above, read from `hotkeys` (which outlives the screens) on this
    /// session's desktop.
    void useHotkeys(HotkeyManager& hotkeys);
};
