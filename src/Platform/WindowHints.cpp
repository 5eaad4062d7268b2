#include "Platform/WindowHints.h"

#include "Platform/BackgroundWork.h"
#include "Platform/DesktopWaits.h"
#include "Platform/X11ProcessSetup.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <optional>
#include <utility>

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

namespace {
/// The atoms the hints are made of. An atom is a round trip to the server the first time a
/// connection names it: they are asked for once, off the main thread, on a connection of that
/// thread's own (atoms are the server's, the same on every connection).
struct PanelAtoms {
    Atom state = 0;
    Atom sticky = 0;
    Atom above = 0;
    Atom desktop = 0;
};

std::optional<PanelAtoms> internPanelAtoms(const QByteArray& displayName)
{
    Display* d = X11ProcessSetup::openConnection(displayName.constData());
    if (!d)
        return std::nullopt;
    const char* names[] = {"_NET_WM_STATE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_DESKTOP"};
    Atom atoms[4] = {};
    const bool named = XInternAtoms(d, const_cast<char**>(names), 4, False, atoms) != 0 && !X11ProcessSetup::connectionLost(d);
    X11ProcessSetup::closeConnection(d);
    if (!named || !atoms[0] || !atoms[1] || !atoms[2] || !atoms[3])
        return std::nullopt;
    return PanelAtoms{atoms[0], atoms[1], atoms[2], atoms[3]};
}

/// Main thread only.
struct PanelHints {
    std::optional<PanelAtoms> atoms;
    bool asking = false;
    QList<QPointer<QWidget>> waiting; ///< windows shown before the atoms were known
};
PanelHints& panelHints()
{
    static PanelHints hints;
    return hints;
}

/// Sends nothing that waits for an answer: property changes and client messages only.
void applyPanelHints(Display* d, QWidget* window, const PanelAtoms& a)
{
    const Window w = Window(window->winId());
    const long allDesktops = 0xFFFFFFFF;
    if (!window->isVisible()) {
        // Unmapped: the window manager reads the hints when the window is mapped. The toolkit
        // merges its own states (above, modal, ...) into this list when it maps the window.
        const unsigned long states[] = {a.sticky, a.above};
        XChangeProperty(d, w, a.state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(states), 2);
        XChangeProperty(d, w, a.desktop, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&allDesktops), 1);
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
            XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        };
        send(a.state, 1 /* add */, long(a.sticky));
        send(a.state, 1 /* add */, long(a.above));
        send(a.desktop, allDesktops, 1);
    }
    XFlush(d);
}
}

bool WindowHints::keepAboveOnAllWorkspaces(QWidget* window)
{
    Display* d = display();
    if (!d || !window)
        return false;
    PanelHints& hints = panelHints();
    if (hints.atoms) {
        applyPanelHints(d, window, *hints.atoms);
        return true;
    }
    // The first panel's hints wait for the atoms (the main thread does not): they are given then,
    // as hints or as requests, whichever the window's state is by then.
    hints.waiting.removeAll(nullptr);
    if (!hints.waiting.contains(window))
        hints.waiting << window;
    if (hints.asking)
        return true;
    hints.asking = true;
    BackgroundWork::run<std::optional<PanelAtoms>>(
        qApp, [name = QByteArray(DisplayString(d))] { return internPanelAtoms(name); },
        [](std::optional<PanelAtoms> atoms) {
            PanelHints& hints = panelHints();
            hints.asking = false;
            const QList<QPointer<QWidget>> waiting = std::exchange(hints.waiting, {});
            Display* d = display();
            if (!atoms || !d)
                return; // no answer: the next panel shown asks again
            hints.atoms = atoms;
            for (const QPointer<QWidget>& window : waiting)
                if (window)
                    applyPanelHints(d, window, *atoms);
        },
        &DesktopWaits::pool());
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
