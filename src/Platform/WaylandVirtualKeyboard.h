#pragma once
// Key events through the virtual-keyboard protocol (wlroots compositors: sway and its kin), on
// a Wayland connection of its own. The keyboard carries a keymap of its own making: every key
// it presses is a keycode whose only symbol is the keysym wanted, so any Unicode character is
// typed as it is, whatever layout the user has. The keymap grows as new characters come (one
// upload per text that brings new ones) and is rebuilt once it is full.
//
// One keyboard for the app's life (see KeyInjectionRoute). An instance belongs to the thread
// that opened it.

#include "Platform/KeyInjectionRoute.h"

#include <memory>

class WaylandVirtualKeyboard final : public KeyInjectionRoute {
public:
    /// Connects to WAYLAND_DISPLAY; `unavailable` when the compositor has no virtual keyboard.
    static std::expected<std::unique_ptr<WaylandVirtualKeyboard>, Error> open();
    ~WaylandVirtualKeyboard() override;

    QString name() const override;
    bool canType(const QString& text) const override;
    std::expected<int, Error> typeText(const QString& text, std::chrono::milliseconds settle) override;
    std::expected<void, Error> tapKey(unsigned long key, int count, const QList<unsigned long>& modifiers) override;
    /// A keyboard of its own on the seat, with its own modifiers.
    bool joinsUserKeys() const override { return false; }

    /// The keymap's text as last uploaded (tests).
    QByteArray keymapText() const;

private:
    struct Impl;
    explicit WaylandVirtualKeyboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
