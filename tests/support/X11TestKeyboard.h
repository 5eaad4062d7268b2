#pragma once
// The keyboard of the test X server as a desktop test relies on it: the server's auto-repeat
// set to known values for the test's length (and put back after), what the server says of a
// key when a test does not see what it expected, and a log of every key event the server
// delivers meanwhile, from whichever client. Include after Qt headers (it pulls in Xlib).

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace X11TestKeyboard {

/// Holds the server's auto-repeat on, with this delay and interval, until it goes out of scope,
/// then gives back what was set before.
class Repeat {
public:
    Repeat(Display* display, std::chrono::milliseconds delay, std::chrono::milliseconds interval) : m_display(display)
    {
        XKeyboardState state{};
        XGetKeyboardControl(display, &state);
        m_wasOn = state.global_auto_repeat == AutoRepeatModeOn;
        m_hadRate = XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &m_delay, &m_interval);
        XAutoRepeatOn(display);
        XkbSetAutoRepeatRate(display, XkbUseCoreKbd, unsigned(delay.count()), unsigned(interval.count()));
        XSync(display, False);
    }
    ~Repeat()
    {
        if (m_hadRate)
            XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, m_delay, m_interval);
        if (!m_wasOn)
            XAutoRepeatOff(m_display);
        XSync(m_display, False);
    }
    Repeat(const Repeat&) = delete;
    Repeat& operator=(const Repeat&) = delete;

private:
    Display* m_display;
    bool m_wasOn = true;
    bool m_hadRate = false;
    unsigned int m_delay = 0, m_interval = 0;
};

/// What the server says of `keycode`: whether it is down, whether it repeats, at what rate.
inline QString describeKey(Display* display, int keycode)
{
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XKeyboardState state{};
    XGetKeyboardControl(display, &state);
    unsigned int delay = 0, interval = 0;
    XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval);
    const auto bit = [&](const char* bits) { return (bits[keycode / 8] & (1 << (keycode % 8))) != 0; };
    QStringList down;
    for (int code = 8; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8)))
            down << QString::number(code);
    return QStringLiteral("key %1: %2, auto-repeat %3 (the key's own %4), delay %5 ms, interval %6 ms; keys down: %7")
        .arg(keycode)
        .arg(bit(keys) ? QStringLiteral("down") : QStringLiteral("up"))
        .arg(state.global_auto_repeat == AutoRepeatModeOn ? QStringLiteral("on") : QStringLiteral("off"))
        .arg(bit(state.auto_repeats) ? QStringLiteral("on") : QStringLiteral("off"))
        .arg(delay)
        .arg(interval)
        .arg(down.isEmpty() ? QStringLiteral("none") : down.join(QLatin1Char(' ')));
}

/// Every raw key press and release of the master keyboard while it lives, from any client, read
/// on a connection and a thread of its own ("press 22 from device 7 at 1234 ms").
class EventLog {
public:
    /// Returns once the server delivers the events to it.
    EventLog() : m_thread([this] { run(); })
    {
        for (int i = 0; i < 5000 && !m_ready; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~EventLog()
    {
        m_stop = true;
        m_thread.join();
    }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void run()
    {
        Display* d = XOpenDisplay(nullptr);
        if (!d) {
            m_ready = true;
            return;
        }
        int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
        if (XQueryExtension(d, "XInputExtension", &opcode, &event, &error) && XIQueryVersion(d, &major, &minor) == Success) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_RawKeyPress);
            XISetMask(bits, XI_RawKeyRelease);
            XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
            XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
            XSync(d, False);
            m_ready = true;
            const auto started = std::chrono::steady_clock::now();
            while (!m_stop) {
                while (XPending(d)) {
                    XEvent ev;
                    XNextEvent(d, &ev);
                    if (ev.xcookie.type != GenericEvent || ev.xcookie.extension != opcode || !XGetEventData(d, &ev.xcookie))
                        continue;
                    const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
                    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
                    std::lock_guard lock(m_mutex);
                    m_events << QStringLiteral("%1 %2 from device %3 at %4 ms")
                                    .arg(ev.xcookie.evtype == XI_RawKeyPress ? QStringLiteral("press") : QStringLiteral("release"))
                                    .arg(raw->detail)
                                    .arg(raw->sourceid)
                                    .arg(at.count());
                    XFreeEventData(d, &ev.xcookie);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        m_ready = true;
        XCloseDisplay(d);
    }

    mutable std::mutex m_mutex;
    QStringList m_events;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ready{false};
    std::thread m_thread;
};

}
