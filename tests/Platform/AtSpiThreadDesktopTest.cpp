// libatspi against real apps on the test desktop, through the accessibility thread: several
// threads reading at once while the main thread runs its event loop, an app that does not
// answer, a GTK 3 app with a bus connection of its own (none of libatspi's connections is ever
// dispatched on the main thread), and no accessibility bus at all (nothing ends the process).

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "AnotherAppProcess.h"
#include "DesktopApps.h"
#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiBusReader.h"
#include "Platform/AtSpiEventWatcher.h"
#include "Platform/AtSpiThread.h"
#include "Platform/X11FrontApp.h"
#include "TestSupport.h"

#undef signals
#include <atspi/atspi.h>
#define signals Q_SIGNALS

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {
/// Runs `work` on a thread of its own while this (the main) thread runs its event loop, as the
/// app's main thread does while a worker reads.
template <typename F>
auto onWorker(F work) -> decltype(work())
{
    std::optional<decltype(work())> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = work();
        done = true;
    });
    TestSupport::waitFor([&] { return done.load(); }, 180s);
    worker.join();
    return *result;
}

/// The text of the process's focused field, read on the accessibility thread.
std::optional<QString> focusedText(qint64 pid, std::chrono::milliseconds deadline)
{
    const auto answer = AtSpiThread::call<std::optional<QString>>([pid] {
        const auto state = AtSpiAccess::focusedElementForPid(pid).textState();
        return state ? std::optional<QString>(state->text) : std::nullopt;
    }, QDeadlineTimer(deadline), "test");
    return answer ? *answer : std::nullopt;
}

/// Brings the editor to the front until its text view answers.
bool waitUntilReadable(const MousepadProcess& editor)
{
    return TestSupport::waitFor([&] {
        if (!(X11FrontApp::frontmost() && X11FrontApp::frontmost()->pid == editor.pid()))
            X11FrontApp::activate(editor.pid());
        return onWorker([&] { return focusedText(editor.pid(), 5s); }).has_value();
    }, 60s);
}

void typeKeys(Display* display, const std::vector<KeySym>& keys)
{
    for (KeySym k : keys) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, k), True, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, k), False, CurrentTime);
    }
    XFlush(display);
}

void chord(Display* display, KeySym modifier, KeySym key)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
    typeKeys(display, {key});
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), False, CurrentTime);
    XFlush(display);
}

class AtSpiThreadDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        app.command(QStringLiteral("focus line"));
        app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(text));
        ASSERT_TRUE(TestSupport::waitFor([&] { return onWorker([&] { return focusedText(app.pid(), 5s); }) == text; }, 30s))
            << "the helper's field cannot be read";
    }
    const QString text = QStringLiteral("Read by several threads 👋");
    AnotherAppProcess app;
};
}

// Four threads read a GTK 3 editor's text over and over, each read both as one job and as
// separate element reads sent over one by one, while the editor is typed into (it announces each
// change) and the main thread dispatches its event loop.
TEST_F(AtSpiThreadDesktop, SeveralThreadsReadAnEditorWhileItIsTypedInto)
{
    MousepadProcess editor;
    ASSERT_TRUE(editor.start()) << "mousepad is installed by scripts/setup";
    ASSERT_TRUE(waitUntilReadable(editor)) << "the editor's text view cannot be read";
    const qint64 pid = editor.pid();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto close = qScopeGuard([&] { XCloseDisplay(display); });
    typeKeys(display, {XK_h, XK_i, XK_space});
    ASSERT_TRUE(TestSupport::waitFor([&] { return onWorker([&] { return focusedText(pid, 5s); }) == QStringLiteral("hi "); }, 20s));
    struct Counts {
        std::atomic<int> read{0}, failed{0}, finished{0};
    };
    auto counts = std::make_shared<Counts>();
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([counts, pid] {
            for (int i = 0; i < 15; ++i) {
                const auto job = focusedText(pid, 20s);
                const auto separate = AtSpiAccess::focusedElementForPid(pid).text();
                (job && separate && job->startsWith(QStringLiteral("hi")) ? counts->read : counts->failed)++;
            }
            ++counts->finished;
        });
    for (int i = 0; i < 20 && counts->finished < 4; ++i) {
        typeKeys(display, {XK_h, XK_i, XK_space});
        TestSupport::pump(50ms);
    }
    const bool finished = TestSupport::waitFor([&] { return counts->finished == 4; }, 120s);
    for (auto& r : readers)
        finished ? r.join() : r.detach();
    ASSERT_TRUE(finished) << "the readers did not finish (" << counts->read << " reads)";
    EXPECT_EQ(counts->failed.load(), 0);
    EXPECT_EQ(counts->read.load(), 4 * 15);
}

// An app that does not answer (stopped) costs its caller no more than the caller's deadline and
// holds the thread no longer than one call's timeout, also in the app's first seconds on the bus:
// the next caller, reading another app, gets its answer.
TEST_F(AtSpiThreadDesktop, AnAppThatDoesNotAnswerHoldsOnlyItsOwnCaller)
{
    AnotherAppProcess stopped;
    ASSERT_TRUE(stopped.start()) << stopped.error().toStdString();
    // The first helper gets the focus back (its field reports itself focused only then).
    ASSERT_TRUE(TestSupport::waitFor([&] {
        if (X11FrontApp::inputFocusPid() != app.pid())
            X11FrontApp::activate(app.pid());
        return X11FrontApp::inputFocusPid() == app.pid() && onWorker([&] { return focusedText(app.pid(), 5s); }) == text;
    }, 30s));
    TestSupport::StoppedProcess stop(stopped.pid());
    ASSERT_TRUE(stop.sent()) << "the helper had gone";
    ASSERT_TRUE(stop.waitUntilStopped()) << "the helper did not stop";

    const auto [late, lateMs, next, totalMs] = onWorker([&] {
        QElapsedTimer timer;
        timer.start();
        const auto late = focusedText(stopped.pid(), 300ms);
        const qint64 lateMs = timer.elapsed();
        const auto next = focusedText(app.pid(), 5s);
        return std::tuple(late, lateMs, next, timer.elapsed());
    });
    // Stopped all the while: a helper continued meanwhile could have answered.
    ASSERT_TRUE(stop.isStopped()) << "the helper was continued during the test";
    EXPECT_EQ(late, std::nullopt);
    EXPECT_LT(lateMs, 1500) << "the caller waited past its deadline";
    EXPECT_EQ(next, text) << "the thread did not serve the next caller (" << totalMs << " ms)";
}

// Chromium started as from the menu (without --force-renderer-accessibility) shows only its
// application and its windows on the bus, their children null, until a client asks it for its
// tree: once its application is found, its page's focused field reads as any other.
TEST_F(AtSpiThreadDesktop, ChromiumStartedFromTheMenuShowsItsFocusedFieldOnceFound)
{
    QTemporaryDir folder;
    QFile page(folder.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!doctype html><textarea id=t>typed here</textarea><script>t.focus(); t.setSelectionRange(10, 10);</script>");
    page.close();
    ChromiumProcess browser;
    if (!browser.start(QUrl::fromLocalFile(page.fileName()).toString()))
        GTEST_SKIP() << "chromium is not installed (scripts/packages/delivery.txt)";
    const qint64 pid = browser.pid();
    ASSERT_TRUE(TestSupport::waitFor([&] { return onWorker([&] { return !AtSpiAccess::applicationForPid(pid).isNull(); }); }, 120s))
        << "Chromium did not come on the accessibility bus";
    std::optional<QString> read;
    EXPECT_TRUE(TestSupport::waitFor([&] {
        if (X11FrontApp::inputFocusPid() != pid)
            X11FrontApp::activate(pid);
        return (read = onWorker([&] { return focusedText(pid, 5s); })) == QStringLiteral("typed here");
    }, 30s)) << "the page's focused field read as " << read.value_or(QStringLiteral("<nothing>")).toStdString();
}

// The slot in which libatspi's copy of dbus-gmain keeps each connection's set-up, whose first
// field is the main context the connection is dispatched on.
extern "C" dbus_int32_t _dbus_gmain_connection_slot;

namespace {
/// The main context libatspi dispatches the connection on.
void* dispatchContextOf(DBusConnection* connection)
{
    auto* setup = static_cast<GMainContext**>(dbus_connection_get_data(connection, _dbus_gmain_connection_slot));
    return setup ? *setup : nullptr;
}

/// The threads that dispatched the messages of the connections the probe watches.
struct DispatchProbe {
    std::mutex lock;
    std::set<std::thread::id> threads;
    int messages = 0;
    static DBusHandlerResult seen(DBusConnection*, DBusMessage*, void* data)
    {
        auto* probe = static_cast<DispatchProbe*>(data);
        std::lock_guard guard(probe->lock);
        probe->threads.insert(std::this_thread::get_id());
        ++probe->messages;
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
};
}

// A GTK 3 editor answers libatspi with a bus address of its own, and libatspi connects to it
// directly, asking for the default main context (the one the main thread's event loop runs).
// Each of libatspi's connections is dispatched on the accessibility thread only, while the
// editor sends events as it is typed into and the main thread runs its loop.
TEST_F(AtSpiThreadDesktop, LibatspisConnectionsAreDispatchedOnTheAccessibilityThreadOnly)
{
    const int redirectedBefore = AtSpiThread::redirectedConnections();
    MousepadProcess editor;
    ASSERT_TRUE(editor.start()) << "mousepad is installed by scripts/setup";
    const qint64 pid = editor.pid();

    // Its text view is found, and libatspi has moved to the editor's own connection.
    DBusConnection* direct = nullptr;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        if (!(X11FrontApp::frontmost() && X11FrontApp::frontmost()->pid == pid))
            X11FrontApp::activate(pid);
        direct = onWorker([&] {
            return AtSpiThread::call<DBusConnection*>([pid]() -> DBusConnection* {
                const AtSpiElement field = AtSpiAccess::focusedElementForPid(pid);
                const auto* object = reinterpret_cast<const AtspiObject*>(field.raw());
                if (!field.hasText() || !object->app || object->app->bus == atspi_get_a11y_bus())
                    return nullptr;
                return object->app->bus;
            }, QDeadlineTimer(5s), "test").value_or(nullptr);
        });
        return direct != nullptr;
    }, 60s)) << "the editor's text view was not reached over a connection of its own";
    EXPECT_GT(AtSpiThread::redirectedConnections(), redirectedBefore);
    const auto [busContext, directContext] = onWorker([&] {
        return AtSpiThread::call<std::pair<void*, void*>>([&] {
            return std::pair(dispatchContextOf(atspi_get_a11y_bus()), dispatchContextOf(direct));
        }, QDeadlineTimer(30s), "test").value_or(std::pair<void*, void*>());
    });
    EXPECT_EQ(busContext, AtSpiThread::mainContext()) << "the accessibility bus is dispatched on another main context";
    EXPECT_EQ(directContext, AtSpiThread::mainContext()) << "the editor's connection is dispatched on another main context";
    EXPECT_NE(directContext, static_cast<void*>(g_main_context_default()));

    DispatchProbe probe;
    onWorker([&] {
        return AtSpiThread::call<bool>([&] {
            dbus_connection_add_filter(atspi_get_a11y_bus(), &DispatchProbe::seen, &probe, nullptr);
            dbus_connection_add_filter(direct, &DispatchProbe::seen, &probe, nullptr);
            return true;
        }, QDeadlineTimer(5s), "test");
    });
    const auto unprobe = qScopeGuard([&] {
        onWorker([&] {
            return AtSpiThread::call<bool>([&] {
                dbus_connection_remove_filter(atspi_get_a11y_bus(), &DispatchProbe::seen, &probe);
                dbus_connection_remove_filter(direct, &DispatchProbe::seen, &probe);
                return true;
            }, QDeadlineTimer(30s), "test");
        });
    });
    const std::optional<std::thread::id> accessibility = onWorker([] {
        return AtSpiThread::call<std::thread::id>([] { return std::this_thread::get_id(); }, QDeadlineTimer(30s), "test");
    });
    ASSERT_TRUE(accessibility.has_value());

    // Someone listens to the editor's focus events (as autocomplete's watcher does), so the
    // editor announces each focus move on the bus; libatspi's connections receive them too.
    AtSpiEventWatcher watcher;
    std::atomic<int> focusEvents{0};
    watcher.handler = [&](AtSpiEventWatcher::Event event, const QString&) {
        if (event == AtSpiEventWatcher::Event::focusGained)
            ++focusEvents;
    };
    ASSERT_TRUE(watcher.watch(pid));
    const auto messages = [&] {
        std::lock_guard guard(probe.lock);
        return probe.messages;
    };

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Typing, moving the focus to the search bar and back, and reading back meanwhile.
    for (int round = 0; round < 5; ++round) {
        typeKeys(display, {XK_h, XK_e, XK_l, XK_l, XK_o, XK_space});
        TestSupport::waitFor([&] {
            const auto now = onWorker([&] { return focusedText(pid, 5s); });
            return now && now->count(QStringLiteral("hello ")) == round + 1;
        }, 20s);
        const int before = focusEvents;
        chord(display, XK_Control_L, XK_f);
        TestSupport::waitFor([&] { return focusEvents > before; }, 10s);
        typeKeys(display, {XK_Escape});
        TestSupport::waitFor([&] { return focusEvents > before + 1 && onWorker([&] { return focusedText(pid, 5s); }).has_value(); }, 10s);
    }
    TestSupport::waitFor([&] { return messages() > 0; }, 10s);
    XCloseDisplay(display);
    watcher.stop();
    const auto typed = onWorker([&] { return focusedText(pid, 5s); });
    EXPECT_EQ(typed, QStringLiteral("hello hello hello hello hello "));
    EXPECT_GT(focusEvents.load(), 0) << "the editor announced no focus move";

    std::lock_guard guard(probe.lock);
    EXPECT_GT(probe.messages, 0) << "no message came in while the editor was typed into";
    ASSERT_FALSE(probe.threads.empty());
    EXPECT_EQ(probe.threads, std::set<std::thread::id>{*accessibility}) << "a libatspi connection was dispatched on another thread";
}

namespace {
/// The accessibility registry's account of the focus watcher's events: how many listeners it
/// says were registered (it tells every app on the desktop of each, and Qt apps ask it then, on
/// their main thread, which events are listened to), and how many it lists now.
class RegistryListeners : public QObject {
    Q_OBJECT
public:
    RegistryListeners()
    {
        const QString registry = QStringLiteral("org.a11y.atspi.Registry");
        const QString path = QStringLiteral("/org/a11y/atspi/registry");
        m_bus.connect(registry, path, registry, QStringLiteral("EventListenerRegistered"), this, SLOT(registered(QDBusMessage)));
    }
    int registrations = 0;
    /// The watcher's events the registry lists now (none when it does not answer).
    std::optional<int> listed()
    {
        const QString registry = QStringLiteral("org.a11y.atspi.Registry");
        const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(registry, QStringLiteral("/org/a11y/atspi/registry"), registry,
                                                                             QStringLiteral("GetRegisteredEvents")), QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        int count = 0;
        const QDBusArgument listeners = reply.arguments().first().value<QDBusArgument>();
        listeners.beginArray();
        while (!listeners.atEnd()) {
            QString name, event;
            listeners.beginStructure();
            listeners >> name >> event;
            listeners.endStructure();
            count += isWatched(event);
        }
        listeners.endArray();
        return count;
    }

private slots:
    void registered(const QDBusMessage& message) { registrations += isWatched(eventOf(message)); }

private:
    static QString eventOf(const QDBusMessage& message)
    {
        return message.arguments().size() > 1 ? message.arguments().at(1).toString() : QString();
    }
    /// One of the watcher's events, as registered ("object:text-caret-moved") or as the
    /// registry lists it ("Object:TextCaretMoved:").
    static bool isWatched(const QString& event)
    {
        QString plain;
        for (const QChar c : event)
            if (c.isLetter())
                plain += c.toLower();
        for (const char* watched : {"objectstatechangedfocused", "windowactivate", "objecttextcaretmoved", "objecttextchanged"})
            if (plain.startsWith(QLatin1String(watched)))
                return true;
        return false;
    }
    QDBusConnection m_bus = AtSpiBusReader::bus();
};
}

// Autocomplete stops watching and watches again at every switch of app. The watcher registers
// its listeners once and keeps them over each stop and the next watch (a new connection for each
// app made the registry tell every app of four new listeners, and the main thread of each Qt app
// on the desktop, this one's too, waited on the registry for each), and drops them when released.
TEST_F(AtSpiThreadDesktop, TheFocusWatcherRegistersItsListenersOnceOverSwitchesOfApp)
{
    RegistryListeners registry;
    ASSERT_TRUE(registry.listed().has_value()) << "the accessibility registry does not answer";
    // (A watcher of an earlier test may still be leaving.)
    ASSERT_TRUE(TestSupport::waitFor([&] { return registry.listed() == 0; }, 30s)) << "another client listens to the watcher's events";
    const int registeredBefore = registry.registrations;
    AtSpiEventWatcher watcher;
    const qint64 apps[] = {app.pid(), QCoreApplication::applicationPid()};
    for (int round = 0; round < 3; ++round) {
        for (const qint64 pid : apps) {
            ASSERT_TRUE(watcher.watch(pid));
            EXPECT_TRUE(TestSupport::waitFor([&] { return registry.listed() == 4; }, 30s))
                << "round " << round << ": the registry lists " << registry.listed().value_or(-1) << " of the watcher's listeners";
            watcher.stop();
        }
    }
    EXPECT_TRUE(watcher.isRunning()) << "the stopped watcher let its connection go at once";
    watcher.release();
    EXPECT_FALSE(watcher.isRunning());
    // The registry tells of a listener before it answers a later call: once it lists none, the
    // signals of every registration are in.
    ASSERT_TRUE(TestSupport::waitFor([&] { return registry.listed() == 0; }, 30s)) << "the released watcher's listeners stayed";
    QCoreApplication::processEvents();
    EXPECT_EQ(registry.registrations - registeredBefore, 4);
}

namespace {
/// How many threads of this process have that name.
int threadsNamed(const QByteArray& name)
{
    int count = 0;
    for (const QFileInfo& task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}
}

// Apps go on sending the events the focus watcher listens to while it lets its connection go (an
// app that quits sends a last few). Each signal that reaches a listener holds the connection
// until it is handed over: one that came just as the last hold went brought the dropped
// connection back, and the bus's thread deleted it twice. Watchers come and go here while a peer
// floods the bus with those events; every one ends, and the process goes on.
TEST_F(AtSpiThreadDesktop, AWatcherLetGoWhileEventsPourInEndsCleanly)
{
    RegistryListeners registry;
    ASSERT_TRUE(registry.listed().has_value()) << "the accessibility registry does not answer";
    ASSERT_TRUE(TestSupport::waitFor([&] { return registry.listed() == 0; }, 30s)) << "another client listens to the watcher's events";
    std::atomic<bool> flooding{true};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        const AtSpiBusReader::ThreadConnection connection(1000);
        QDBusConnection bus = AtSpiBusReader::bus();
        // Not a focus gain: the watcher reads no further.
        QDBusMessage event = QDBusMessage::createSignal(QStringLiteral("/org/a11y/atspi/accessible/1"), QStringLiteral("org.a11y.atspi.Event.Object"),
                                                        QStringLiteral("StateChanged"));
        event << QStringLiteral("showing") << 1 << 0 << QVariant::fromValue(QDBusVariant(0)) << QVariantMap();
        while (flooding) {
            for (int i = 0; i < 50; ++i)
                bus.send(event);
            sent += 50;
            std::this_thread::sleep_for(1ms);
        }
    });
    const auto stopFlood = qScopeGuard([&] {
        flooding = false;
        flood.join();
    });
    // The fault showed in about one round of three hundred.
    constexpr int rounds = 400;
    for (int round = 0; round < rounds; ++round) {
        auto watcher = std::make_unique<AtSpiEventWatcher>();
        ASSERT_TRUE(watcher->watch(app.pid()));
        // Listening: the events reach its listeners from here on.
        ASSERT_TRUE(TestSupport::waitFor([&] { return registry.listed() == 4; }, 30s)) << "round " << round;
        const int before = sent;
        ASSERT_TRUE(TestSupport::waitFor([&] { return sent > before + 200; }, 30s));
        watcher.reset();
        ASSERT_TRUE(TestSupport::waitFor([&] { return registry.listed() == 0; }, 30s)) << "round " << round << ": the listeners stayed";
    }
    // Every watcher's thread ends (each lets its connection go last).
    EXPECT_TRUE(TestSupport::waitFor([] { return threadsNamed("AtSpiEvents") == 0; }, 30s)) << threadsNamed("AtSpiEvents") << " threads left";
}

// With an accessibility bus address that leads nowhere (its own ctest entry sets it), asking
// again and again never ends the process: libatspi is never initialised against a missing bus.
TEST(AtSpiWithoutBus, ReadsAnswerNothingAndTheProcessGoesOn)
{
    if (qEnvironmentVariable("AT_SPI_BUS_ADDRESS") != QLatin1String("unix:path=/nonexistent/quorvel-no-a11y-bus"))
        GTEST_SKIP() << "runs in the PlatformAtSpiWithoutBus ctest entry";
    for (int i = 0; i < 3; ++i) {
        const auto answer = onWorker([] {
            return AtSpiThread::call<bool>([] {
                // Each read asks for libatspi first; then whether it is up.
                const bool found = AtSpiAccess::focusedElementForPid(1) || AtSpiAccess::applicationForPid(1);
                return found || AtSpiAccess::ensureInitialised();
            }, QDeadlineTimer(30s), "test");
        });
        EXPECT_EQ(answer, false);
    }
}

#include "AtSpiThreadDesktopTest.moc"
