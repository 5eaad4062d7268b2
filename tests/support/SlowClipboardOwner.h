#pragma once
// A clipboard owner slow to answer, for the tests of what this app's main thread does while it
// waits for one. Include after Qt headers (it pulls in Xlib).

#include <QByteArray>
#include <chrono>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

/// Another process that owns the CLIPBOARD with a text and answers each request for it only
/// after `delay`, as a busy app does.
class SlowClipboardOwner {
public:
    SlowClipboardOwner(const QByteArray& text, std::chrono::milliseconds delay)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            close(ready[0]);
            serve(text, delay, ready[1]);
            _exit(0);
        }
        close(ready[1]);
        char owning = 0;
        m_owning = m_child > 0 && ::read(ready[0], &owning, 1) == 1 && owning == 1;
        close(ready[0]);
    }
    ~SlowClipboardOwner()
    {
        if (m_child <= 0)
            return;
        kill(m_child, SIGTERM);
        waitpid(m_child, nullptr, 0);
    }
    bool owning() const { return m_owning; }

private:
    static void serve(const QByteArray& text, std::chrono::milliseconds delay, int ready)
    {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return;
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), targets = XInternAtom(d, "TARGETS", False),
                   utf8 = XInternAtom(d, "UTF8_STRING", False);
        XSetSelectionOwner(d, clipboard, w, CurrentTime);
        const char owning = XGetSelectionOwner(d, clipboard) == w ? 1 : 0;
        if (::write(ready, &owning, 1) != 1)
            return;
        for (;;) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != SelectionRequest)
                continue;
            std::this_thread::sleep_for(delay);
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XSelectionEvent reply{SelectionNotify, 0, True, d, r.requestor, r.selection, r.target, r.property, r.time};
            if (r.target == targets) {
                const Atom offered[] = {targets, utf8};
                XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(offered), 2);
            } else if (r.target == utf8) {
                XChangeProperty(d, r.requestor, r.property, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.constData()),
                                int(text.size()));
            } else {
                reply.property = None;
            }
            XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(d);
        }
    }
    pid_t m_child = -1;
    bool m_owning = false;
};
