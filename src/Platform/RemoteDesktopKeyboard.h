#pragma once
// Key events through the desktop's RemoteDesktop portal (org.freedesktop.portal.RemoteDesktop),
// the route KDE Plasma and GNOME give apps to press keys in other apps. One portal session is
// opened with the keyboard as its only device and kept for the app's life: on GNOME the user
// approves it in a dialog once per session, on KDE no dialog comes for an app of the host.
//
// Keys go as keysyms, which the desktop looks up in its active keymap: a keysym that keymap
// lacks is dropped on the way, so `canType` refuses any text with such a character (it is
// inserted or pasted instead).
//
// The portal calls block the thread that opened the keyboard (never the main thread), each up to
// its deadline; an instance belongs to that thread.

#include "Platform/KeyInjectionRoute.h"

#include <QSet>
#include <memory>

class RemoteDesktopKeyboard final : public KeyInjectionRoute {
public:
    /// How long the user may take to answer the desktop's approval dialog.
    static constexpr std::chrono::seconds approvalTimeout{120};
    /// How long any other portal call may take.
    static constexpr std::chrono::seconds callTimeout{10};
    /// How long the portal may take to start (the bus itself gives up on a service after 25 s).
    static constexpr std::chrono::seconds startTimeout{60};

    /// Opens a portal session with the keyboard and starts it (the approval on GNOME).
    static std::expected<std::unique_ptr<RemoteDesktopKeyboard>, Error> open();
    ~RemoteDesktopKeyboard() override;

    QString name() const override;
    bool canType(const QString& text) const override;
    std::expected<int, Error> typeText(const QString& text, std::chrono::milliseconds settle) override;
    std::expected<void, Error> tapKey(unsigned long key, int count, const QList<unsigned long>& modifiers) override;
    bool waitForModifiersReleased(std::chrono::milliseconds timeout) override;
    /// One key event alone (a key the caller holds down, then lets go), for a keysym of the
    /// active keymap.
    std::expected<void, Error> sendKey(unsigned long keysym, bool down);

    /// The keysyms of the desktop's active keymap (the layout its settings or XKB_DEFAULT_LAYOUT
    /// name, else the system default) that a key can produce.
    static QSet<unsigned long> activeKeymapKeysyms();

private:
    struct Impl;
    explicit RemoteDesktopKeyboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
