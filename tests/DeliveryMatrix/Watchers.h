#pragma once
// What the delivery matrix watches while a dictation runs, each on a thread of its own so that
// nothing the test does (waiting, pumping its own event loop) hides a fault:
// - FocusWatch: the X input focus never leaves the target's window, not even for a moment (the
//   focus window is polled and the target's top-level reports every focus-out);
// - MainThreadWatch: the app's main thread answers a D-Bus method within 200 ms of what the bus
//   itself took (StopMeetingRecording is answered on the main thread; a Peer ping is answered
//   by the app's D-Bus thread and would hide a stuck main thread).

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "Heartbeat.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

/// Watches the X input focus on a connection of its own.
class FocusWatch {
public:
    /// `targetPid`: the process whose window must keep the focus; `display`: the X display
    /// watched, when not the session's.
    explicit FocusWatch(qint64 targetPid, QByteArray display = {}) : m_pid(targetPid), m_display(std::move(display))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~FocusWatch() { stop(); }
    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    /// Every moment the focus was elsewhere ("window 0x..., pid N"), or empty.
    QStringList losses() const
    {
        std::lock_guard lock(m_mutex);
        return m_losses;
    }

private:
    qint64 pidOf(Display* d, Window w)
    {
        // An atom is the server's: each watch asks its own.
        if (!m_pidAtom)
            m_pidAtom = XInternAtom(d, "_NET_WM_PID", False);
        const Atom pidAtom = m_pidAtom;
        while (w && w != DefaultRootWindow(d)) {
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success && data) {
                const qint64 pid = n ? qint64(*reinterpret_cast<unsigned long*>(data)) : 0;
                XFree(data);
                if (pid)
                    return pid;
            }
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(d, w, &root, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            w = parent;
        }
        return 0;
    }
    Window topLevelOf(Display* d, Window w)
    {
        while (w && w != DefaultRootWindow(d)) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(d, w, &root, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (parent == root)
                return w;
            w = parent;
        }
        return 0;
    }
    void note(const QString& what)
    {
        std::lock_guard lock(m_mutex);
        if (m_losses.size() < 20 && (m_losses.isEmpty() || m_losses.back() != what))
            m_losses << what;
    }
    void run()
    {
        Display* d = XOpenDisplay(m_display.isEmpty() ? nullptr : m_display.constData());
        if (!d) {
            note(QStringLiteral("no X display"));
            return;
        }
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // A server that goes away (the session ended under a run past its time) ends the watch,
        // not the process: Xlib's own answer is exit() on this thread, whose static destructors
        // then ran under the main thread still at work (it crashed in a Qt global, a socket's
        // proxy lock). Xlib leaves the dead connection's calls without answer from then on.
        XSetIOErrorHandler([](Display*) { return 0; });
        XSetIOErrorExitHandler(d, [](Display*, void* watch) { static_cast<FocusWatch*>(watch)->m_serverGone = true; }, this);
        Window watched = 0;
        while (!m_stopping && !m_serverGone) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            if (focus == None || focus == PointerRoot) {
                note(QStringLiteral("the focus went to no window"));
            } else {
                const qint64 pid = pidOf(d, focus);
                if (pid != m_pid)
                    note(QStringLiteral("the focus went to window 0x%1 of pid %2").arg(focus, 0, 16).arg(pid));
                else if (!watched && (watched = topLevelOf(d, focus)))
                    XSelectInput(d, watched, FocusChangeMask);
            }
            while (XPending(d)) {
                XEvent event;
                XNextEvent(d, &event);
                // Focus moving inside the window, or a key grab (our hotkeys), is no loss.
                if (event.type == FocusOut && event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyInferior
                    && event.xfocus.detail != NotifyPointer) {
                    Window now = 0;
                    XGetInputFocus(d, &now, &revert);
                    if (pidOf(d, now) != m_pid)
                        note(QStringLiteral("the target's window reported losing the focus to 0x%1").arg(now, 0, 16));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (m_serverGone)
            note(QStringLiteral("the X server went away"));
        XCloseDisplay(d);
    }

    qint64 m_pid;
    QByteArray m_display;
    Atom m_pidAtom = 0; ///< the watch thread's
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_serverGone{false};
    mutable std::mutex m_mutex;
    QStringList m_losses;
    std::thread m_thread;
};

/// Asks the app's main thread to answer every 50 ms on a bus connection of its own. Each time a
/// Peer ping (answered by the app's D-Bus thread) goes out together with the main-thread call,
/// so that both meet the same load on the machine: what the main call took beyond the ping is
/// what the main thread itself added.
///
/// Given the app's process, the time the main thread spent ready but waiting for a core (the
/// kernel's count, /proc/PID/task/PID/schedstat) is the scheduler's, not the app's: it is taken
/// out of what the main thread added, both for its slowest answer and for the judgement that it
/// stopped answering. On a machine where every core is busy, a ready main thread waited for a
/// core up to 1.5 s at a time; judged by the clock alone it was taken for a hung one, and the
/// row stopped watching the dictation it was delivering. Time it spends on a core, or asleep (a
/// round trip to another process, a wait on one of its own threads), still counts in full.
///
/// The watch also says what the main thread did during its slowest answer, and, while an answer
/// is past the limit, looks at it every 100 ms (from /proc, without stopping it): a main thread
/// that runs or waits for a core is busy or starved, one asleep in a futex waits on another
/// thread, one asleep in poll on its event loop or a round trip.
class MainThreadWatch {
public:
    /// The goal: the main thread adds at most 200 ms to an answer all through a row, printed for
    /// each row. A row fails at a second (an accessibility or X call waited for on the main
    /// thread, a fixed sleep there), and the main thread is taken to have stopped answering once
    /// it has added two seconds to one answer.
    static constexpr qint64 goalMs = 200;
    static constexpr qint64 limitMs = 1000;
    static constexpr qint64 stuckMs = 2000;
    explicit MainThreadWatch(qint64 appPid = 0)
        : m_pid(appPid)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~MainThreadWatch() { stop(); }
    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    /// What the main thread added to its slowest answer (beyond the bus's own time and its waits
    /// for a core), in milliseconds.
    qint64 slowestMs() const { return m_slowest.load(); }
    /// The main thread added two seconds to an answer without giving it: it is stuck (checked
    /// while waiting, so a hang fails the row at once instead of at the row's time limit).
    bool stuck() const { return m_stuck.load(); }
    /// What the main thread did during the slowest answer (its time on a core, its time waiting
    /// for one); empty without the app's process. Read once the watch has stopped.
    QString slowestDetail() const { return m_slowestDetail; }
    /// What the main thread was seen doing while an answer was past the limit ("3 times
    /// running or waiting for a core, 9 times asleep in futex_wait_queue (syscall 202)"); empty
    /// if none was. Read once the watch has stopped.
    QString statesPastLimit() const
    {
        QStringList parts;
        for (const auto& [state, count] : m_states)
            parts << QStringLiteral("%1 times %2").arg(count).arg(state);
        return parts.join(QStringLiteral(", "));
    }

private:
    using SchedStat = TestSupport::ThreadTimes;
    std::optional<SchedStat> schedStat() const { return m_pid > 0 ? TestSupport::threadTimes(m_pid) : std::nullopt; }

    /// The main thread's state letter (R: running or ready for a core; S, D: asleep), 0 if
    /// unreadable.
    char stateLetter() const
    {
        QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(m_pid));
        if (m_pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
    }

    /// The main thread's state now: running (or waiting for a core), or where it sleeps.
    QString stateNow() const
    {
        const QString task = QStringLiteral("/proc/%1/task/%1/").arg(m_pid);
        const char state = stateLetter();
        if (!state)
            return {};
        if (state == 'R')
            return QStringLiteral("running or waiting for a core");
        QFile wchan(task + QStringLiteral("wchan"));
        QFile syscall(task + QStringLiteral("syscall"));
        const QString where = wchan.open(QIODevice::ReadOnly) ? QString::fromLatin1(wchan.readAll()).trimmed() : QString();
        const QString call = syscall.open(QIODevice::ReadOnly) ? QString::fromLatin1(syscall.readAll()).section(QLatin1Char(' '), 0, 0).trimmed() : QString();
        return QStringLiteral("asleep (%1) in %2 (syscall %3)").arg(QLatin1Char(state)).arg(where.isEmpty() ? QStringLiteral("?") : where, call);
    }

    /// The main thread's wait for a core since `before`, in milliseconds (0 without the counts).
    qint64 waitedForCoreMs(const std::optional<SchedStat>& before, const std::optional<SchedStat>& now) const
    {
        return before && now ? std::max<qint64>(0, (now->waitedNs - before->waitedNs) / 1000000) : 0;
    }

    void run()
    {
        const QString name = QStringLiteral("delivery-matrix-watch-%1").arg(quintptr(this));
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            QEventLoop loop;
            while (!m_stopping && !m_stuck) {
                QElapsedTimer timer;
                timer.start();
                qint64 pingMs = -1, mainMs = -1;
                const std::optional<SchedStat> before = schedStat();
                std::optional<SchedStat> after;
                QDBusPendingCallWatcher ping(bus.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("com.halcyra.app"), QStringLiteral("/"),
                                                                                          QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
                                                           5000));
                // The bus's own timeout is far off: whether the main thread stopped answering is
                // judged below, from what it added.
                QDBusPendingCallWatcher main(bus.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("com.halcyra.app"), QStringLiteral("/com/halcyra/app"),
                                                                                          QStringLiteral("com.halcyra.app"), QStringLiteral("StopMeetingRecording")),
                                                           60000));
                auto both = [&] {
                    if (pingMs >= 0 && mainMs >= 0)
                        loop.quit();
                };
                QObject::connect(&ping, &QDBusPendingCallWatcher::finished, [&] { pingMs = timer.elapsed(); both(); });
                QObject::connect(&main, &QDBusPendingCallWatcher::finished, [&] {
                    mainMs = timer.elapsed();
                    after = schedStat();
                    both();
                });
                // While the ping has come back and the main call has not: what the main thread
                // has added so far. Past the limit, what it does is what a failure needs to say;
                // past two seconds it has stopped answering. The kernel adds a wait for a core to
                // its count only once the thread gets one, so a wait still going on is taken from
                // what is seen every 100 ms: ready to run, and no further on a core than before.
                QTimer overdue;
                std::optional<SchedStat> lastTick = before;
                QElapsedTimer sinceTick;
                sinceTick.start();
                qint64 seenReadyMs = 0;
                QObject::connect(&overdue, &QTimer::timeout, [&] {
                    if (m_stopping) {
                        loop.quit(); // an answer still awaited is of no row now
                        return;
                    }
                    const std::optional<SchedStat> now = schedStat();
                    if (now && lastTick && now->ranNs == lastTick->ranNs && stateLetter() == 'R')
                        seenReadyMs += sinceTick.elapsed();
                    lastTick = now;
                    sinceTick.restart();
                    if (pingMs < 0 || mainMs >= 0)
                        return;
                    const qint64 added = timer.elapsed() - pingMs - std::max(waitedForCoreMs(before, now), seenReadyMs);
                    if (added > stuckMs) {
                        m_stuck = true;
                        loop.quit();
                    } else if (m_pid > 0 && added > limitMs) {
                        if (const QString state = stateNow(); !state.isEmpty())
                            ++m_states[state];
                    }
                });
                overdue.start(100);
                loop.exec();
                overdue.stop();
                if (m_stuck || (main.isError() && main.error().type() == QDBusError::NoReply)) {
                    m_stuck = true;
                    break;
                }
                if (pingMs < 0 || mainMs < 0)
                    break; // stopped while waiting
                const qint64 waited = waitedForCoreMs(before, after);
                const qint64 added = mainMs - pingMs - waited;
                if (!ping.isError() && added > m_slowest.load()) {
                    m_slowest = added;
                    if (before && after)
                        m_slowestDetail = QStringLiteral("in its %1 ms answer (the bus's own ping %2 ms) it ran %3 ms and waited %4 ms for a core; "
                                                         "the rest it slept or the call was on the bus")
                                              .arg(mainMs).arg(pingMs).arg((after->ranNs - before->ranNs) / 1000000).arg(waited);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        QDBusConnection::disconnectFromBus(name);
    }

    const qint64 m_pid;
    QString m_slowestDetail;
    std::map<QString, int> m_states;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_stuck{false};
    std::atomic<qint64> m_slowest{0};
    std::thread m_thread;
};
