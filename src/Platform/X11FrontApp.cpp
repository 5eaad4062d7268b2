#include "Platform/X11FrontApp.h"

#include <QByteArray>
#include <QStringList>
#include <mutex>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
std::mutex g_mutex;

Display* display()
{
    // One connection for these small queries, opened on first use, guarded by g_mutex.
    static Display* d = qEnvironmentVariableIsEmpty("DISPLAY") ? nullptr : XOpenDisplay(nullptr);
    return d;
}

std::vector<unsigned long> cardinals(Display* d, Window w, const char* name, Atom type)
{
    std::vector<unsigned long> out;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom prop = XInternAtom(d, name, True);
    if (prop == 0)
        return out;
    if (XGetWindowProperty(d, w, prop, 0, 4096, False, type, &actualType, &format, &count, &after, &data) == Success
        && data && format == 32) {
        auto* values = reinterpret_cast<unsigned long*>(data);
        out.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return out;
}

QString stringProperty(Display* d, Window w, const char* name)
{
    const Atom prop = XInternAtom(d, name, True);
    if (prop == 0)
        return {};
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString out;
    if (XGetWindowProperty(d, w, prop, 0, 1024, False, AnyPropertyType, &actualType, &format, &count, &after, &data) == Success
        && data && format == 8)
        out = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data)
        XFree(data);
    return out;
}

X11App describe(Display* d, Window w)
{
    X11App app;
    app.windowId = w;
    const auto pid = cardinals(d, w, "_NET_WM_PID", XA_CARDINAL);
    if (!pid.empty())
        app.pid = qint64(pid.front());
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
        app.wmClassName = QString::fromLocal8Bit(hint.res_name);
        app.wmClassClass = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    app.title = stringProperty(d, w, "_NET_WM_NAME");
    if (app.title.isEmpty())
        app.title = stringProperty(d, w, "WM_NAME");
    app.desktopId = stringProperty(d, w, "_GTK_APPLICATION_ID");
    if (app.desktopId.isEmpty())
        app.desktopId = stringProperty(d, w, "_KDE_NET_WM_DESKTOP_FILE");
    if (app.desktopId.isEmpty())
        app.desktopId = app.wmClassClass;
    return app;
}
}

namespace X11FrontApp {

std::optional<X11App> frontmost()
{
    std::lock_guard lock(g_mutex);
    Display* d = display();
    if (!d)
        return std::nullopt;
    const auto active = cardinals(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.empty() || active.front() == 0)
        return std::nullopt;
    return describe(d, Window(active.front()));
}

std::optional<X11App> forPid(qint64 pid)
{
    std::lock_guard lock(g_mutex);
    Display* d = display();
    if (!d || pid <= 0)
        return std::nullopt;
    for (unsigned long w : cardinals(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW)) {
        const auto p = cardinals(d, Window(w), "_NET_WM_PID", XA_CARDINAL);
        if (!p.empty() && qint64(p.front()) == pid)
            return describe(d, Window(w));
    }
    return std::nullopt;
}

std::optional<X11App> describeWindow(unsigned long windowId)
{
    std::lock_guard lock(g_mutex);
    Display* d = display();
    if (!d || windowId == 0)
        return std::nullopt;
    return describe(d, Window(windowId));
}

qint64 inputFocusPid()
{
    std::lock_guard lock(g_mutex);
    Display* d = display();
    if (!d)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // The focus may sit on a child of the app's top-level window: walk up to one with a pid.
    for (Window w = focus; w > PointerRoot && w != DefaultRootWindow(d);) {
        const auto pid = cardinals(d, w, "_NET_WM_PID", XA_CARDINAL);
        if (!pid.empty())
            return qint64(pid.front());
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        w = parent;
    }
    return 0;
}

bool activate(qint64 pid)
{
    const auto app = forPid(pid);
    if (!app)
        return false;
    std::lock_guard lock(g_mutex);
    Display* d = display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(app->windowId);
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // source: a pager, so the window manager does not refuse it
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
    return true;
}

bool isTerminal(const X11App& app)
{
    static const QStringList terminals = {
        QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"), QStringLiteral("org.gnome.terminal"), QStringLiteral("org.gnome.console"),
        QStringLiteral("kgx"), QStringLiteral("konsole"), QStringLiteral("org.kde.konsole"), QStringLiteral("xfce4-terminal"),
        QStringLiteral("mate-terminal"), QStringLiteral("lxterminal"), QStringLiteral("qterminal"), QStringLiteral("terminator"),
        QStringLiteral("tilix"), QStringLiteral("com.gexperts.tilix"), QStringLiteral("alacritty"), QStringLiteral("kitty"),
        QStringLiteral("wezterm"), QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("urxvt"), QStringLiteral("rxvt"),
        QStringLiteral("st-256color"), QStringLiteral("foot"), QStringLiteral("terminology"), QStringLiteral("sakura"),
        QStringLiteral("guake"), QStringLiteral("tilda"), QStringLiteral("cool-retro-term"), QStringLiteral("ghostty"),
        QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("io.elementary.terminal"), QStringLiteral("deepin-terminal"),
    };
    for (const QString& id : {app.wmClassName, app.wmClassClass, app.desktopId}) {
        QString lower = id.toLower();
        if (lower.endsWith(QLatin1String(".desktop")))
            lower.chop(8);
        if (!lower.isEmpty() && terminals.contains(lower))
            return true;
    }
    return false;
}

}
