#include "Platform/WaylandKeyConnection.h"

#include <QThread>

#include <wayland-client.h>

WaylandKeyConnection::~WaylandKeyConnection()
{
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display) {
        wl_display_flush(m_display);
        wl_display_disconnect(m_display);
    }
}

void WaylandKeyConnection::global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* self = static_cast<WaylandKeyConnection*>(data);
    if (self->m_bind)
        self->m_bind(registry, name, interface, version);
}

bool WaylandKeyConnection::connect(Bind bind)
{
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return false;
    m_bind = std::move(bind);
    static const wl_registry_listener listener{&WaylandKeyConnection::global, &WaylandKeyConnection::globalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    return wl_display_roundtrip(m_display) >= 0;
}

bool WaylandKeyConnection::alive() const { return m_display && wl_display_get_error(m_display) == 0; }

bool WaylandKeyConnection::settle(std::chrono::milliseconds pause)
{
    if (wl_display_roundtrip(m_display) < 0)
        return false;
    if (pause.count() > 0)
        QThread::msleep(static_cast<unsigned long>(pause.count()));
    return true;
}
