#include "Platform/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

// X11 headers define None, Bool, Status...: keep them after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
Display* display()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

QList<Atom> atomList(Display* d, Window w, Atom property)
{
    QList<Atom> out;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) == Success && data) {
        if (type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                out << Atom(atoms[i]);
        }
        XFree(data);
    }
    return out;
}
}

bool WindowHints::makeSticky(QWidget* window)
{
    Display* d = display();
    if (!d || !window)
        return false;
    const Window w = Window(window->winId());
    const Window root = DefaultRootWindow(d);
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom sticky = XInternAtom(d, "_NET_WM_STATE_STICKY", False);
    const Atom desktop = XInternAtom(d, "_NET_WM_DESKTOP", False);
    const long allDesktops = 0xFFFFFFFF;

    if (!window->isVisible()) {
        // Unmapped: the hints are read by the window manager when the window is mapped.
        if (!atomList(d, w, state).contains(sticky)) {
            const unsigned long value = sticky;
            XChangeProperty(d, w, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<const unsigned char*>(&value), 1);
        }
        XChangeProperty(d, w, desktop, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    } else {
        // Mapped: the window manager owns these properties; ask it.
        auto send = [&](Atom type, long a0, long a1) {
            XEvent e = {};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = type;
            e.xclient.format = 32;
            e.xclient.data.l[0] = a0;
            e.xclient.data.l[1] = a1;
            e.xclient.data.l[3] = 1; // from a normal application
            XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        };
        send(state, 1 /* add */, long(sticky));
        send(desktop, allDesktops, 1);
    }
    XFlush(d);
    return true;
}

QStringList WindowHints::netWmState(quint64 windowId)
{
    QStringList names;
    Display* d = display();
    if (!d || !windowId)
        return names;
    for (Atom a : atomList(d, Window(windowId), XInternAtom(d, "_NET_WM_STATE", False))) {
        if (char* name = XGetAtomName(d, a)) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    return names;
}

quint64 WindowHints::activeWindow()
{
    Display* d = display();
    if (!d)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    quint64 active = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success && data) {
        if (type == XA_WINDOW && format == 32 && count == 1)
            active = *reinterpret_cast<const unsigned long*>(data);
        XFree(data);
    }
    return active;
}
