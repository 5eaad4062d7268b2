#include "Platform/PortalParentWindow.h"

#include "Platform/WaylandOwnQueue.h"

#include <QGuiApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>
#include <utility>

#include <wayland-client.h>

#include "xdg-foreign-unstable-v1-client.h"
#include "xdg-foreign-unstable-v2-client.h"

namespace PortalParentWindow {
namespace {
QMutex lock;
QString& handle()
{
    static QString value;
    return value;
}

void set(const QString& value)
{
    QMutexLocker guard(&lock);
    handle() = value;
}

/// Wayland: the app's connection, the exporter found on it (on a queue of our own, which Qt fills
/// as it reads the connection), and the focused window's export.
struct Exporter {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    // The protocol's second version where the compositor has it (KWin), else its first (mutter 43).
    zxdg_exporter_v2* exporter = nullptr;
    zxdg_exported_v2* exported = nullptr;
    zxdg_exporter_v1* exporterV1 = nullptr;
    zxdg_exported_v1* exportedV1 = nullptr;
    QPointer<QWindow> window; ///< the window exported (or waiting for the exporter)
    QTimer* poll = nullptr;   ///< looks at the queue until the exporter and the handle have come
    int polls = 0;
};

Exporter& wayland()
{
    static Exporter e;
    return e;
}

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    Exporter& e = wayland();
    if (!e.exporter && std::strcmp(interface, zxdg_exporter_v2_interface.name) == 0)
        e.exporter = static_cast<zxdg_exporter_v2*>(wl_registry_bind(registry, name, &zxdg_exporter_v2_interface, 1));
    else if (!e.exporterV1 && std::strcmp(interface, zxdg_exporter_v1_interface.name) == 0)
        e.exporterV1 = static_cast<zxdg_exporter_v1*>(wl_registry_bind(registry, name, &zxdg_exporter_v1_interface, 1));
}
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener{global, globalRemoved};

void exportedHandle(void*, zxdg_exported_v2* exported, const char* given)
{
    if (exported == wayland().exported)
        set(QStringLiteral("wayland:") + QString::fromUtf8(given));
}
const zxdg_exported_v2_listener exportedListener{exportedHandle};
void exportedHandleV1(void*, zxdg_exported_v1* exported, const char* given)
{
    if (exported == wayland().exportedV1)
        set(QStringLiteral("wayland:") + QString::fromUtf8(given));
}
const zxdg_exported_v1_listener exportedListenerV1{exportedHandleV1};

bool hasExporter() { return wayland().exporter || wayland().exporterV1; }

void unexport()
{
    Exporter& e = wayland();
    if (e.exported)
        zxdg_exported_v2_destroy(std::exchange(e.exported, nullptr));
    if (e.exportedV1)
        zxdg_exported_v1_destroy(std::exchange(e.exportedV1, nullptr));
}

/// Exports the window waiting for it once the exporter is there (main thread).
void exportWindow()
{
    Exporter& e = wayland();
    if (!hasExporter() || !e.window || e.exported || e.exportedV1)
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* surface = native ? static_cast<wl_surface*>(native->nativeResourceForWindow("surface", e.window)) : nullptr;
    if (!surface)
        return;
    if (e.exporter) {
        e.exported = zxdg_exporter_v2_export_toplevel(e.exporter, surface);
        zxdg_exported_v2_add_listener(e.exported, &exportedListener, nullptr);
    } else {
        e.exportedV1 = zxdg_exporter_v1_export(e.exporterV1, surface);
        zxdg_exported_v1_add_listener(e.exportedV1, &exportedListenerV1, nullptr);
    }
    wl_display_flush(e.display);
}

/// The queue's events so far, without waiting: the exporter, then the handle.
void look()
{
    Exporter& e = wayland();
    wl_display_dispatch_queue_pending(e.display, e.queue);
    exportWindow();
    wl_display_dispatch_queue_pending(e.display, e.queue);
    const bool done = !e.window || (hasExporter() && !current().isEmpty());
    // The compositor answers within a frame; one without the protocol never does.
    if (done || ++e.polls > 100)
        e.poll->stop();
}

void follow(QWindow* window)
{
    if (window)
        window = window->parent() ? window->parent() : window; // a toplevel
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        set(window ? QStringLiteral("x11:%1").arg(window->winId(), 0, 16) : QString());
        return;
    }
    Exporter& e = wayland();
    if (!e.display || window == e.window)
        return;
    unexport();
    set(QString());
    e.window = window;
    if (!window) {
        wl_display_flush(e.display);
        return;
    }
    e.polls = 0;
    exportWindow();
    e.poll->start();
}
}

void start()
{
    static bool started = false;
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (started || !gui || QThread::currentThread() != gui->thread())
        return;
    started = true;
    if (const auto own = WaylandOwnQueue::open(&registryListener)) {
        Exporter& e = wayland();
        e.display = own->display;
        e.queue = own->queue;
        e.registry = own->registry;
        e.poll = new QTimer(gui);
        e.poll->setInterval(20);
        QObject::connect(e.poll, &QTimer::timeout, gui, look);
    }
    QObject::connect(gui, &QGuiApplication::focusWindowChanged, gui, [](QWindow* window) { follow(window); });
    follow(QGuiApplication::focusWindow());
}

QString current()
{
    QMutexLocker guard(&lock);
    return handle();
}
} // namespace PortalParentWindow
