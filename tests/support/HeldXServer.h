#pragma once
// Another client holding the X server, for the tests of what this app's main thread does while
// the server answers someone else. Include after Qt headers (it pulls in Xlib).

#include "Heartbeat.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QList>
#include <atomic>
#include <chrono>
#include <functional>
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

/// What the main thread went through while another client held the X server.
struct HeldXServerRun {
    /// False when the server could not be held: the action did not run.
    bool held = false;
    /// The longest the test's event loop went without a tick, from the action's start to the
    /// hold's end, in milliseconds.
    qint64 longestGap = 0;
    /// How long the server was held from the action's start, in milliseconds.
    qint64 heldFor = 0;
};

/// Holds the X server for `spell` from another client, runs `action` on this thread once it is
/// held, and waits (with the event loop running) for the hold's end. The action may look at the
/// server, to check the hold still lasts at a step of its own.
inline HeldXServerRun holdXServerDuring(std::chrono::milliseconds spell, const std::function<void(const HeldXServer&)>& action)
{
    HeldXServerRun run;
    TestSupport::LongestGap gap;
    {
        HeldXServer server(spell);
        if (!TestSupport::waitFor([&] { return server.isHeld() || server.hasFailed(); }, std::chrono::seconds(10)) || server.hasFailed())
            return run;
        run.held = true;
        QElapsedTimer timer;
        timer.start();
        gap.start();
        action(server);
        TestSupport::waitFor([&] { return server.isReleased(); }, std::chrono::seconds(30));
        run.heldFor = timer.elapsed();
    }
    run.longestGap = gap.stop();
    return run;
}
