#pragma once
// Another client holding the X server, for the tests of what this app's main thread does while
// the server answers someone else. Include after Qt headers (it pulls in Xlib).

#include <QList>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

/// Another client holding the X server (XGrabServer) from a thread of its own, as a display
/// drawing a browser that starts holds every other client's round trips: the server answers that
/// client only, and the keys it sends still reach the other clients' event queues. This thread
/// may then wait on the server without holding up the hold's end.
class HeldXServer {
public:
    /// Holds the server for `spell`, sending `keys` (keysym, with Shift) first.
    explicit HeldXServer(std::chrono::milliseconds spell, QList<std::pair<KeySym, bool>> keys = {})
    {
        m_thread = std::thread([this, spell, keys] {
            Display* d = XOpenDisplay(nullptr);
            if (!d) {
                m_state = failed;
                return;
            }
            XGrabServer(d);
            XSync(d, False);
            m_state = held;
            const int shift = XKeysymToKeycode(d, XK_Shift_L);
            for (const auto& [sym, shifted] : keys) {
                const int code = XKeysymToKeycode(d, sym);
                if (shifted)
                    XTestFakeKeyEvent(d, shift, True, CurrentTime);
                XTestFakeKeyEvent(d, code, True, CurrentTime);
                XTestFakeKeyEvent(d, code, False, CurrentTime);
                if (shifted)
                    XTestFakeKeyEvent(d, shift, False, CurrentTime);
                XFlush(d);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::this_thread::sleep_for(spell);
            XUngrabServer(d);
            XSync(d, False);
            XCloseDisplay(d);
            m_state = released;
        });
    }
    ~HeldXServer() { m_thread.join(); }
    HeldXServer(const HeldXServer&) = delete;
    HeldXServer& operator=(const HeldXServer&) = delete;
    bool isHeld() const { return m_state == held; }
    bool isReleased() const { return m_state == released; }
    bool hasFailed() const { return m_state == failed; }

private:
    enum State { starting, held, released, failed };
    std::atomic<State> m_state{starting};
    std::thread m_thread;
};
