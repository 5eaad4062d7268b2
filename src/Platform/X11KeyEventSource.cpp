#include "Platform/X11KeyEventSource.h"

#include "Platform/DesktopSession.h"
#include "Platform/InjectedKeyMarks.h"
#include "Platform/KeyCodes.h"
#include "Platform/X11ConnectionRun.h"

#include <algorithm>
#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <future>
#include <mutex>

// X11 headers last: they define macros (None, Bool, KeyPress...) that clash with Qt names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "Platform/X11ProcessSetup.h"
#include "Platform/X11RawInput.h"

namespace {

KeyCodes::ModifierLayout readModifierLayout(Display* display)
{
    KeyCodes::ModifierLayout layout;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return layout;
    for (int mod = 0; mod < 8; ++mod) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
            if (!code)
                continue;
            const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
            if (sym == XK_Alt_L || sym == XK_Meta_L)
                layout.altMask = 1u << mod;
            else if (sym == XK_Super_L)
                layout.superMask = 1u << mod;
            else if (sym == XK_Num_Lock)
                layout.numLockMask = 1u << mod;
        }
    }
    XFreeModifiermap(map);
    return layout;
}

QString xinputAndXtestProblem(Display* display, int* xiOpcode)
{
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return QStringLiteral("The X server has no XInput extension, so keys typed in other apps can't be watched.");
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
        return QStringLiteral("The X server's XInput is older than 2.2, so keys typed in other apps can't be watched.");
    int tEvent = 0, tError = 0, tMajor = 0, tMinor = 0;
    if (!XTestQueryExtension(display, &tEvent, &tError, &tMajor, &tMinor))
        return QStringLiteral("The X server has no XTEST extension, so the app can't type or send keys.");
    if (xiOpcode)
        *xiOpcode = opcode;
    return {};
}

}

// One run of the source, from start to stop (its connections opened and closed off the main
// thread).
struct X11KeyEventSource::Private : X11ConnectionRun {
    QPointer<X11KeyEventSource> owner; // read on the main thread only

    std::vector<std::function<void()>> pending; // grab thread tasks asked for while opening
    QString open(const QByteArray& displayName) override;
    void openingEnded() override;
    void closing() override { pending.clear(); }
    void close() override;

    // Grab connection: only its own thread talks to it. It reads the connection's events,
    // follows the keyboard's mapping changes and makes the grabs asked for. `grabMutex` guards
    // everything of the grabs below (the main thread reads them for diagnostics).
    Display* grabDisplay = nullptr;
    Window root = 0;
    KeyCodes::ModifierLayout layout;
    X11RawInput::EventThread grabReader;
    std::mutex grabMutex;
    struct Held {
        KeyGrab grab;
        int keycode = 0;
        QList<unsigned int> states; // every modifier state actually grabbed
    };
    QList<Held> held;
    QList<KeyGrab> wanted;
    QHash<quint64, int> grabCounts; // (X key code << 32 | modifier state) -> wanted grabs using it

    // Observer connection (its own thread).
    Display* observeDisplay = nullptr;
    int xtestDevice = -1;
    X11RawInput::EventThread reader;
    // Observer-thread state.
    QMap<int, quint64> heldModifierKeys; // X key code -> flag
    QSet<int> downKeys;

    void followKeyboardChanges();
    void handleRaw(const XIRawEvent* raw);
    quint64 currentFlags() const
    {
        quint64 f = 0;
        for (quint64 v : heldModifierKeys)
            f |= v;
        return f;
    }
    void post(const KeyEvent& e)
    {
        // Through the application object: the source may be gone by the time the event is
        // handled (and is never touched from this thread).
        QMetaObject::invokeMethod(QCoreApplication::instance(), [owner = owner, e] {
            if (owner)
                emit owner->keyEvent(e);
        }, Qt::QueuedConnection);
    }
    /// Runs `task` on the grab thread once it runs; false when the run failed or has ended.
    bool onGrabThread(std::function<void()> task);
    bool grabOne(const KeyGrab& grab, Held& out);
    QList<KeyGrab> applyGrabs(const QList<KeyGrab>& grabs);
    void release(const Held& h);
};

namespace {
/// The runs being closed: a new run opens after them, so the grabs an earlier run lets go of
/// are never refused to the next (the same app, another connection).
std::mutex g_closingMutex;
std::shared_future<void> g_closing;

std::shared_future<void> closingRuns()
{
    std::lock_guard lock(g_closingMutex);
    return g_closing;
}

void waitForClosingRuns()
{
    // At exit, for the grabs to go in order; a stuck server is not waited for long.
    X11KeyEventSource::waitUntilClosed(std::chrono::seconds(2));
}
}

bool X11KeyEventSource::waitUntilClosed(std::chrono::milliseconds within)
{
    const std::shared_future<void> closing = closingRuns();
    return !closing.valid() || closing.wait_for(within) == std::future_status::ready;
}

X11KeyEventSource::X11KeyEventSource(QObject* parent)
    : KeyEventSource(parent)
{
}

X11KeyEventSource::~X11KeyEventSource() { stop(); }

QString X11KeyEventSource::sessionProblem(const QProcessEnvironment& env)
{
    if (env.value(QStringLiteral("XDG_SESSION_TYPE")).compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0
        || !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        // What this desktop lets the user bind (its name from XDG_CURRENT_DESKTOP).
        QProcessEnvironment wayland = env;
        if (wayland.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
            wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        wayland.remove(QStringLiteral("DISPLAY"));
        return QStringLiteral("On Wayland, ") + DesktopSession::fromEnvironment(wayland).hotkeyBindingSteps().join(QStringLiteral(". "))
            + QLatin1Char('.');
    }
    if (env.value(QStringLiteral("DISPLAY")).isEmpty())
        return QStringLiteral("Global hotkeys need an X11 display, and none is set (DISPLAY is empty).");
    return {};
}

QString X11KeyEventSource::probe()
{
    if (const QString p = sessionProblem(); !p.isEmpty())
        return p;
    X11ProcessSetup::prepareBeforeApplication(); // done by main already; here for other hosts
    Display* display = X11ProcessSetup::openConnection(nullptr);
    if (!display)
        return QStringLiteral("Cannot connect to the X server at %1.").arg(qEnvironmentVariable("DISPLAY"));
    const QString problem = xinputAndXtestProblem(display, nullptr);
    X11ProcessSetup::closeConnection(display);
    return problem;
}

bool X11KeyEventSource::isRunning() const { return d != nullptr; }

bool X11KeyEventSource::start()
{
    if (d)
        return true;
    m_problem = sessionProblem();
    if (!m_problem.isEmpty())
        return false;
    X11ProcessSetup::prepareBeforeApplication(); // done by main already; here for other hosts

    auto run = std::make_shared<Private>();
    run->owner = this;
    auto failedLate = [owner = QPointer<X11KeyEventSource>(this), self = run.get()](const QString& why) {
        // Only while this run is still the source's: a stop (and perhaps a new start) came first.
        if (!owner || owner->d.get() != self)
            return;
        owner->d.reset();
        owner->m_problem = why;
        emit owner->startFailed(why);
    };
    if (X11ConnectionRun::start(run, qgetenv("DISPLAY"), failedLate, closingRuns()) == X11ConnectionRun::Start::failed) {
        m_problem = run->problem();
        return false;
    }
    d = run;
    return true;
}

QString X11KeyEventSource::Private::open(const QByteArray& displayName)
{
    Display* observe = X11ProcessSetup::openConnection(displayName.constData());
    Display* grab = observe ? X11ProcessSetup::openConnection(displayName.constData()) : nullptr;
    if (!observe || !grab) {
        if (observe)
            X11ProcessSetup::closeConnection(observe);
        return QStringLiteral("Cannot connect to the X server at %1.").arg(QString::fromLocal8Bit(displayName));
    }
    int opcode = 0;
    if (const QString problem = xinputAndXtestProblem(observe, &opcode); !problem.isEmpty()) {
        X11ProcessSetup::closeConnection(observe);
        X11ProcessSetup::closeConnection(grab);
        return problem;
    }
    if (QString reason; !reader.prepare(&reason) || !grabReader.prepare(&reason)) {
        reader.stop(); // closes its pipe
        X11ProcessSetup::closeConnection(observe);
        X11ProcessSetup::closeConnection(grab);
        return QStringLiteral("Cannot start the keyboard watcher: %1").arg(reason);
    }

    // Observer: raw key events of the master keyboards (all devices would deliver each twice).
    observeDisplay = observe;
    xtestDevice = X11RawInput::xtestKeyboardDevice(observe);
    X11RawInput::selectRawEvents(observe, false);
    // Keys already down when watching starts (a modifier held at launch).
    char keys[32] = {};
    XQueryKeymap(observe, keys);
    for (int code = 8; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8))))
            continue;
        downKeys.insert(code);
        if (const quint64 f = KeyCodes::modifierFlagForKeysym(quint32(XkbKeycodeToKeysym(observe, KeyCode(code), 0, 0))))
            heldModifierKeys.insert(code, f);
    }
    X11ProcessSetup::ignoreXlibErrors(); // an error here must not reach Xlib's default handler, which exits
    XSync(observe, False);

    // Grab connection.
    grabDisplay = grab;
    root = DefaultRootWindow(grab);
    layout = readModifierLayout(grab);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(grab, True, &supported);
    XSelectInput(grab, root, 0);
    X11ProcessSetup::watchXlibErrors(grab);
    XSync(grab, False);
    // Grabbed keys arrive on this connection as core events (the observer already saw them as
    // raw events); of its events only the mapping changes matter, and they are followed there,
    // away from the main thread.
    grabReader.setMappingHandler([p = this](const XMappingEvent& event) {
        if (event.request == MappingPointer)
            return;
        std::lock_guard lock(p->grabMutex);
        p->followKeyboardChanges();
    });
    grabReader.start(grab, 0, QStringLiteral("Quorvel Key Grabs"), [](const XGenericEventCookie&) {});

    reader.start(observe, opcode, QStringLiteral("Quorvel Hotkey Event Tap"), [p = this](const XGenericEventCookie& cookie) {
        if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease)
            p->handleRaw(static_cast<const XIRawEvent*>(cookie.data));
    });
    return {};
}

void X11KeyEventSource::Private::openingEnded()
{
    // The grabs asked for meanwhile, in order, before any asked for from now on.
    if (phase == Phase::running)
        for (std::function<void()>& task : pending)
            grabReader.post(std::move(task));
    pending.clear();
}

bool X11KeyEventSource::Private::onGrabThread(std::function<void()> task)
{
    std::unique_lock lock(startMutex);
    if (phase == Phase::opening) {
        pending.push_back(std::move(task));
        return true;
    }
    if (phase == Phase::failed)
        return false;
    lock.unlock();
    return grabReader.post(std::move(task));
}

void X11KeyEventSource::Private::close()
{
    reader.stop();
    X11ProcessSetup::closeConnection(observeDisplay);
    observeDisplay = nullptr;

    grabReader.stop();
    std::lock_guard lock(grabMutex);
    for (const Held& h : held)
        release(h);
    held.clear();
    wanted.clear();
    grabCounts.clear();
    XSync(grabDisplay, False);
    X11ProcessSetup::unwatchXlibErrors(grabDisplay);
    X11ProcessSetup::closeConnection(grabDisplay);
    grabDisplay = nullptr;
}

void X11KeyEventSource::stop()
{
    if (!d)
        return;
    // The grabs are let go and the connections closed on a thread of their own, after the
    // opening (which may still wait on the server) has ended. A start that follows opens its
    // connections after that. Events of this run still queued may arrive after this returns;
    // the hotkeys treat a late event after stop like any other key.
    auto done = std::make_shared<std::promise<void>>();
    {
        std::lock_guard lock(g_closingMutex);
        g_closing = done->get_future().share();
    }
    static std::once_flag atExit;
    std::call_once(atExit, [] { qAddPostRoutine(waitForClosingRuns); });
    X11ConnectionRun::stop(std::move(d), [done] { done->set_value(); });
}

void X11KeyEventSource::Private::followKeyboardChanges()
{
    // Typing a character the keyboard lacks lends it a spare key code and changes the mapping
    // for every client, once or twice per dictation: the grabs are made again (a round trip to
    // the X server for each key and modifier state) only where a grabbed key or the modifiers
    // actually moved.
    const KeyCodes::ModifierLayout now = readModifierLayout(grabDisplay);
    const bool modifiersMoved = now.altMask != layout.altMask || now.superMask != layout.superMask || now.numLockMask != layout.numLockMask;
    layout = now;
    const bool keysMoved = std::any_of(held.begin(), held.end(), [&](const Held& h) {
        const std::optional<quint32> keysym = KeyCodes::keysymForKeyCode(h.grab.keyCode);
        return int(keysym ? XKeysymToKeycode(grabDisplay, *keysym) : 0) != h.keycode;
    });
    if (!modifiersMoved && !keysMoved)
        return;
    // Grabbed again before the old grabs go: a key and state that did not move only count up
    // and down, so no press meant for a hotkey reaches the focused app in between (the stop
    // key is held while the dictation lends key codes for its text).
    const QList<Held> before = held;
    held.clear();
    applyGrabs(QList<KeyGrab>(wanted));
    for (const Held& h : before)
        release(h);
}

void X11KeyEventSource::Private::handleRaw(const XIRawEvent* raw)
{
    const bool press = raw->evtype == XI_RawKeyPress;
    const int code = raw->detail;
    if (press && (raw->flags & XIKeyRepeat))
        return;
    if (press && downKeys.contains(code))
        return; // auto-repeat: a hold is one press and one release
    if (press)
        downKeys.insert(code);
    else
        downKeys.remove(code);

    const bool own = raw->sourceid == xtestDevice && InjectedKeyMarks::claim(code, press);
    const quint32 keysym = quint32(XkbKeycodeToKeysym(observeDisplay, KeyCode(code), 0, 0));
    const std::optional<quint16> keyCode = KeyCodes::keyCodeForKeysym(keysym);

    if (const quint64 flag = KeyCodes::modifierFlagForKeysym(keysym)) {
        if (press)
            heldModifierKeys.insert(code, flag);
        else
            heldModifierKeys.remove(code);
        KeyEvent e = KeyEvent::flagsChanged(keyCode.value_or(KeyCodes::unknownKey), currentFlags(), press);
        e.postedByThisApp = own;
        e.time = quint32(raw->time);
        post(e);
        return;
    }
    if (keysym == XK_Caps_Lock) {
        KeyEvent e = KeyEvent::flagsChanged(KeyCodes::capsLockKey, currentFlags(), press);
        e.postedByThisApp = own;
        e.time = quint32(raw->time);
        post(e);
        return;
    }
    // Modifiers with no flag of ours (AltGr, Hyper, Mode_switch...) change nothing we track and
    // are no key of a shortcut either.
    if ((keysym >= XK_Shift_L && keysym <= XK_Hyper_R) || keysym == XK_ISO_Level3_Shift || keysym == XK_ISO_Level5_Shift
        || keysym == XK_Mode_switch)
        return;
    if (!press)
        return; // key-up events play no part
    if (const std::optional<int> media = KeyCodes::mediaKeyTypeForKeysym(keysym)) {
        if (!own)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [owner = owner, type = *media] {
                if (owner)
                    emit owner->mediaKeyDown(type);
            }, Qt::QueuedConnection);
        return;
    }
    KeyEvent e = KeyEvent::keyDown(keyCode.value_or(KeyCodes::unknownKey), currentFlags());
    e.postedByThisApp = own;
    e.time = quint32(raw->time);
    post(e);
}

bool X11KeyEventSource::Private::grabOne(const KeyGrab& grab, Held& out)
{
    out.grab = grab;
    const std::optional<quint32> keysym = KeyCodes::keysymForKeyCode(grab.keyCode);
    out.keycode = keysym ? XKeysymToKeycode(grabDisplay, *keysym) : 0;
    if (!out.keycode)
        return true; // no such key on this keyboard: nothing to grab, nothing taken
    bool refused = false;
    X11ProcessSetup::takeXlibError(grabDisplay);
    for (unsigned int state : KeyCodes::grabModifierStates(grab.requiredFlags, grab.optionalFlags, layout)) {
        for (unsigned int variant : KeyCodes::lockVariants(state, layout)) {
            // Two wanted combinations may share a key and state (Escape as the stop key and for
            // a suggestion): the X grab is one, so it is counted and released with the last.
            const quint64 id = (quint64(out.keycode) << 32) | variant;
            if (grabCounts.value(id) == 0) {
                XGrabKey(grabDisplay, out.keycode, variant, root, False, GrabModeAsync, GrabModeAsync);
                XSync(grabDisplay, False);
                if (X11ProcessSetup::takeXlibError(grabDisplay) == BadAccess) {
                    refused = true;
                    continue;
                }
            }
            grabCounts[id] += 1;
            out.states.append(variant);
        }
    }
    return !refused;
}

void X11KeyEventSource::Private::release(const Held& h)
{
    for (unsigned int state : h.states) {
        const quint64 id = (quint64(h.keycode) << 32) | state;
        if (--grabCounts[id] <= 0) {
            grabCounts.remove(id);
            XUngrabKey(grabDisplay, h.keycode, state, root);
        }
    }
    XFlush(grabDisplay);
}

QList<KeyGrab> X11KeyEventSource::Private::applyGrabs(const QList<KeyGrab>& grabs)
{
    QList<KeyGrab> conflicts;
    if (!grabDisplay)
        return conflicts;
    wanted = grabs;
    // Release what is no longer wanted, and whatever was only partly taken (retried below).
    QList<Held> kept;
    for (const Held& h : held) {
        if (grabs.contains(h.grab))
            kept.append(h);
        else
            release(h);
    }
    held = kept;
    for (const KeyGrab& g : grabs) {
        bool have = false;
        for (const Held& h : held)
            have = have || h.grab == g;
        if (have)
            continue;
        Held h;
        const bool complete = grabOne(g, h);
        if (complete)
            held.append(h);
        else {
            conflicts.append(g);
            release(h); // keep none of a combination that another program partly holds
        }
    }
    XFlush(grabDisplay);
    return conflicts;
}

quint64 X11KeyEventSource::setGrabs(const QList<KeyGrab>& grabs)
{
    const quint64 request = ++m_grabRequests;
    // The grab thread may outlive this object (a stop lets it finish on its own).
    auto report = [owner = QPointer<X11KeyEventSource>(this), request](const QList<KeyGrab>& conflicts) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [owner, request, conflicts] {
            if (owner)
                emit owner->grabsSet(request, conflicts);
        }, Qt::QueuedConnection);
    };
    // Each grab waits for the server's answer (a refusal comes back only as an error): that is
    // the grab thread's work, and the outcome comes back here through the event loop.
    const bool posted = d && d->onGrabThread([p = d.get(), grabs, report] {
        QList<KeyGrab> conflicts;
        {
            std::lock_guard lock(p->grabMutex);
            conflicts = p->applyGrabs(grabs);
        }
        report(conflicts);
    });
    if (!posted)
        report({}); // not running: nothing to grab
    return request;
}

QList<KeyGrab> X11KeyEventSource::heldGrabs() const
{
    if (!d)
        return {};
    std::lock_guard lock(d->grabMutex);
    QList<KeyGrab> out;
    for (const Private::Held& h : d->held)
        out.append(h.grab);
    return out;
}

QList<int> X11KeyEventSource::grabbedKeyCodes() const
{
    if (!d)
        return {};
    std::lock_guard lock(d->grabMutex);
    QList<int> out;
    for (const Private::Held& h : d->held)
        if (h.keycode && !out.contains(h.keycode))
            out.append(h.keycode);
    return out;
}

void X11KeyEventSource::clearCapsLock()
{
    if (!d)
        return;
    d->onGrabThread([p = d.get()] {
        XkbLockModifiers(p->grabDisplay, XkbUseCoreKbd, LockMask, 0);
        XFlush(p->grabDisplay);
    });
}

#include "moc_X11KeyEventSource.cpp"
