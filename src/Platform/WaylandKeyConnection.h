#pragma once
// The Wayland connection a key route keeps for itself (the virtual keyboard on wlroots
// compositors, KWin's fake input): a display of its own, the globals the route binds as the
// compositor lists them, and the flush and round trip that send its key events.
//
// A route writes a key's press and its release, and a combination's modifiers around them, as
// requests that leave in one write when it settles: the compositor reads them together and
// passes them on together, so however late it runs, the app never sees a key held down (a key
// held past the app's repeat delay would be typed again by the app itself).
//
// An instance belongs to the thread that made it.

#include <chrono>
#include <cstdint>
#include <functional>

struct wl_display;
struct wl_registry;

class WaylandKeyConnection {
public:
    /// Called for every global the compositor lists; binds the ones the route wants.
    using Bind = std::function<void(wl_registry* registry, uint32_t name, const char* interface, uint32_t version)>;

    WaylandKeyConnection() = default;
    /// Disconnects (the route destroys its own objects first).
    ~WaylandKeyConnection();
    WaylandKeyConnection(const WaylandKeyConnection&) = delete;
    WaylandKeyConnection& operator=(const WaylandKeyConnection&) = delete;

    /// Connects to WAYLAND_DISPLAY and hands each listed global to `bind`, in one round trip.
    bool connect(Bind bind);
    wl_display* display() const { return m_display; }
    /// Whether the connection is up and the compositor has raised no error on it.
    bool alive() const;
    /// Sends what the route wrote and waits until the compositor has taken it, then `pause`.
    bool settle(std::chrono::milliseconds pause = std::chrono::milliseconds(0));

private:
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    Bind m_bind;
};
