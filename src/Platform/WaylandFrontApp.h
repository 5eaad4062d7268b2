#pragma once
// Which app is in front on a Wayland desktop, where a client may not ask the compositor. It is
// followed from events, never asked for on demand: sway's IPC (the focused window's process and
// app id, for every window) where the compositor has it; on KDE Plasma KWin's own (a script
// loaded into KWin calls us at each activation with the window's process, class and caption,
// XWayland windows included); on other wlroots compositors (and sway without its IPC) their list
// of every client's windows, whose active one's app id names its process (WaylandToplevels.h);
// else the accessibility bus's window events (every desktop: each toolkit says when one of its
// windows becomes or stops being the active one). An app the accessibility bus does not see (a
// terminal without accessibility) is not known there: while it is in front, no app is.
//
// The events are read on a thread of this tracker's own, each call with a deadline; `frontmost`
// answers at once from any thread. Quorvel's own window counts as in front while the app is
// active, whether or not its widgets are on the accessibility bus.

#include "Platform/X11FrontApp.h"

#include <QObject>
#include <optional>

class WaylandFrontApp : public QObject {
    Q_OBJECT
public:
    /// The one tracker (made on first use; it follows nothing until `start`).
    static WaylandFrontApp& instance();

    /// Starts following the desktop (once; on a Wayland session only; main thread). Returns at
    /// once: the first answer comes when the bus or the compositor has given it.
    void start();
    bool isStarted() const;
    /// Which source the front app comes from now ("sway", "kwin", "toplevels" (the compositor's
    /// window list), "accessibility", or empty before any).
    QString source() const;

    /// The app in front as last seen (pid, app id where the compositor gives one, name), or none.
    /// Any thread.
    std::optional<X11App> frontmost() const;
    /// The same where the tracker is following the desktop, none elsewhere; never makes it (for
    /// threads of other parts of the platform, which must not be the thread it lives on).
    static std::optional<X11App> frontmostIfFollowing();

signals:
    /// The app in front changed (main thread).
    void frontChanged();
    /// sway loaded its configuration again (`swaymsg reload`): the rules sent to it at run time
    /// are gone (main thread).
    void compositorReloaded();

private:
    WaylandFrontApp();
    ~WaylandFrontApp() override;
    struct Impl;
    class Worker;
    friend class Worker;
    Impl* d;
};
