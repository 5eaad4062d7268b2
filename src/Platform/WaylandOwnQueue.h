#pragma once
// A registry on the app's own Wayland connection (Qt's), on an event queue of our own: Qt reads
// the connection and sorts its events into their queues, and ours is looked at without waiting
// (wl_display_dispatch_queue_pending), so the main thread never waits on the compositor.

#include <optional>

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_registry_listener;

struct WaylandOwnQueue {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;

    /// The registry, its globals told to `listener` as they come; none without Qt's Wayland
    /// connection. Main thread.
    static std::optional<WaylandOwnQueue> open(const wl_registry_listener* listener);
};
