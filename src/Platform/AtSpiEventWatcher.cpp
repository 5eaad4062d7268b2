#include "Platform/AtSpiEventWatcher.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiIdentity.h"

#include <atspi/atspi.h>

namespace {
const char* const kEvents[] = {"object:state-changed:focused", "window:activate", "object:text-caret-moved",
                               "object:text-changed"};

void handle(AtspiEvent* event, AtSpiEventWatcher* watcher)
{
    if (!event->source || !event->type)
        return;
    const QByteArray type(event->type);
    AtSpiEventWatcher::Event kind;
    if (type.startsWith("object:state-changed:focused")) {
        if (event->detail1 != 1)
            return;
        kind = AtSpiEventWatcher::Event::focusGained;
    } else if (type.startsWith("window:activate")) {
        kind = AtSpiEventWatcher::Event::windowActivated;
    } else if (type.startsWith("object:text-caret-moved")) {
        kind = AtSpiEventWatcher::Event::caretMoved;
    } else if (type.startsWith("object:text-changed")) {
        kind = AtSpiEventWatcher::Event::textChanged;
    } else {
        return;
    }
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(event->source, &error);
    if (error) {
        g_error_free(error);
        return;
    }
    const AtSpiElement source = AtSpiElement::adopt(g_object_ref(event->source));
    watcher->deliver(kind, qint64(pid), AtSpiIdentity::of(source));
}

// The callback owns the event.
void onEvent(AtspiEvent* event, void* userData)
{
    if (!event)
        return;
    handle(event, static_cast<AtSpiEventWatcher*>(userData));
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}
}

AtSpiEventWatcher::AtSpiEventWatcher(QObject* parent) : QObject(parent) {}

AtSpiEventWatcher::~AtSpiEventWatcher() { stop(); }

bool AtSpiEventWatcher::watch(qint64 pid)
{
    stop();
    if (!AtSpiAccess::ensureInitialised())
        return false;
    AtspiEventListener* listener = atspi_event_listener_new(onEvent, this, nullptr);
    if (!listener)
        return false;
    for (const char* name : kEvents) {
        GError* error = nullptr;
        atspi_event_listener_register(listener, name, &error);
        if (error)
            g_error_free(error);
    }
    m_listener = listener;
    m_pid = pid;
    return true;
}

void AtSpiEventWatcher::stop()
{
    if (!m_listener)
        return;
    auto* listener = static_cast<AtspiEventListener*>(m_listener);
    for (const char* name : kEvents) {
        GError* error = nullptr;
        atspi_event_listener_deregister(listener, name, &error);
        if (error)
            g_error_free(error);
    }
    g_object_unref(listener);
    m_listener = nullptr;
    m_pid = 0;
}

std::optional<QString> AtSpiEventWatcher::focusedElementIdentity() const
{
    if (!m_pid || !AtSpiAccess::ensureInitialised())
        return std::nullopt;
    const AtSpiElement element = AtSpiAccess::focusedElement(AtSpiAccess::applicationForPid(m_pid));
    if (!element)
        return std::nullopt;
    return AtSpiIdentity::of(element);
}

void AtSpiEventWatcher::deliver(Event event, qint64 pid, const QString& sourceIdentity)
{
    if (!m_listener || pid != m_pid || !handler)
        return;
    handler(event, sourceIdentity);
}
