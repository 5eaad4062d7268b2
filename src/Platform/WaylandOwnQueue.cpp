#include "Platform/WaylandOwnQueue.h"

#include <QGuiApplication>
#include <QThread>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

std::optional<WaylandOwnQueue> WaylandOwnQueue::open(const wl_registry_listener* listener)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland") || QThread::currentThread() != qApp->thread())
        return std::nullopt;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (!display)
        return std::nullopt;
    WaylandOwnQueue own;
    own.display = display;
    own.queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), own.queue);
    own.registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(own.registry, listener, nullptr);
    // The globals come back as soon as the compositor reads this; they are looked at later.
    wl_display_flush(display);
    return own;
}
