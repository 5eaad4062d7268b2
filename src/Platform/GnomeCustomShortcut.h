#pragma once
// GNOME's custom keyboard shortcuts, the desktop's way (before its GlobalShortcuts portal, GNOME
// 48) to run an app's command at a key: the `custom-keybindings` list of
// org.gnome.settings-daemon.plugins.media-keys, each entry a path of the relocatable
// org.gnome.settings-daemon.plugins.media-keys.custom-keybinding schema (name, command, binding).
// gnome-settings-daemon's media-keys plugin runs the command at the key's press. Read and written
// through GSettings, so they reach the desktop's own settings store (dconf).
//
// Every call blocks on the settings backend (dconf answers over D-Bus): call them off the main
// thread. Each call uses settings objects of its own; calls may run on any thread.

#include <QString>
#include <expected>
#include <optional>

class GnomeCustomShortcut {
public:
    enum class Error {
        noSchema,     ///< gnome-settings-daemon's shortcut settings are not installed
        notWritable,  ///< the list is locked (a system policy) or the backend refuses writes
        keysTaken,    ///< another custom shortcut holds these keys
        badKeys,      ///< not keys GNOME can bind (modifiers alone, none)
        writeFailed,  ///< the settings store did not keep the change
    };
    static QString description(Error error);

    struct Binding {
        QString path;        ///< the entry's settings path
        QString name;        ///< as GNOME's keyboard settings list it
        QString accelerator; ///< GNOME's form: "<Control><Alt>d"; empty: no keys yet
        QString command;
        /// "Ctrl+Alt+D", for texts; empty with no keys.
        QString readableKeys() const { return readable(accelerator); }
    };

    /// What the custom shortcut runs: `quorvel --toggle-dictation` where `quorvel` on PATH is
    /// this program, else this program's own path (quoted as a command line).
    static QString toggleCommand();
    /// The name the entry gets in GNOME's keyboard settings.
    static QString entryName();
    /// The keys suggested where the dictation key can't be a GNOME shortcut (modifiers alone, as
    /// the default Right Ctrl): Ctrl+Alt+D, which GNOME itself leaves free.
    static QString suggestedAccelerator();

    /// GNOME's form of one of our bindings (key code and modifier flags); empty where it can't
    /// be bound (modifiers alone, a key without a name).
    static QString acceleratorFor(quint16 keyCode, quint64 modifiers);
    /// "<Control><Alt>d" as "Ctrl+Alt+D"; empty for an empty accelerator.
    static QString readable(const QString& accelerator);

    /// Whether this system has GNOME's custom shortcut settings at all.
    static bool available();
    /// The entry whose command runs this app's dictation toggle, if GNOME holds one.
    static std::expected<std::optional<Binding>, Error> find();
    /// Adds an entry running `toggleCommand()` at `accelerator` and returns it; an entry already
    /// running the toggle is returned as it is (its keys are the user's, never changed here).
    static std::expected<Binding, Error> add(const QString& accelerator);
};
