#include "Platform/KeyInjectionRoute.h"

#include "Platform/AccessibilityKeyWatcher.h"
#include "Platform/DesktopSession.h"
#include "Platform/GlobalShortcutsPortal.h"
#include "Platform/KWinFakeInputKeyboard.h"
#include "Platform/RemoteDesktopKeyboard.h"
#include "Platform/StdoutLog.h"
#include "Platform/WaylandVirtualKeyboard.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>

#include <xkbcommon/xkbcommon.h>

std::expected<std::unique_ptr<KeyInjectionRoute>, KeyInjectionRoute::Error> KeyInjectionRoute::openForSession(const DesktopSession& session)
{
    switch (session.keyRoute()) {
    case DesktopSession::KeyRoute::virtualKeyboard: {
        auto opened = WaylandVirtualKeyboard::open();
        if (!opened)
            return std::unexpected(opened.error());
        return std::unique_ptr<KeyInjectionRoute>(std::move(*opened));
    }
    case DesktopSession::KeyRoute::fakeInput: {
        // KWin offers fake input only to programs whose desktop entry asks for it: the portal
        // stays the route of a program without one.
        auto opened = KWinFakeInputKeyboard::open();
        if (opened)
            return std::unique_ptr<KeyInjectionRoute>(std::move(*opened));
        if (opened.error() != Error::unavailable)
            return std::unexpected(opened.error());
        [[fallthrough]];
    }
    case DesktopSession::KeyRoute::remoteDesktopPortal: {
        // The portal's keys join the user's: where the app in front reports its keys to the
        // accessibility bus, the user's held modifiers are known at once.
        AccessibilityKeyWatcher::start();
        auto opened = RemoteDesktopKeyboard::open();
        if (!opened)
            return std::unexpected(opened.error());
        return std::unique_ptr<KeyInjectionRoute>(std::move(*opened));
    }
    case DesktopSession::KeyRoute::xtest:
    case DesktopSession::KeyRoute::none: break;
    }
    return std::unexpected(Error::unavailable);
}

bool KeyInjectionRoute::canTypeInSession(const DesktopSession& session, const QString& text)
{
    const DesktopSession::KeyRoute route = session.keyRoute();
    if (route == DesktopSession::KeyRoute::none)
        return false;
    if (route == DesktopSession::KeyRoute::xtest)
        return true;
    if (route == DesktopSession::KeyRoute::fakeInput)
        return KWinFakeInputKeyboard::layoutCanType(text);
    static const QSet<unsigned long> keymap = RemoteDesktopKeyboard::activeKeymapKeysyms();
    for (char32_t cp : text.toUcs4()) {
        if (cp == U'\n' || cp == U'\r' || cp == U'\t')
            continue;
        const unsigned long sym = xkb_utf32_to_keysym(cp);
        if (sym == 0 || (route == DesktopSession::KeyRoute::remoteDesktopPortal && !keymap.contains(sym)))
            return false;
    }
    return true;
}

namespace {
/// When the last press-only shortcut's command ran (steady clock, milliseconds; 0: never).
std::atomic<qint64> lastPressOnlyRunMs{0};
/// How far apart the last two runs came, when they came as one held key's repeats (0: not).
std::atomic<qint64> lastPressOnlyGapMs{0};
/// The longest silence still taken for a held key however slowly its runs come.
constexpr qint64 longestHeldGapMs = 3000;
qint64 steadyMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}

void KeyInjectionRoute::notePressOnlyShortcutRun()
{
    const qint64 now = steadyMs();
    const qint64 last = lastPressOnlyRunMs.exchange(now);
    // On a loaded machine each run of the command reaches the app later and less evenly: the
    // pace the runs come at says how long a silence still means the key is down.
    lastPressOnlyGapMs.store(last > 0 && now - last < longestHeldGapMs ? now - last : 0);
}

bool KeyInjectionRoute::shortcutKeysHeld()
{
    if (GlobalShortcutsPortal::anyHeld() || AccessibilityKeyWatcher::shortcutModifierHeld())
        return true;
    const qint64 last = lastPressOnlyRunMs.load();
    const qint64 window = std::clamp(3 * lastPressOnlyGapMs.load(), qint64(pressOnlyRepeatWindow.count()), longestHeldGapMs);
    return last > 0 && steadyMs() - last < window;
}

bool KeyInjectionRoute::waitWhileShortcutKeysHeld(std::chrono::milliseconds timeout)
{
    QElapsedTimer waited;
    waited.start();
    while (shortcutKeysHeld()) {
        if (waited.elapsed() >= timeout.count())
            return false;
        QThread::msleep(5);
    }
    return true;
}

bool KeyInjectionRoute::waitForShortcutKeysUp(std::chrono::milliseconds timeout, const QString& logTag)
{
    const auto reportedHeld = [] { return GlobalShortcutsPortal::anyHeld() || AccessibilityKeyWatcher::shortcutModifierHeld(); };
    if (reportedHeld()) {
        StdoutLog::line(logTag, QStringLiteral("Waiting for the desktop's shortcut keys to come up"));
        QElapsedTimer waited;
        waited.start();
        while (reportedHeld() && waited.elapsed() < 5000)
            QThread::msleep(5);
    }
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(timeout.count(), 250)));
    return true;
}
