#include "Platform/X11KeyRepeats.h"

#include "Platform/X11ProcessSetup.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <poll.h>

#include <X11/Xproto.h>
#include <X11/extensions/record.h>

X11KeyRepeats::~X11KeyRepeats() { stop(); }

bool X11KeyRepeats::start()
{
    if (isRunning())
        return true;
    Display* control = X11ProcessSetup::openConnection(nullptr);
    if (!control)
        return false;
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor)) {
        X11ProcessSetup::closeConnection(control);
        return false;
    }
    Display* data = X11ProcessSetup::openConnection(nullptr);
    if (!data) {
        X11ProcessSetup::closeConnection(control);
        return false;
    }
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = KeyPress;
    range->device_events.last = KeyRelease;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control, False);
    const auto intercept = [](XPointer self, XRecordInterceptData* recorded) {
        if (recorded->category == XRecordFromServer && recorded->data && recorded->data_len * 4 >= sizeof(xEvent))
            reinterpret_cast<X11KeyRepeats*>(self)->take(recorded->data);
        XRecordFreeData(recorded);
    };
    if (!context || !XRecordEnableContextAsync(data, context, intercept, reinterpret_cast<XPointer>(this))) {
        if (context)
            XRecordFreeContext(control, context);
        X11ProcessSetup::closeConnection(data);
        X11ProcessSetup::closeConnection(control);
        return false;
    }
    m_control = control;
    m_data = data;
    m_context = context;
    m_keys = {};
    m_seenAny = false;
    return true;
}

void X11KeyRepeats::stop()
{
    if (!isRunning())
        return;
    XRecordDisableContext(m_control, m_context);
    XRecordFreeContext(m_control, m_context);
    XSync(m_control, False);
    X11ProcessSetup::closeConnection(m_data);
    X11ProcessSetup::closeConnection(m_control);
    m_data = m_control = nullptr;
    m_context = 0;
}

void X11KeyRepeats::take(const unsigned char* event)
{
    const int type = event[0] & 0x7f;
    if (type != KeyPress && type != KeyRelease)
        return;
    const int code = event[1];
    std::uint32_t time = 0;
    std::memcpy(&time, event + 4, sizeof time);
    m_last = time;
    m_seenAny = true;
    Key& key = m_keys[size_t(code)];
    if (type == KeyRelease)
        key.down = false;
    else if (key.down)
        ++key.repeats;
    else
        key = Key{time, 0, true};
}

bool X11KeyRepeats::reached(Time time) const
{
    // Server times are milliseconds that wrap around; the difference of two is what counts.
    return m_seenAny && std::int32_t(std::uint32_t(m_last) - std::uint32_t(time)) >= 0;
}

void X11KeyRepeats::read(bool askServer)
{
    if (!isRunning())
        return;
    // The server sends recorded events when it next flushes its clients' output, which a
    // request with a reply brings about at once.
    if (askServer)
        XSync(m_control, False);
    XRecordProcessReplies(m_data);
}

bool X11KeyRepeats::catchUp(Time time, int limitMs)
{
    if (!isRunning())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    XSync(m_control, False);
    for (;;) {
        XRecordProcessReplies(m_data);
        if (reached(time))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(m_data), POLLIN, 0};
        ::poll(&fd, 1, int(std::min<long long>(left, 20)));
        XSync(m_control, False);
    }
}

bool X11KeyRepeats::sawPress(int keycode, Time pressTime) const
{
    return keycode >= 0 && keycode < int(m_keys.size()) && m_seenAny
           && std::uint32_t(m_keys[size_t(keycode)].pressTime) == std::uint32_t(pressTime);
}

int X11KeyRepeats::repeatsOf(int keycode, Time pressTime) const
{
    return sawPress(keycode, pressTime) ? m_keys[size_t(keycode)].repeats : 0;
}
