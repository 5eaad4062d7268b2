#pragma once
// The on-screen windows of a process and a capture of what the screen shows in a window's
// frame (X11: _NET_CLIENT_LIST, _NET_WM_PID, the frame in root coordinates, XGetImage of the
// root window there). Coordinates are screen pixels with y growing downwards.

#include <QImage>
#include <QList>
#include <QRect>
#include <optional>

namespace X11WindowCapture {
struct Window {
    unsigned long id = 0;
    QRect frame;
};
/// The viewable managed windows of `pid`, in stacking order of the client list.
QList<Window> windowsOf(qint64 pid);
/// What the screen shows in `rect` (none without a display or when the read fails).
std::optional<QImage> grab(const QRect& rect);
}
