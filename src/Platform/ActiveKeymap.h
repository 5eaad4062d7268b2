#pragma once
// The desktop's active keyboard layout (the one KDE's keyboard settings or XKB_DEFAULT_LAYOUT
// name, else the system default), compiled with xkbcommon: what the routes that press the
// desktop's own keys (the RemoteDesktop portal, KWin's fake input) can type, and which keys
// type it.

#include <QList>
#include <QSet>
#include <cstdint>
#include <optional>
#include <unordered_map>

class ActiveKeymap {
public:
    /// A key of the layout and the modifier keys (keysyms) held while it is pressed.
    struct Key {
        uint32_t evdevCode = 0;
        QList<unsigned long> modifiers;
    };

    /// Compiles the layout the desktop uses now (empty when xkbcommon can't).
    static ActiveKeymap load();

    /// Every keysym some key of the layout produces, at any level.
    const QSet<unsigned long>& keysyms() const { return m_keysyms; }
    /// The key that types `keysym` with no modifier, Shift, AltGr or both: the lowest level of
    /// any key that has it. None for keysyms the layout lacks or needs other modifiers for.
    std::optional<Key> key(unsigned long keysym) const;

private:
    QSet<unsigned long> m_keysyms;
    std::unordered_map<unsigned long, Key> m_keys;
};
