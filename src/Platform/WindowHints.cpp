#include "Platform/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <optional>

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

/// A one-value property of `type` (CARDINAL, WINDOW), or none.
std::optional<unsigned long> cardinal(Display* d, Window w, Atom property, Atom type)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(d, w, property, 0, 1, False, type, &actual, &format, &count, &after, &data) == Success && data) {
        // Xlib hands 32-bit items out in longs, sign-extended: keep the low 32 bits.
        if (actual == type && format == 32 && count == 1)
            value = *reinterpret_cast<const unsigned long*>(data) & 0xFFFFFFFFul;
        XFree(data);
    }
    return value;
}

/// A list property of 32-bit items (ATOM, WINDOW).
QList<unsigned long> itemList(Display* d, Window w, Atom property, Atom type)
{
    QList<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) == Success && data) {
        if (actual == type && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                out << (items[i] & 0xFFFFFFFFul);
        }
        XFree(data);
    }
    return out;
}

QList<Atom> atomList(Display* d, Window w, Atom property)
{
    QList<Atom> out;
    for (unsigned long a : itemList(d, w, property, XA_ATOM))
        out << Atom(a);
    return out;
}
}

bool WindowHints::keepAboveOnAllWorkspaces(QWidget* window)
{
    Display* d = display();
    if (!d || !window)
        return false;
    const Window w = Window(window->winId());
    const Window root = DefaultRootWindow(d);
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom sticky = XInternAtom(d, "_NET_WM_STATE_STICKY", False);
    const Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    const Atom desktop = XInternAtom(d, "_NET_WM_DESKTOP", False);
    const long allDesktops = 0xFFFFFFFF;

    if (!window->isVisible()) {
        // Unmapped: the hints are read by the window manager when the window is mapped.
        const QList<Atom> present = atomList(d, w, state);
        for (Atom wanted : {sticky, above}) {
            if (present.contains(wanted))
                continue;
            const unsigned long value = wanted;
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
        send(state, 1 /* add */, long(above));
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

bool WindowHints::isOnAllWorkspaces(quint64 windowId)
{
    Display* d = display();
    if (!d || !windowId)
        return false;
    if (netWmState(windowId).contains(QLatin1String("_NET_WM_STATE_STICKY")))
        return true;
    const auto desktop = cardinal(d, Window(windowId), XInternAtom(d, "_NET_WM_DESKTOP", False), XA_CARDINAL);
    return desktop && *desktop == 0xFFFFFFFFul;
}
