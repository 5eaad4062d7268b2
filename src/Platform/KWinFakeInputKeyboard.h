#pragma once
// Key events through KWin's fake-input protocol (org_kde_kwin_fake_input), on a Wayland
// connection of its own. KWin offers the interface only to a program whose desktop entry lists
// it (X-KDE-Wayland-Interfaces, as the installed quorvel.desktop does); elsewhere the route is
// unavailable and KDE's keys go through the RemoteDesktop portal.
//
// Unlike the portal, where every key event is a D-Bus call of its own and a key's release can
// reach the app seconds after its press on a starved desktop, a key's press and release (and a
// combination's modifiers) leave here in one write (see WaylandKeyConnection).
//
// Keys are the keycodes of the desktop's active layout (ActiveKeymap): characters that layout
// can't type with Shift or AltGr are refused by `canType` and pasted or inserted instead.
//
// One keyboard for the app's life (see KeyInjectionRoute). An instance belongs to the thread
// that opened it.

#include "Platform/KeyInjectionRoute.h"

#include <memory>

class KWinFakeInputKeyboard final : public KeyInjectionRoute {
public:
    /// The characters one write carries at most while typing (a starved compositor reads late:
    /// the connection's buffer must not fill).
    static constexpr int pieceLength = 64;

    /// Connects to WAYLAND_DISPLAY; `unavailable` when KWin does not offer fake input to this
    /// program.
    static std::expected<std::unique_ptr<KWinFakeInputKeyboard>, Error> open();
    ~KWinFakeInputKeyboard() override;

    /// Whether the active layout types every character of `text` (for a route not yet open).
    static bool layoutCanType(const QString& text);

    QString name() const override;
    bool canType(const QString& text) const override;
    std::expected<int, Error> typeText(const QString& text, std::chrono::milliseconds settle) override;
    std::expected<void, Error> tapKey(unsigned long key, int count, const QList<unsigned long>& modifiers) override;
    bool waitForModifiersReleased(std::chrono::milliseconds timeout) override;

private:
    struct Impl;
    explicit KWinFakeInputKeyboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
