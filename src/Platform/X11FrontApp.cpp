#include "Platform/X11FrontApp.h"

#include "Platform/DesktopSession.h"
#include "Platform/WaylandFrontApp.h"
#include "Platform/X11ProcessSetup.h"

#include <QByteArray>
#include <QStringList>
#include <mutex>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

namespace {
std::mutex g_mutex;

Display* sharedDisplay()
{
    // One connection for these small queries, opened on first use (and tried again while there
    // is none), guarded by g_mutex.
    static Display* d = nullptr;
    if (!d && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        // A window that vanished between reading _NET_ACTIVE_WINDOW and reading its
        // properties gives BadWindow, answered here by "no such value".
        X11ProcessSetup::ignoreXlibErrors();
        d = X11ProcessSetup::openConnection(nullptr);
    }
    return d;
}

bool exists(Display* d, Window w)
{
    XWindowAttributes attributes;
    return w != 0 && XGetWindowAttributes(d, w, &attributes) != 0;
}

/// Sends a pager's client message about `w` to the root window.
bool sendToRoot(Display* d, Window w, const char* message, long first, long second)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.send_event = True;
    event.xclient.display = d;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    const Status sent = XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
    return sent != 0;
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

/// True when an EWMH window manager runs: the root names its check window, and that window
/// names itself. A window manager that was killed leaves the root's properties behind, naming a
/// window that is gone.
bool managerRuns(Display* d)
{
    const auto check = cardinals(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty() || check.front() == 0)
        return false;
    const auto self = cardinals(d, Window(check.front()), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !self.empty() && self.front() == check.front();
}

/// The top-level window that holds the X input focus (where typed keys go), or 0: the first
/// window on the way up from the focus that names its app, else the child of the root.
Window focusedTopLevel(Display* d)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const Window root = DefaultRootWindow(d);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    for (Window w = focus; w > PointerRoot && w != root;) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool named = XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
                           && data && count > 0;
        if (data)
            XFree(data);
        if (named)
            return w;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &rootReturn, &parent, &children, &n))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

/// The windows shown on the screen with no window manager to list them: the root's mapped
/// children, bottom to top.
std::vector<unsigned long> mappedTopLevels(Display* d)
{
    std::vector<unsigned long> out;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &rootReturn, &parent, &children, &n))
        return out;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable && !attributes.override_redirect)
            out.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return out;
}

/// The managed windows: the window manager's list, or the shown top-levels where none runs.
std::vector<unsigned long> managedWindows(Display* d)
{
    if (managerRuns(d))
        return cardinals(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW);
    return mappedTopLevels(d);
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
    app.windowAppId = stringProperty(d, w, "_GTK_APPLICATION_ID");
    if (app.windowAppId.isEmpty())
        app.windowAppId = stringProperty(d, w, "_KDE_NET_WM_DESKTOP_FILE");
    app.desktopId = app.windowAppId;
    if (app.desktopId.isEmpty())
        app.desktopId = app.wmClassClass;
    return app;
}
}

namespace X11FrontApp {

bool hasDisplay()
{
    std::lock_guard lock(g_mutex);
    return sharedDisplay() != nullptr;
}

bool windowManagerRuns()
{
    std::lock_guard lock(g_mutex);
    Display* d = sharedDisplay();
    return d && managerRuns(d);
}

unsigned long activeWindow()
{
    std::lock_guard lock(g_mutex);
    Display* d = sharedDisplay();
    if (!d)
        return 0;
    // Without a window manager that says which window is active (none runs, or one that keeps
    // no EWMH state), the window in front is the one the keys go to.
    if (!managerRuns(d))
        return focusedTopLevel(d);
    const auto active = cardinals(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.empty() ? 0 : active.front();
}

std::optional<X11App> frontmost()
{
    // A Wayland app's window is not on the X server (XWayland knows only its own windows).
    if (DesktopSession::current().isWayland())
        return WaylandFrontApp::instance().frontmost();
    const unsigned long active = activeWindow();
    if (active == 0)
        return std::nullopt;
    return describeWindow(active);
}

QList<unsigned long> clientWindows()
{
    std::lock_guard lock(g_mutex);
    QList<unsigned long> out;
    Display* d = sharedDisplay();
    if (!d)
        return out;
    for (unsigned long w : managedWindows(d))
        out << w;
    return out;
}

std::optional<X11App> forPid(qint64 pid)
{
    std::lock_guard lock(g_mutex);
    Display* d = sharedDisplay();
    if (!d || pid <= 0)
        return std::nullopt;
    for (unsigned long w : managedWindows(d)) {
        const auto p = cardinals(d, Window(w), "_NET_WM_PID", XA_CARDINAL);
        if (!p.empty() && qint64(p.front()) == pid)
            return describe(d, Window(w));
    }
    return std::nullopt;
}

std::optional<X11App> describeWindow(unsigned long windowId)
{
    std::lock_guard lock(g_mutex);
    Display* d = sharedDisplay();
    if (!d || !exists(d, Window(windowId)))
        return std::nullopt;
    return describe(d, Window(windowId));
}

qint64 inputFocusPid()
{
    // On Wayland the keyboard goes to the active window's app.
    if (DesktopSession::current().isWayland()) {
        const auto front = WaylandFrontApp::instance().frontmost();
        return front ? front->pid : 0;
    }
    std::lock_guard lock(g_mutex);
    Display* d = sharedDisplay();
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
    return app && activateWindow(app->windowId);
}

bool activateWindow(unsigned long windowId)
{
    std::lock_guard lock(g_mutex);
    Display* d = sharedDisplay();
    if (!d || !exists(d, Window(windowId)))
        return false;
    // With no window manager to ask, the window is raised and given the focus here, as the
    // user's click would.
    if (!managerRuns(d)) {
        XRaiseWindow(d, Window(windowId));
        XSetInputFocus(d, Window(windowId), RevertToParent, CurrentTime);
        XFlush(d);
        return true;
    }
    // Source 2: a pager, so the window manager does not refuse it.
    return sendToRoot(d, Window(windowId), "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

bool closeWindow(unsigned long windowId)
{
    std::lock_guard lock(g_mutex);
    Display* d = sharedDisplay();
    if (!d || !exists(d, Window(windowId)))
        return false;
    return sendToRoot(d, Window(windowId), "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

namespace {
// Terminals whose copy key is Ctrl+Shift+C.
const QStringList& copyingTerminals()
{
    static const QStringList ids = {
        QStringLiteral("gnome-terminal"), QStringLiteral("gnome-terminal-server"), QStringLiteral("org.gnome.terminal"),
        QStringLiteral("org.gnome.console"), QStringLiteral("kgx"), QStringLiteral("org.gnome.ptyxis"), QStringLiteral("ptyxis"),
        QStringLiteral("konsole"), QStringLiteral("org.kde.konsole"), QStringLiteral("xfce4-terminal"), QStringLiteral("org.xfce.terminal"),
        QStringLiteral("mate-terminal"), QStringLiteral("lxterminal"), QStringLiteral("qterminal"), QStringLiteral("terminator"),
        QStringLiteral("tilix"), QStringLiteral("com.gexperts.tilix"), QStringLiteral("alacritty"), QStringLiteral("kitty"),
        QStringLiteral("wezterm"), QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("foot"), QStringLiteral("terminology"),
        QStringLiteral("sakura"), QStringLiteral("guake"), QStringLiteral("tilda"), QStringLiteral("cool-retro-term"),
        QStringLiteral("ghostty"), QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("io.elementary.terminal"),
        QStringLiteral("deepin-terminal"),
    };
    return ids;
}
// Terminals where Ctrl+Shift+C is Ctrl+C (an interrupt for the program running there): they
// copy by selecting (PRIMARY) only.
const QStringList& plainTerminals()
{
    static const QStringList ids = {QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("urxvt"),
                                    QStringLiteral("rxvt"), QStringLiteral("st"), QStringLiteral("st-256color")};
    return ids;
}
bool matches(const X11App& app, const QStringList& ids)
{
    for (const QString& id : {app.wmClassName, app.wmClassClass, app.desktopId}) {
        QString lower = id.toLower();
        if (lower.endsWith(QLatin1String(".desktop")))
            lower.chop(8);
        if (!lower.isEmpty() && ids.contains(lower))
            return true;
    }
    return false;
}
}

bool isTerminal(const X11App& app) { return matches(app, copyingTerminals()) || matches(app, plainTerminals()); }

bool copiesWithCtrlShiftC(const X11App& app) { return matches(app, copyingTerminals()); }

namespace {
std::optional<qint64> selectionOwnerPid(const char* selection)
{
    std::lock_guard lock(g_mutex);
    Display* d = sharedDisplay();
    if (!d)
        return std::nullopt;
    const Window owner = XGetSelectionOwner(d, XInternAtom(d, selection, False));
    if (owner == 0)
        return std::nullopt;
    // The X-Resource extension names the process of the client that made the window.
    int eventBase = 0, errorBase = 0;
    if (!XResQueryExtension(d, &eventBase, &errorBase))
        return qint64(0);
    XResClientIdSpec spec{owner, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    qint64 pid = 0;
    if (XResQueryClientIds(d, 1, &spec, &count, &values) == Success) {
        for (long i = 0; i < count && pid <= 0; ++i)
            pid = qint64(XResGetClientPid(&values[i]));
        XResClientIdsDestroy(count, values);
    }
    return std::max<qint64>(pid, 0);
}
}

std::optional<qint64> primarySelectionOwnerPid() { return selectionOwnerPid("PRIMARY"); }

std::optional<qint64> clipboardOwnerPid() { return selectionOwnerPid("CLIPBOARD"); }

}
