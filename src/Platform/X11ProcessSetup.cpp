#include "Platform/X11ProcessSetup.h"

#include "Platform/StdoutLog.h"

#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <mutex>
#include <utility>

// X11 headers last: they define macros (None, Bool, KeyPress...) that clash with Qt names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/record.h>
#include <X11/extensions/scrnsaver.h>

extern "C" int _XDefaultIOError(Display*); // Xlib's own answer to a lost connection: it ends the process

namespace X11ProcessSetup {
namespace {
Display* g_holder = nullptr;
std::once_flag g_once;
std::once_flag g_drainOnce;

void touchExtensions(Display* d)
{
    // The first call of each library on a connection is what enters it in that library's list.
    int a = 0, b = 0, c = 0, e = 0;
    int major = 2, minor = 2;
    XIQueryVersion(d, &major, &minor);
    XTestQueryExtension(d, &a, &b, &c, &e);
    XRecordQueryVersion(d, &major, &minor);
    XResQueryExtension(d, &a, &b);
    XScreenSaverQueryExtension(d, &a, &b);
    DPMSQueryExtension(d, &a, &b);
    int opcode = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    XkbQueryExtension(d, &opcode, &a, &b, &xkbMajor, &xkbMinor);
}
}

void prepareBeforeApplication()
{
    std::call_once(g_once, [] {
        XInitThreads();
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        g_holder = XOpenDisplay(nullptr);
        if (g_holder)
            touchExtensions(g_holder);
    });
}

void drainWith(QObject* context)
{
    if (!g_holder || !context)
        return;
    std::call_once(g_drainOnce, [context] {
        auto* notifier = new QSocketNotifier(ConnectionNumber(g_holder), QSocketNotifier::Read, context);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            while (XPending(g_holder) > 0) {
                XEvent event;
                XNextEvent(g_holder, &event);
            }
        });
    });
}

bool holdsExtensions() { return g_holder != nullptr; }

namespace {
std::mutex g_errorMutex;
QHash<Display*, int> g_errors; // watched connection -> last error code (0 = none)

int recordOrIgnore(Display* display, XErrorEvent* error)
{
    std::lock_guard lock(g_errorMutex);
    if (auto it = g_errors.find(display); it != g_errors.end())
        *it = error->error_code;
    return 0;
}
}

void ignoreXlibErrors()
{
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(recordOrIgnore); });
}

void watchXlibErrors(Display* display)
{
    ignoreXlibErrors();
    std::lock_guard lock(g_errorMutex);
    g_errors.insert(display, 0);
}

void unwatchXlibErrors(Display* display)
{
    std::lock_guard lock(g_errorMutex);
    g_errors.remove(display);
}

int takeXlibError(Display* display)
{
    std::lock_guard lock(g_errorMutex);
    auto it = g_errors.find(display);
    if (it == g_errors.end())
        return 0;
    return std::exchange(*it, 0);
}

namespace {
std::mutex g_connectionsMutex;
struct Connection {
    bool lost = false;
    bool closing = false;
};
QHash<Display*, Connection> g_connections; // the app's own connections
std::atomic<XIOErrorHandler> g_otherIOErrorHandler{nullptr}; // the toolkit's, for its connection

int onIOError(Display* display)
{
    {
        std::lock_guard lock(g_connectionsMutex);
        if (g_connections.contains(display))
            return 0; // the connection's exit handler notes the loss
    }
    // The toolkit's connection and any other keep the toolkit's answer (it ends the process).
    if (const XIOErrorHandler other = g_otherIOErrorHandler)
        return other(display);
    return _XDefaultIOError(display);
}

void onConnectionLost(Display* display, void*)
{
    std::lock_guard lock(g_connectionsMutex);
    if (auto it = g_connections.find(display); it != g_connections.end() && !it->lost) {
        it->lost = true;
        StdoutLog::line(QStringLiteral("X11"), QStringLiteral("The X server went away; a connection of the app's ends its work"));
    }
}
}

Display* openConnection(const char* name)
{
    Display* display = XOpenDisplay(name);
    if (!display)
        return nullptr;
    {
        std::lock_guard lock(g_connectionsMutex);
        g_connections.insert(display, Connection{});
    }
    // Installed at each opening: the toolkit installs its own when its application object is
    // made, which may come after a first connection of ours.
    const XIOErrorHandler previous = XSetIOErrorHandler(onIOError);
    if (previous && previous != onIOError)
        g_otherIOErrorHandler = previous;
    XSetIOErrorExitHandler(display, onConnectionLost, nullptr);
    return display;
}

bool connectionLost(Display* display)
{
    std::lock_guard lock(g_connectionsMutex);
    return g_connections.value(display).lost;
}

void closeConnection(Display* display)
{
    if (!display)
        return;
    // Still the app's while it closes (closing waits for the server, which may go meanwhile).
    {
        std::lock_guard lock(g_connectionsMutex);
        if (auto it = g_connections.find(display); it != g_connections.end())
            it->closing = true;
    }
    // A lost connection sends nothing (Xlib knows it is gone) and is freed all the same.
    XCloseDisplay(display);
    // Forgotten unless another thread's new connection got the same address meanwhile.
    std::lock_guard lock(g_connectionsMutex);
    if (auto it = g_connections.find(display); it != g_connections.end() && it->closing)
        g_connections.erase(it);
}
}
