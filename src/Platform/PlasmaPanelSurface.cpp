#include "Platform/PlasmaPanelSurface.h"

#include "Platform/StdoutLog.h"
#include "Platform/WaylandOwnQueue.h"

#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <algorithm>
#include <cstring>

#include <wayland-client.h>

#include "plasma-shell-client.h"

namespace PlasmaPanelSurface {
namespace {
void log(const QString& message) { StdoutLog::line(QStringLiteral("PanelRules"), message); }

/// The app's connection and the shell found on it, on a queue of our own: Qt reads the
/// connection and sorts the events into their queues, and ours is looked at without waiting.
struct Shell {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    org_kde_plasma_shell* shell = nullptr;
    uint32_t version = 0;
    bool announced = false; ///< logged once
};

Shell& state()
{
    static Shell shell;
    return shell;
}

/// One panel role per shown window: its surface is Qt's, made anew each time the window shows.
struct Attached {
    org_kde_plasma_surface* role = nullptr;
    QMetaObject::Connection visibility;
    QMetaObject::Connection gone;
};

QHash<QWindow*, Attached>& attached()
{
    static QHash<QWindow*, Attached> windows;
    return windows;
}

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    Shell& s = state();
    if (s.shell || std::strcmp(interface, org_kde_plasma_shell_interface.name) != 0)
        return;
    // Version 5 has everything used here (skip_taskbar since 2, skip_switcher since 5).
    s.version = std::min<uint32_t>(version, 6);
    s.shell = static_cast<org_kde_plasma_shell*>(wl_registry_bind(registry, name, &org_kde_plasma_shell_interface, s.version));
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{global, globalRemoved};

void detach(QWindow* window)
{
    const Attached a = attached().take(window);
    if (a.role)
        org_kde_plasma_surface_destroy(a.role);
    QObject::disconnect(a.visibility);
    QObject::disconnect(a.gone);
    if (state().display)
        wl_display_flush(state().display);
}
}

bool start()
{
    Shell& s = state();
    if (s.display)
        return true;
    const auto own = WaylandOwnQueue::open(&registryListener);
    if (!own)
        return false;
    s.display = own->display;
    s.queue = own->queue;
    s.registry = own->registry;
    return true;
}

bool available()
{
    Shell& s = state();
    if (!s.display || QThread::currentThread() != qApp->thread())
        return false;
    if (!s.shell)
        wl_display_dispatch_queue_pending(s.display, s.queue);
    if (s.shell && !s.announced) {
        s.announced = true;
        log(QStringLiteral("Panels float without the focus (the desktop's shell, version %1)").arg(s.version));
    }
    return s.shell != nullptr;
}

bool attach(QWindow* window, QPoint topLeft)
{
    if (!window || !available())
        return false;
    Shell& s = state();
    auto it = attached().find(window);
    if (it == attached().end()) {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
        if (!surface)
            return false;
        // Before the window's first frame reaches the compositor (that waits for the
        // compositor's configure, which the event loop handles after this): KWin maps it with
        // the role, so it never takes the focus.
        Attached a;
        a.role = org_kde_plasma_shell_get_surface(s.shell, surface);
        org_kde_plasma_surface_set_role(a.role, ORG_KDE_PLASMA_SURFACE_ROLE_NOTIFICATION);
        org_kde_plasma_surface_set_skip_taskbar(a.role, 1);
        if (s.version >= 5)
            org_kde_plasma_surface_set_skip_switcher(a.role, 1);
        // Qt gives the window a new surface when it shows again: the role goes with the old one.
        a.visibility = QObject::connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
            if (!visible)
                detach(window);
        });
        a.gone = QObject::connect(window, &QObject::destroyed, qApp, [window] { detach(window); });
        it = attached().insert(window, a);
        log(QStringLiteral("%1 shows off the focus at %2,%3").arg(window->title()).arg(topLeft.x()).arg(topLeft.y()));
    }
    org_kde_plasma_surface_set_position(it->role, topLeft.x(), topLeft.y());
    wl_display_flush(s.display);
    return true;
}

int attachedCount() { return int(attached().size()); }
} // namespace PlasmaPanelSurface
