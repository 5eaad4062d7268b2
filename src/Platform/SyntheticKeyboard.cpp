#include "Platform/SyntheticKeyboard.h"

#include "Platform/DesktopSession.h"
#include "Platform/InjectedKeyMarks.h"
#include "Platform/KeyInjectionRoute.h"
#include "Platform/LentKeycodeLedger.h"
#include "Platform/StdoutLog.h"
#include "Platform/X11ProcessSetup.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <poll.h>
#include <set>
#include <vector>

// X11 headers last: they define None, Bool, KeyPress...
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {
/// The keys this process holds down at the moment (any of its keyboards, on any thread): the
/// keyboard's state counts them as down like the user's, and they must not count as the user's.
std::array<std::atomic<bool>, 256> heldByThisApp{};

/// One synthetic key event, marked first so that the app's own keyboard observers can tell it
/// from the user's keys.
int fakeKey(Display* display, unsigned keycode, Bool press)
{
    InjectedKeyMarks::note(int(keycode), press);
    if (press)
        heldByThisApp[keycode & 0xff].store(true);
    const int sent = XTestFakeKeyEvent(display, keycode, press, CurrentTime);
    if (!press)
        heldByThisApp[keycode & 0xff].store(false);
    return sent;
}
}

namespace {
/// Longest wait for a window to say it read the previous keys before the keycodes change
/// again; past it they change all the same.
constexpr int keysReadTimeout = 3000;

void sleepFor(std::chrono::milliseconds d)
{
    if (d.count() > 0)
        QThread::msleep(static_cast<unsigned long>(d.count()));
}
}

struct SyntheticKeyboard::Impl {
    std::unique_ptr<KeyInjectionRoute> route; // a Wayland session's route; the rest is X11's
    Display* display = nullptr;
    int minKeycode = 0;
    int maxKeycode = 0;
    int symsPerKeycode = 0;
    std::vector<KeySym> originalMap; // (max - min + 1) * symsPerKeycode
    std::vector<int> spare;          // keycodes with no symbol at all, ascending

    XkbDescPtr xkbOriginal = nullptr; // as the keyboard was, for putting it back
    XkbDescPtr xkbWork = nullptr;     // what we send
    std::vector<std::pair<int, int>> touched; // keycode runs lent to characters, not yet put back
    std::set<int> lent;                       // the keycodes themselves, as the ledger lists them
    int nextHalf = 0;
    Window typedInto = 0; // the window that took the last keys, until it answers it read them
    long lastPing = 0;
    int unansweredPings = 0; // waits that ran out with the window still there
    Atom wmProtocols = 0;
    Atom netWmPing = 0;
    int codePointsSent = 0; // of the last `typeText`

    ~Impl()
    {
        if (xkbOriginal)
            XkbFreeKeyboard(xkbOriginal, XkbAllComponentsMask, True);
        if (xkbWork)
            XkbFreeKeyboard(xkbWork, XkbAllComponentsMask, True);
        if (display)
            X11ProcessSetup::closeConnection(display);
    }

    KeySym* originalFor(int keycode) { return originalMap.data() + size_t(keycode - minKeycode) * size_t(symsPerKeycode); }

    bool sync() { return XSync(display, False) != 0; }

    /// Sets the keysym of every column of consecutive keycodes [first, first + count).
    void mapRun(int first, const std::vector<KeySym>& keysyms)
    {
        std::vector<KeySym> table;
        table.reserve(keysyms.size() * size_t(symsPerKeycode));
        for (KeySym sym : keysyms)
            for (int c = 0; c < symsPerKeycode; ++c)
                table.push_back(sym);
        XChangeKeyboardMapping(display, first, symsPerKeycode, table.data(), int(keysyms.size()));
    }

    void restoreRun(int first, int count)
    {
        if (xkbOriginal) {
            XkbMapChangesRec request{};
            request.changed = XkbKeySymsMask;
            request.first_key_sym = KeyCode(first);
            request.num_key_syms = KeyCode(count);
            XkbChangeMap(display, xkbOriginal, &request);
            return;
        }
        XChangeKeyboardMapping(display, first, symsPerKeycode, originalFor(first), count);
    }

    /// Maps the given keycode -> keysym assignments, one mapping change per consecutive run.
    /// Returns the runs touched (first, count) so they can be restored.
    std::vector<std::pair<int, int>> applyAssignments(const std::map<int, KeySym>& assignment)
    {
        std::vector<std::pair<int, int>> runs;
        if (assignment.empty())
            return runs;
        if (xkbWork) {
            XkbMapChangesRec changes{};
            for (auto [kc, sym] : assignment) {
                int types[XkbNumKbdGroups] = {XkbOneLevelIndex};
                XkbChangeTypesOfKey(xkbWork, kc, 1, XkbGroup1Mask, types, &changes);
                if (KeySym* syms = XkbResizeKeySyms(xkbWork, kc, 1))
                    syms[0] = sym;
            }
            const int first = assignment.begin()->first;
            const int count = assignment.rbegin()->first - first + 1;
            XkbMapChangesRec request{};
            request.changed = XkbKeySymsMask;
            request.first_key_sym = KeyCode(first);
            request.num_key_syms = KeyCode(count);
            XkbChangeMap(display, xkbWork, &request);
            runs.emplace_back(first, count);
            return runs;
        }
        auto it = assignment.begin();
        while (it != assignment.end()) {
            const int first = it->first;
            std::vector<KeySym> syms{it->second};
            auto next = std::next(it);
            while (next != assignment.end() && next->first == first + int(syms.size())) {
                syms.push_back(next->second);
                ++next;
            }
            mapRun(first, syms);
            runs.emplace_back(first, int(syms.size()));
            it = next;
        }
        return runs;
    }

    /// The layout's own unshifted keycode for Return or Tab; 0 for other keysyms or none.
    int ownKeycode(KeySym sym)
    {
        if (sym != XK_Return && sym != XK_Tab)
            return 0;
        for (int kc = minKeycode; kc <= maxKeycode; ++kc)
            if (originalFor(kc)[0] == sym)
                return kc;
        return 0;
    }

    /// The focused window, or the nearest window above it that takes pings; 0 when none does.
    Window pingableFocus()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        const Window root = DefaultRootWindow(display);
        for (Window w = focus; w != 0 && w != PointerRoot && w != root;) {
            Atom* protocols = nullptr;
            int count = 0;
            if (XGetWMProtocols(display, w, &protocols, &count) != 0) {
                const bool pings = std::find(protocols, protocols + count, netWmPing) != protocols + count;
                XFree(protocols);
                if (pings)
                    return w;
            }
            Window rootOfTree = 0, parent = 0;
            Window* children = nullptr;
            unsigned childCount = 0;
            if (XQueryTree(display, w, &rootOfTree, &parent, &children, &childCount) == 0)
                return 0;
            if (children)
                XFree(children);
            w = parent;
        }
        return 0;
    }

    /// Whether the window that took the last keys has read them: it answered a ping within
    /// `timeout` (or takes none, or is gone). The answer goes to the root window, which this
    /// connection watches only while it waits: GTK and Chromium send it to the clients that
    /// watch the root's substructure, Qt to those that watch its structure.
    bool keysRead(std::chrono::milliseconds timeout)
    {
        if (!typedInto)
            return true;
        const Window root = DefaultRootWindow(display);
        XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
        XEvent ping{};
        ping.xclient.type = ClientMessage;
        ping.xclient.window = typedInto;
        ping.xclient.message_type = wmProtocols;
        ping.xclient.format = 32;
        ping.xclient.data.l[0] = long(netWmPing);
        ping.xclient.data.l[1] = ++lastPing;
        ping.xclient.data.l[2] = long(typedInto);
        XSendEvent(display, typedInto, False, NoEventMask, &ping);
        XFlush(display);
        bool answered = false;
        QElapsedTimer waited;
        waited.start();
        while (!answered) {
            while (!answered && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                answered = event.type == ClientMessage && event.xclient.message_type == wmProtocols
                    && Atom(event.xclient.data.l[0]) == netWmPing && event.xclient.data.l[1] == lastPing;
            }
            const qint64 left = timeout.count() - waited.elapsed();
            if (answered || left <= 0)
                break;
            pollfd readable{ConnectionNumber(display), POLLIN, 0};
            ::poll(&readable, 1, int(std::min<qint64>(left, 50)));
        }
        XSelectInput(display, root, NoEventMask);
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        // A window that vanished meanwhile reads nothing more.
        XWindowAttributes attributes;
        if (answered || XGetWindowAttributes(display, typedInto, &attributes) == 0)
            typedInto = 0;
        else
            ++unansweredPings;
        return typedInto == 0;
    }

    /// Whether a key of the user's is down now (one round trip: the server's keyboard state,
    /// less the keys this process holds).
    bool userKeyDown()
    {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        for (int kc = 8; kc < 256; ++kc)
            if (((keys[kc / 8] >> (kc % 8)) & 1) && !heldByThisApp[kc].load())
                return true;
        return false;
    }
    /// Waits until no key of the user's is down, at most `timeout`; whether they went up.
    bool userKeysUp(std::chrono::milliseconds timeout)
    {
        QElapsedTimer waited;
        waited.start();
        while (userKeyDown()) {
            if (waited.elapsed() >= timeout.count())
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    bool tap(int keycode)
    {
        return fakeKey(display, unsigned(keycode), True) != 0
            && fakeKey(display, unsigned(keycode), False) != 0;
    }
};

QString SyntheticKeyboard::description(Error error)
{
    switch (error) {
    case Error::noDisplay:
        return QStringLiteral("No X11 display to send key events to (DISPLAY is not set or the X server does not answer).");
    case Error::noXTest:
        return QStringLiteral("The X server does not offer the XTest extension, so key events cannot be sent.");
    case Error::noSpareKeycodes:
        return QStringLiteral("The keyboard has no free key code to type characters with.");
    case Error::noKeycodeForKey:
        return QStringLiteral("The keyboard has no key for a key event that was needed.");
    case Error::connectionFailed:
        return QStringLiteral("The desktop stopped answering while key events were being sent.");
    case Error::noInputRoute:
        return QStringLiteral("This desktop offers no way for apps to send key events to other apps.");
    case Error::inputRefused:
        return QStringLiteral("The desktop did not allow Quorvel to send key events (the remote interaction request was refused).");
    case Error::keyNotInKeymap:
        return QStringLiteral("Some characters are not on the keyboard layout, so they cannot be typed as keys.");
    case Error::keysHeld:
        return QStringLiteral("A key was held down for so long that Quorvel sent no key: held keys would have turned the text into shortcuts.");
    }
    return {};
}

SyntheticKeyboard::SyntheticKeyboard(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{
}

SyntheticKeyboard::~SyntheticKeyboard()
{
    if (d && d->display)
        restoreMapping();
}

namespace {
SyntheticKeyboard::Error fromRoute(KeyInjectionRoute::Error e)
{
    switch (e) {
    case KeyInjectionRoute::Error::unavailable: return SyntheticKeyboard::Error::noInputRoute;
    case KeyInjectionRoute::Error::refused: return SyntheticKeyboard::Error::inputRefused;
    case KeyInjectionRoute::Error::keyNotInKeymap: return SyntheticKeyboard::Error::keyNotInKeymap;
    case KeyInjectionRoute::Error::failed: return SyntheticKeyboard::Error::connectionFailed;
    }
    return SyntheticKeyboard::Error::connectionFailed;
}
}

std::expected<std::unique_ptr<SyntheticKeyboard>, SyntheticKeyboard::Error> SyntheticKeyboard::open()
{
    if (DesktopSession::current().isWayland()) {
        auto route = KeyInjectionRoute::openForSession(DesktopSession::current());
        if (!route)
            return std::unexpected(fromRoute(route.error()));
        auto impl = std::make_unique<Impl>();
        impl->route = std::move(*route);
        return std::unique_ptr<SyntheticKeyboard>(new SyntheticKeyboard(std::move(impl)));
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::unexpected(Error::noDisplay);
    auto impl = std::make_unique<Impl>();
    impl->display = X11ProcessSetup::openConnection(nullptr);
    if (!impl->display)
        return std::unexpected(Error::noDisplay);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(impl->display, &eventBase, &errorBase, &major, &minor))
        return std::unexpected(Error::noXTest);
    // Our fake events must not be held back by another client's grab of the server.
    XTestGrabControl(impl->display, True);
    // The window pinged may close at any moment: its BadWindow must not end the process.
    X11ProcessSetup::ignoreXlibErrors();
    impl->wmProtocols = XInternAtom(impl->display, "WM_PROTOCOLS", False);
    impl->netWmPing = XInternAtom(impl->display, "_NET_WM_PING", False);

    XDisplayKeycodes(impl->display, &impl->minKeycode, &impl->maxKeycode);
    const int count = impl->maxKeycode - impl->minKeycode + 1;
    if (const std::vector<int> leftovers = LentKeycodeLedger::takeLeftovers(); !leftovers.empty()) {
        int width = 0;
        if (KeySym* probe = XGetKeyboardMapping(impl->display, KeyCode(impl->minKeycode), 1, &width)) {
            XFree(probe);
            const std::vector<KeySym> none(size_t(std::max(width, 1)), NoSymbol);
            for (int kc : leftovers)
                if (kc >= impl->minKeycode && kc <= impl->maxKeycode)
                    XChangeKeyboardMapping(impl->display, kc, std::max(width, 1), const_cast<KeySym*>(none.data()), 1);
            XSync(impl->display, False);
        }
    }
    KeySym* map = XGetKeyboardMapping(impl->display, KeyCode(impl->minKeycode), count, &impl->symsPerKeycode);
    if (!map || impl->symsPerKeycode <= 0)
        return std::unexpected(Error::connectionFailed);
    impl->originalMap.assign(map, map + size_t(count) * size_t(impl->symsPerKeycode));
    XFree(map);
    for (int kc = impl->minKeycode; kc <= impl->maxKeycode; ++kc) {
        const KeySym* syms = impl->originalFor(kc);
        if (std::all_of(syms, syms + impl->symsPerKeycode, [](KeySym s) { return s == NoSymbol; }))
            impl->spare.push_back(kc);
    }
    // With XKB, a batch's keys change in one request even where the spare keycodes lie apart
    // (core requests take one consecutive run each, and every change costs each X client a
    // keymap reload, which makes them fall behind the keys).
    int opcode = 0, xkbEvent = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(impl->display, &opcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor)) {
        impl->xkbOriginal = XkbGetMap(impl->display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        impl->xkbWork = XkbGetMap(impl->display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        if (!impl->xkbOriginal || !impl->xkbWork) {
            if (impl->xkbOriginal)
                XkbFreeKeyboard(impl->xkbOriginal, XkbAllComponentsMask, True);
            if (impl->xkbWork)
                XkbFreeKeyboard(impl->xkbWork, XkbAllComponentsMask, True);
            impl->xkbOriginal = impl->xkbWork = nullptr;
        }
    }
    return std::unique_ptr<SyntheticKeyboard>(new SyntheticKeyboard(std::move(impl)));
}

int SyntheticKeyboard::spareKeycodeCount() const { return d->route ? 1 : int(d->spare.size()); }

bool SyntheticKeyboard::canType(const QString& text) const { return !d->route || d->route->canType(text); }

unsigned long SyntheticKeyboard::keysymForCodePoint(char32_t cp)
{
    if (cp == U'\n' || cp == U'\r')
        return XK_Return;
    if (cp == U'\t')
        return XK_Tab;
    if ((cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff))
        return cp;
    return 0x1000000UL + cp;
}

namespace {
std::atomic<int> waitersForUserKeys{0};
}

bool SyntheticKeyboard::isWaitingForUserKeys() { return waitersForUserKeys.load() > 0; }

bool SyntheticKeyboard::waitForUserKeysUp(std::chrono::milliseconds timeout)
{
    // On Wayland no client sees the keyboard: where the desktop tells that a shortcut of the
    // app's is held (KDE's portal until its release, GNOME's press-only shortcut while its runs
    // repeat), no key of a route whose keys join the user's goes out until it is up, however
    // long that takes (a person holds the dictation key again through the whole of the next
    // dictation); the route then gives the hand time to come off.
    const bool held = d->route ? d->route->joinsUserKeys() && KeyInjectionRoute::shortcutKeysHeld() : d->userKeyDown();
    if (!held) {
        if (d->route)
            d->route->waitForModifiersReleased(std::min(timeout, std::chrono::milliseconds(1000)));
        return true;
    }
    // A key sent now would join the user's (the hotkey's Ctrl turns a letter into a shortcut).
    StdoutLog::line(QStringLiteral("TextInjection"), d->route ? QStringLiteral("A key is held down: Waiting for the desktop's shortcut keys to come up")
                                                              : QStringLiteral("A key is held down: the next key waits until it is up"));
    waitersForUserKeys.fetch_add(1);
    // A shortcut acting at its press (read the selection) may stay held a moment longer than the
    // copy key's wait, which reads the keyboard's state on X11.
    const bool up = d->route ? KeyInjectionRoute::waitWhileShortcutKeysHeld(std::max(timeout, shortcutHoldTimeout))
                                   && d->route->waitForModifiersReleased(std::min(timeout, std::chrono::milliseconds(1000)))
                             : d->userKeysUp(timeout);
    waitersForUserKeys.fetch_sub(1);
    StdoutLog::line(QStringLiteral("TextInjection"), up ? QStringLiteral("The keys held down are up; going on")
                                                        : QStringLiteral("A key was still held down at the deadline; no key sent"));
    return up;
}

int SyntheticKeyboard::codePointsSent() const { return d->codePointsSent; }

std::expected<SyntheticKeyboard::TypingReport, SyntheticKeyboard::Error>
SyntheticKeyboard::typeText(const QString& text, std::chrono::milliseconds settle, std::chrono::milliseconds keysUpTimeout)
{
    TypingReport report;
    d->codePointsSent = 0;
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.isEmpty())
        return report;
    if (d->route) {
        // A key the desktop would drop is never sent: the whole text is refused instead.
        if (!d->route->canType(text))
            return std::unexpected(Error::keyNotInKeymap);
        // A route whose keys join the user's sends each key only while no shortcut key of the
        // user's is down, as on X11: the dictation key pressed again while this text is typed
        // would make the rest shortcuts. (A virtual keyboard's modifiers are its own.)
        const bool joins = d->route->joinsUserKeys();
        const qsizetype step = joins ? 1 : codePoints.size();
        for (qsizetype i = 0; i < codePoints.size(); i += step) {
            if (joins && KeyInjectionRoute::shortcutKeysHeld() && !waitForUserKeysUp(keysUpTimeout))
                return std::unexpected(Error::keysHeld);
            const QString piece = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData() + i), step);
            const auto typed = d->route->typeText(piece, i + step >= codePoints.size() ? settle : std::chrono::milliseconds(0));
            if (!typed)
                return std::unexpected(fromRoute(typed.error()));
            report.keyEvents += *typed;
            d->codePointsSent += int(step);
        }
        report.batches = 1;
        return report;
    }
    if (d->spare.empty())
        return std::unexpected(Error::noSpareKeycodes);

    // Each batch is one mapping change, then a settle time so the focused app takes in the new
    // mapping before its keys go out and translates them before the next change: an X client
    // looks the keymap up when it handles the mapping notification, so a client running behind
    // would read earlier keys with a later mapping.
    const int unansweredBefore = d->unansweredPings;
    std::set<uint> distinct(codePoints.begin(), codePoints.end());
    const bool fitsAtOnce = distinct.size() <= d->spare.size();
    qsizetype index = 0;
    bool ok = true;
    while (index < codePoints.size() && ok) {
        // Batches take turns on the two halves of the spare keycodes, so an app still reading
        // the previous batch's keys finds their keycodes unchanged.
        // A text whose characters all fit takes every spare keycode in one batch.
        size_t begin = 0, end = d->spare.size();
        if (!fitsAtOnce && d->spare.size() > 1) {
            const size_t half = d->spare.size() / 2;
            begin = d->nextHalf == 1 ? half : 0;
            end = d->nextHalf == 1 ? d->spare.size() : half;
            d->nextHalf ^= 1;
        }
        // Give the next characters spare keycodes; a character seen earlier in the batch
        // reuses its keycode.
        std::map<KeySym, int> keycodeOf;
        std::map<int, KeySym> assignment;
        std::vector<int> sequence;
        size_t nextSpare = begin;
        while (index < codePoints.size()) {
            const KeySym sym = keysymForCodePoint(char32_t(codePoints[index]));
            // Return and Tab go on the keyboard's own keys: some apps (Chromium) tell what a
            // Return is from the keycode with a keymap of their own that can still be the one
            // before our last change, and would take a lent keycode's earlier character.
            if (const int own = d->ownKeycode(sym)) {
                sequence.push_back(own);
                ++index;
                continue;
            }
            auto found = keycodeOf.find(sym);
            if (found == keycodeOf.end()) {
                if (nextSpare == end)
                    break;
                const int kc = d->spare[nextSpare++];
                found = keycodeOf.emplace(sym, kc).first;
                assignment[kc] = sym;
            }
            sequence.push_back(found->second);
            ++index;
        }
        // The keys of the previous batch (or text) are read before their keycodes change.
        d->keysRead(std::chrono::milliseconds(keysReadTimeout));
        for (const auto& entry : assignment)
            d->lent.insert(entry.first);
        LentKeycodeLedger::write(d->lent); // before the change: a crash during it leaves them listed
        const auto runs = d->applyAssignments(assignment);
        d->touched.insert(d->touched.end(), runs.begin(), runs.end());
        ++report.batches;
        ok = d->sync();
        sleepFor(settle); // the apps take in the new mapping before the keys arrive
        bool held = false;
        for (int kc : sequence) {
            // Each key goes out only while none of the user's is down: a key pressed meanwhile
            // (the dictation key again, for the next dictation) would make it a shortcut.
            if (d->userKeyDown() && !waitForUserKeysUp(keysUpTimeout)) {
                held = true;
                break;
            }
            if (!d->tap(kc)) {
                ok = false;
                break;
            }
            ++report.keyEvents;
            ++d->codePointsSent;
        }
        if (held) {
            d->sync();
            d->typedInto = d->pingableFocus();
            return std::unexpected(Error::keysHeld);
        }
        ok = d->sync() && ok;
        d->typedInto = d->pingableFocus();
        // ...and read these keys before the next change; an app needs about a millisecond
        // for each key on top.
        sleepFor(settle + std::chrono::milliseconds(sequence.size()));
    }
    report.unansweredReadChecks = d->unansweredPings - unansweredBefore;
    if (!ok)
        return std::unexpected(Error::connectionFailed);
    return report;
}

bool SyntheticKeyboard::hasBorrowedKeycodes() const { return !d->route && !d->touched.empty(); }

bool SyntheticKeyboard::restoreMappingOnceRead(std::chrono::milliseconds timeout)
{
    if (!d->route && !d->keysRead(timeout))
        return false;
    restoreMapping();
    return true;
}

void SyntheticKeyboard::restoreMapping()
{
    // Put back what the spare keycodes held (nothing), one change per run.
    if (d->route)
        return;
    auto& touched = d->touched;
    if (touched.empty())
        return;
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    int covered = 0; // highest keycode already restored
    for (auto [first, count] : touched) {
        const int start = std::max(first, covered + 1);
        const int end = first + count;
        if (start < end)
            d->restoreRun(start, end - start);
        covered = std::max(covered, end - 1);
    }
    touched.clear();
    d->sync();
    d->lent.clear();
    LentKeycodeLedger::remove();
}

std::expected<void, SyntheticKeyboard::Error> SyntheticKeyboard::tapKey(unsigned long key, int count,
                                                                       const QList<unsigned long>& modifiers)
{
    if (count <= 0)
        return {};
    if (d->route) {
        const auto tapped = d->route->tapKey(key, count, modifiers);
        if (!tapped)
            return std::unexpected(fromRoute(tapped.error()));
        return {};
    }
    std::vector<int> modifierCodes;
    for (unsigned long m : modifiers) {
        const int kc = XKeysymToKeycode(d->display, m);
        if (kc == 0)
            return std::unexpected(Error::noKeycodeForKey);
        modifierCodes.push_back(kc);
    }
    int keycode = XKeysymToKeycode(d->display, key);
    std::vector<std::pair<int, int>> borrowed;
    if (keycode == 0) {
        // The layout lacks the key (a letter in a non-Latin layout): lend it a spare keycode.
        if (d->spare.empty())
            return std::unexpected(Error::noKeycodeForKey);
        keycode = d->spare.front();
        borrowed = d->applyAssignments({{keycode, KeySym(key)}});
        d->sync();
        QThread::msleep(30);
    }
    bool ok = true;
    for (int kc : modifierCodes)
        ok = fakeKey(d->display, unsigned(kc), True) != 0 && ok;
    for (int i = 0; i < count; ++i)
        ok = d->tap(keycode) && ok;
    for (auto it = modifierCodes.rbegin(); it != modifierCodes.rend(); ++it)
        ok = fakeKey(d->display, unsigned(*it), False) != 0 && ok;
    ok = d->sync() && ok;
    if (!borrowed.empty()) {
        QThread::msleep(30);
        for (auto [first, n] : borrowed)
            d->restoreRun(first, n);
        ok = d->sync() && ok;
    }
    if (!ok)
        return std::unexpected(Error::connectionFailed);
    return {};
}

std::expected<void, SyntheticKeyboard::Error> SyntheticKeyboard::pressCombination(const QList<unsigned long>& modifiers,
                                                                                 unsigned long key)
{
    return tapKey(key, 1, modifiers);
}
