// The key routes of a Wayland desktop, each against its real compositor (this binary runs once
// per compositor inside scripts/wayland-session) and a real Qt Wayland client to type into.

#include <gtest/gtest.h>

#include "AnotherAppProcess.h"
#include "KWinFakeInputEntry.h"
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>
#include <QElapsedTimer>
#include "FakeClock.h"
#include "GtkFieldProcess.h"
#include "TestSupport.h"

#include "Platform/AtSpiTextInsert.h"
#include "Platform/AtSpiThread.h"
#include "Platform/ClipboardSnapshot.h"
#include "Platform/DesktopSession.h"
#include "Platform/GlobalShortcutsPortal.h"
#include "Platform/KWinFakeInputKeyboard.h"
#include "Platform/KeyCodes.h"
#include "Platform/KeyInjectionRoute.h"
#include "Platform/RemoteDesktopKeyboard.h"
#include "Platform/SyntheticKeyboard.h"
#include "Platform/Workspace.h"
#include "Platform/WaylandDataControl.h"
#include "Platform/AppPaths.h"
#include "Platform/SharedRegistry.h"
#include "Platform/WaylandFrontApp.h"
#include "Platform/WaylandPanelRules.h"
#include "Platform/PlasmaPanelSurface.h"

#include "Base/FloatingPanel.h"
#include "Base/WaylandWindowHide.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QPainter>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

#include <wayland-client.h>

#include "wlr-data-control-unstable-v1-client.h"

namespace {
QString compositor() { return qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR"); }

/// One keyboard for the whole run, as the app keeps one for its life: the first test's keys are
/// the first this keyboard ever sends.
SyntheticKeyboard* keyboard()
{
    static std::unique_ptr<SyntheticKeyboard> kept = [] {
        if (DesktopSession::current().keyRoute() == DesktopSession::KeyRoute::fakeInput && !KWinFakeInputEntry::allow({}))
            ADD_FAILURE() << "KWin did not offer fake input to a program its desktop entry allows";
        // GNOME asks the user before the portal's keys may go: the approver plays the user.
        QProcess approver;
        if (DesktopSession::current().keyRouteAsksApproval())
            approver.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_TEST_FIXTURES "/../Wayland/approve_remote_interaction.py")});
        auto opened = SyntheticKeyboard::open();
        if (approver.state() != QProcess::NotRunning) {
            approver.waitForFinished(30000);
            std::fprintf(stderr, "approver: %s%s\n", approver.readAllStandardOutput().constData(), approver.readAllStandardError().constData());
        }
        if (!opened)
            ADD_FAILURE() << "no keyboard route: " << SyntheticKeyboard::description(opened.error()).toStdString();
        return opened ? std::move(*opened) : nullptr;
    }();
    return kept.get();
}

/// KDE Plasma's RemoteDesktop portal: the keys' route of a Quorvel KWin gives no fake input (one
/// not installed). One session for the run, as the app keeps one for its life.
RemoteDesktopKeyboard* kdePortal()
{
    static std::unique_ptr<RemoteDesktopKeyboard> kept = [] {
        auto opened = RemoteDesktopKeyboard::open();
        return opened ? std::move(*opened) : nullptr;
    }();
    return kept.get();
}

/// The text put in at the caret of the active app's focused field, as the delivery asks it (the
/// answer comes back to the main thread, which never waits on the accessibility thread).
std::optional<AtSpiTextInsert::Result> insertAtCaret(const QString& text)
{
    QObject receiver;
    std::optional<AtSpiTextInsert::Result> result;
    bool answered = false;
    AtSpiThread::post<AtSpiTextInsert::Result>(&receiver, [text] { return AtSpiTextInsert::insertAtFocusedCaret(text); },
                                               [&](std::optional<AtSpiTextInsert::Result> r) {
                                                   result = r;
                                                   answered = true;
                                               },
                                               QDeadlineTimer(30000));
    TestSupport::waitFor([&] { return answered; }, std::chrono::seconds(40));
    return result;
}

/// A GTK 3 window of its own on the compositor (an entry and a text view).
class GtkWaylandField : public GtkFieldProcess {
public:
    bool prepare(const QString& field, const QString& text) { return send(QJsonObject{{"set", field}, {"text", text}, {"focus", field}}); }
    QString text(const QString& field) const { return state().value(field).toString(); }
    /// Each key other than a modifier that went down or up at the window, in order.
    struct KeyEvent {
        QString key;
        bool down;
        double atMs;  ///< when the window read it (CLOCK_MONOTONIC)
        qint64 sentMs; ///< the compositor's time stamp
    };
    QList<KeyEvent> keyEvents() const
    {
        QList<KeyEvent> events;
        for (const QJsonValue& e : state().value(QStringLiteral("keyTimes")).toArray()) {
            const QJsonArray a = e.toArray();
            events.append({a.at(0).toString(), a.at(1).toBool(), a.at(2).toDouble(), a.at(3).toInteger()});
        }
        return events;
    }
};

/// Counts the mouse presses a widget gets.
struct PressCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

/// Counts the calls a script in KWin makes to it (org.quorvel.TestKWinCalls on the session bus).
class KWinCalls : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quorvel.TestKWinCalls")
public:
    bool registerOnBus()
    {
        return QDBusConnection::sessionBus().registerObject(QStringLiteral("/calls"), this, QDBusConnection::ExportScriptableSlots);
    }
    ~KWinCalls() override { QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/calls")); }
    int count() const { return m_count; }

public slots:
    Q_SCRIPTABLE void called() { ++m_count; }

private:
    int m_count = 0;
};

/// KWin's own view of its windows: tests/Wayland/kwin_windows.js, loaded into the compositor,
/// sends it here over the session bus whenever a window comes, goes, moves or is activated.
class KWinWindows : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quorvel.TestKWinWindows")
public:
    ~KWinWindows() override
    {
        if (m_loaded)
            scripting().call(QStringLiteral("unloadScript"), pluginName());
        QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/windows"));
        QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.quorvel.TestKWinWindows"));
    }
    /// Empty once the script runs and has reported.
    QString load()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerService(QStringLiteral("org.quorvel.TestKWinWindows"))
            || !bus.registerObject(QStringLiteral("/windows"), this, QDBusConnection::ExportScriptableSlots))
            return QStringLiteral("could not take the probe's name on the session bus");
        const QDBusReply<int> id = scripting().call(QStringLiteral("loadScript"), QStringLiteral(QUORVEL_TEST_FIXTURES "/../Wayland/kwin_windows.js"), pluginName());
        if (!id.isValid() || id.value() < 0)
            return QStringLiteral("KWin did not load the script: ") + id.error().message();
        m_loaded = true;
        scripting().call(QStringLiteral("start"));
        if (!TestSupport::waitFor([&] { return !m_last.isEmpty(); }, std::chrono::seconds(30)))
            return QStringLiteral("the script sent nothing");
        return {};
    }
    std::optional<QJsonObject> window(const QString& caption) const
    {
        for (const QJsonValue& w : m_last.value(QStringLiteral("windows")).toArray())
            if (w.toObject().value(QStringLiteral("caption")).toString() == caption)
                return w.toObject();
        return std::nullopt;
    }
    std::optional<QJsonObject> windowOf(qint64 pid) const
    {
        for (const QJsonValue& w : m_last.value(QStringLiteral("windows")).toArray())
            if (w.toObject().value(QStringLiteral("pid")).toInteger() == pid)
                return w.toObject();
        return std::nullopt;
    }
    /// Every window KWin has activated since the script was loaded, by caption.
    QStringList activations() const
    {
        QStringList out;
        for (const QJsonValue& a : m_last.value(QStringLiteral("activations")).toArray())
            out << a.toString();
        return out;
    }

public slots:
    Q_SCRIPTABLE void windows(const QString& json) { m_last = QJsonDocument::fromJson(json.toUtf8()).object(); }

private:
    static QString pluginName() { return QStringLiteral("quorvel-test-windows"); }
    static QDBusInterface scripting()
    {
        return QDBusInterface(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"));
    }
    QJsonObject m_last;
    bool m_loaded = false;
};

/// Processes of the desktop starved of CPU (the compositor unless others are named): held to one
/// core (every thread of each, and the threads they start later), with two busy loops pinned
/// there ahead of everything else (nice -20), for as long as this lives. Their answers, and the
/// key events they pass on, come late, as on a heavily loaded machine. Only that core is busy:
/// loops on every core would starve every other test running beside this one.
class StarvedCompositor {
public:
    explicit StarvedCompositor(QList<pid_t> processes = {compositorPid()})
    {
        const pid_t first = processes.value(0);
        cpu_set_t cores;
        CPU_ZERO(&cores);
        if (processes.contains(0) || first <= 0 || sched_getaffinity(first, sizeof cores, &cores) != 0) {
            m_error = QStringLiteral("could not find the processes' cores");
            return;
        }
        int core = 0;
        while (core < CPU_SETSIZE && !CPU_ISSET(core, &cores))
            ++core;
        if (core == CPU_SETSIZE) {
            m_error = QStringLiteral("the compositor may run on no core");
            return;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        for (const pid_t process : processes)
            for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(process)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const pid_t thread = pid_t(task.toInt());
                cpu_set_t before;
                CPU_ZERO(&before);
                if (sched_getaffinity(thread, sizeof before, &before) != 0)
                    continue; // a thread that ended meanwhile
                if (sched_setaffinity(thread, sizeof one, &one) != 0) {
                    m_error = QStringLiteral("could not hold the processes to one core");
                    return;
                }
                m_threads.push_back({thread, before});
            }
        for (int i = 0; i < 2; ++i) {
            auto& loop = m_loops.emplace_back(std::make_unique<QProcess>());
            loop->start(QStringLiteral("/usr/bin/taskset"), {QStringLiteral("-c"), QString::number(core), QStringLiteral("/usr/bin/nice"),
                                                             QStringLiteral("-n"), QStringLiteral("-20"), QStringLiteral("/bin/sh"),
                                                             QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (!loop->waitForStarted(10000))
                m_error = QStringLiteral("a busy loop did not start");
        }
    }
    ~StarvedCompositor()
    {
        for (auto& loop : m_loops)
            loop->kill();
        for (auto& loop : m_loops)
            loop->waitForFinished(10000);
        for (const auto& [thread, cores] : m_threads)
            sched_setaffinity(thread, sizeof cores, &cores);
    }
    QString error() const { return m_error; }
    int loops() const { return int(m_loops.size()); }

    /// The process that holds a name on the session bus (0 if none does).
    static pid_t busNameOwnerPid(const QString& name)
    {
        const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(name);
        return pid.isValid() ? pid_t(pid.value()) : 0;
    }

    /// The process at the other end of the compositor's socket.
    static pid_t compositorPid()
    {
        const QByteArray path = qgetenv("XDG_RUNTIME_DIR") + '/' + qgetenv("WAYLAND_DISPLAY");
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        ucred peer{};
        socklen_t size = sizeof peer;
        const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok ? peer.pid : 0;
    }

private:
    std::vector<std::pair<pid_t, cpu_set_t>> m_threads;
    std::vector<std::unique_ptr<QProcess>> m_loops;
    QString m_error;
};

/// Another client that takes the clipboard (or the primary selection) through data-control and
/// gives its content only once told to (`give`): until then an app that asks for it waits, as
/// for an app that hangs.
class HeldSelectionOwner {
public:
    HeldSelectionOwner(WaylandDataControl::Selection which, QByteArray text) : m_which(which), m_text(std::move(text)) {}
    ~HeldSelectionOwner()
    {
        if (m_source)
            zwlr_data_control_source_v1_destroy(m_source);
        if (m_device)
            zwlr_data_control_device_v1_destroy(m_device);
        if (m_manager)
            zwlr_data_control_manager_v1_destroy(m_manager);
        if (m_seat)
            wl_seat_destroy(m_seat);
        if (m_registry)
            wl_registry_destroy(m_registry);
        if (m_display)
            wl_display_disconnect(m_display);
    }

    /// Takes the selection; its content is not given yet.
    bool claim()
    {
        m_display = wl_display_connect(nullptr);
        if (!m_display)
            return false;
        static const wl_registry_listener listener{
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
                auto* self = static_cast<HeldSelectionOwner*>(data);
                if (!self->m_seat && std::strcmp(interface, wl_seat_interface.name) == 0)
                    self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
                else if (!self->m_manager && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
                    self->m_manager = static_cast<zwlr_data_control_manager_v1*>(
                        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, std::min<uint32_t>(version, 2)));
            },
            [](void*, wl_registry*, uint32_t) {}};
        m_registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(m_registry, &listener, this);
        if (wl_display_roundtrip(m_display) < 0 || !m_seat || !m_manager)
            return false;
        m_device = zwlr_data_control_manager_v1_get_data_device(m_manager, m_seat);
        m_source = zwlr_data_control_manager_v1_create_data_source(m_manager);
        static const zwlr_data_control_source_v1_listener sourceListener{
            [](void* data, zwlr_data_control_source_v1*, const char*, int32_t fd) {
                const QByteArray& text = static_cast<HeldSelectionOwner*>(data)->m_text;
                [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
                ::close(fd);
            },
            [](void*, zwlr_data_control_source_v1*) {}};
        zwlr_data_control_source_v1_add_listener(m_source, &sourceListener, this);
        zwlr_data_control_source_v1_offer(m_source, "text/plain;charset=utf-8");
        if (m_which == WaylandDataControl::Selection::primary)
            zwlr_data_control_device_v1_set_primary_selection(m_device, m_source);
        else
            zwlr_data_control_device_v1_set_selection(m_device, m_source);
        return wl_display_flush(m_display) >= 0;
    }

    /// Gives the content to whoever has asked for it by now.
    bool give() { return wl_display_roundtrip(m_display) >= 0; }

private:
    WaylandDataControl::Selection m_which;
    QByteArray m_text;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    zwlr_data_control_manager_v1* m_manager = nullptr;
    zwlr_data_control_device_v1* m_device = nullptr;
    zwlr_data_control_source_v1* m_source = nullptr;
};

/// This process's data-control connection once it is open (null where the compositor has none).
WaylandDataControl* openedDataControl()
{
    WaylandDataControl::open();
    TestSupport::waitFor([] { return !WaylandDataControl::isOpening(); }, std::chrono::seconds(30));
    return WaylandDataControl::shared();
}

class WaylandRoutes : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (compositor().isEmpty())
            GTEST_SKIP() << "runs inside scripts/wayland-session";
        // Opened before the helper's window: GNOME's approval dialog would take its focus.
        ASSERT_NE(keyboard(), nullptr);
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        ASSERT_TRUE(app.start(extra)) << app.error().toStdString();
        // The compositor gives a new window the focus: keys go nowhere until it has.
        ASSERT_TRUE(TestSupport::waitFor([&] { return app.command(QStringLiteral("active")).value(QStringLiteral("active")).toBool(); },
                                         std::chrono::seconds(60)))
            << "the helper's window did not get the keyboard focus";
    }

    bool fieldBecomes(const QString& expected)
    {
        return TestSupport::waitFor([&] { return app.fieldText(QStringLiteral("line")) == expected; }, std::chrono::seconds(30));
    }

    /// A key that changes nothing in the field (End), so that what the helper copies next counts.
    void freshInput()
    {
        ASSERT_TRUE(keyboard()->tapKey(0xff57 /* End */, 1).has_value());
        app.command(QStringLiteral("get line")); // the key has been handled
    }

    AnotherAppProcess app;
};
}

// The desktop's own shortcuts through the GlobalShortcuts portal (KDE Plasma): a press starts,
// a release ends, and a key held past the desktop's repeat delay is still one press. The keys
// are pressed through the desktop's input route, as a user's hand on the keyboard would.
TEST(WaylandSession, PortalShortcutPressHoldRelease)
{
    if (compositor().isEmpty())
        GTEST_SKIP() << "runs inside scripts/wayland-session";
    if (DesktopSession::current().hotkeyRoute() != DesktopSession::HotkeyRoute::shortcutsPortal)
        GTEST_SKIP() << "no GlobalShortcuts portal on this desktop";
    EXPECT_EQ(GlobalShortcutsPortal::triggerFor(2 /* D */, KeyCodes::controlFlag | KeyCodes::optionFlag).toStdString(), "CTRL+ALT+D");
    EXPECT_TRUE(GlobalShortcutsPortal::triggerFor(KeyCodes::noKey, KeyCodes::globeFlag).isEmpty()) << "modifiers alone can't be bound";
    GlobalShortcutsPortal portal;
    QStringList events;
    bool opened = false;
    QString failure;
    QObject::connect(&portal, &GlobalShortcutsPortal::opened, [&] { opened = true; });
    QObject::connect(&portal, &GlobalShortcutsPortal::failed, [&](const QString& why) { failure = why; });
    QObject::connect(&portal, &GlobalShortcutsPortal::pressed, [&](const QString& id) { events << QStringLiteral("down ") + id; });
    QObject::connect(&portal, &GlobalShortcutsPortal::released, [&](const QString& id) { events << QStringLiteral("up ") + id; });
    int raw = 0; // every Activated the desktop sends, repeats too
    QObject::connect(&portal, &GlobalShortcutsPortal::activatedSignals, [&] { ++raw; });
    portal.open({{QStringLiteral("dictation"), QStringLiteral("Dictation"), QStringLiteral("CTRL+ALT+D")},
                 {QStringLiteral("read-selection"), QStringLiteral("Read the selection aloud"), QStringLiteral("CTRL+ALT+R")}});
    ASSERT_TRUE(TestSupport::waitFor([&] { return opened || !failure.isEmpty(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(opened) << failure.toStdString();

    auto hand = RemoteDesktopKeyboard::open();
    ASSERT_TRUE(hand.has_value());
    constexpr unsigned long ctrl = 0xffe3, alt = 0xffe9, d = 0x64, r = 0x72;
    struct Case {
        const char* what;
        unsigned long key;
        QString id;
        bool holdPastRepeats;
    };
    const Case cases[] = {
        {"a tap", d, QStringLiteral("dictation"), false},
        {"held until the desktop repeats it", d, QStringLiteral("dictation"), true},
        {"another shortcut", r, QStringLiteral("read-selection"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        raw = 0;
        ASSERT_TRUE((*hand)->sendKey(ctrl, true) && (*hand)->sendKey(alt, true) && (*hand)->sendKey(c.key, true));
        EXPECT_TRUE(TestSupport::waitFor([&] { return !events.isEmpty(); }, std::chrono::seconds(10))) << "no press";
        if (c.holdPastRepeats)
            EXPECT_TRUE(TestSupport::waitFor([&] { return raw >= 3; }, std::chrono::seconds(10))) << "the desktop did not repeat the held key";
        ASSERT_TRUE((*hand)->sendKey(c.key, false) && (*hand)->sendKey(alt, false) && (*hand)->sendKey(ctrl, false));
        EXPECT_TRUE(TestSupport::waitFor([&] { return events.size() >= 2; }, std::chrono::seconds(10)));
        EXPECT_EQ(events.join(QLatin1String(", ")).toStdString(), (QStringLiteral("down ") + c.id + QStringLiteral(", up ") + c.id).toStdString());
    }
}

TEST(WaylandSession, IsTheCompositorsOwn)
{
    if (compositor().isEmpty())
        GTEST_SKIP() << "runs inside scripts/wayland-session";
    const DesktopSession& s = DesktopSession::current();
    EXPECT_TRUE(s.isWayland());
    const DesktopSession::Compositor expected = compositor() == QLatin1String("sway") ? DesktopSession::Compositor::wlroots
        : compositor() == QLatin1String("kwin")                                      ? DesktopSession::Compositor::kde
                                                                                     : DesktopSession::Compositor::gnome;
    EXPECT_EQ(s.compositor, expected);
}

// On KDE the keys go through KWin's fake input once the program's desktop entry asks for it
// (the installed quorvel.desktop does), and through the RemoteDesktop portal until then.
TEST(WaylandSession, KdeKeysGoThroughFakeInputWhereAllowedElseThePortal)
{
    if (compositor().isEmpty())
        GTEST_SKIP() << "runs inside scripts/wayland-session";
    if (DesktopSession::current().keyRoute() != DesktopSession::KeyRoute::fakeInput)
        GTEST_SKIP() << "no fake input on this desktop";
    if (QFile::exists(KWinFakeInputEntry::path(QCoreApplication::applicationFilePath())))
        GTEST_SKIP() << "this program's desktop entry is written already (tests run out of order)";
    const auto refused = KWinFakeInputKeyboard::open();
    ASSERT_FALSE(refused.has_value()) << "KWin offered fake input to a program no desktop entry allows";
    EXPECT_EQ(refused.error(), KeyInjectionRoute::Error::unavailable);
    const auto portal = KeyInjectionRoute::openForSession(DesktopSession::current());
    ASSERT_TRUE(portal.has_value());
    EXPECT_EQ((*portal)->name().toStdString(), "the RemoteDesktop portal");
    ASSERT_TRUE(KWinFakeInputEntry::allow({}));
    const auto fakeInput = KeyInjectionRoute::openForSession(DesktopSession::current());
    ASSERT_TRUE(fakeInput.has_value());
    EXPECT_EQ((*fakeInput)->name().toStdString(), "KWin's fake input");
    // What the layout can type, as the portal: Shift and AltGr levels, no other characters.
    EXPECT_TRUE((*fakeInput)->canType(QStringLiteral("Hello, World 42! [a-z] ~`{|}_\"ok\"?\n")));
    EXPECT_FALSE((*fakeInput)->canType(QStringLiteral("Grüße")));
    EXPECT_FALSE(KeyInjectionRoute::canTypeInSession(DesktopSession::current(), QStringLiteral("5 ü")));
    EXPECT_TRUE(KeyInjectionRoute::canTypeInSession(DesktopSession::current(), QStringLiteral("5 $")));
}

// Typed keys arrive as the characters they stand for, the first key of a new keyboard too; a
// text with a character the desktop's keymap lacks is refused whole, never sent with holes.
TEST_F(WaylandRoutes, TypesWhatTheKeymapHoldsAndRefusesTheRest)
{
    const bool ownKeymap = DesktopSession::current().keyRoute() == DesktopSession::KeyRoute::virtualKeyboard;
    struct Case {
        QString text;
        bool typeable;
    };
    const Case cases[] = {
        {QStringLiteral("Hello, World 42!"), true},
        {QStringLiteral(" Grüße, naïve Zoë: 5 € 👋"), ownKeymap},
        {QStringLiteral(" [a-z] ~`{|}_\"ok\"?"), true},
    };
    QString expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(keyboard()->canType(c.text), c.typeable);
        const auto typed = keyboard()->typeText(c.text, std::chrono::milliseconds(20));
        if (c.typeable) {
            ASSERT_TRUE(typed.has_value()) << SyntheticKeyboard::description(typed.error()).toStdString();
            expected += c.text;
        } else {
            ASSERT_FALSE(typed.has_value());
            EXPECT_EQ(typed.error(), SyntheticKeyboard::Error::keyNotInKeymap);
        }
        EXPECT_TRUE(fieldBecomes(expected)) << "field: " << app.fieldText(QStringLiteral("line")).toStdString();
    }
}

// Text goes in at the caret over accessibility, with no key and no clipboard: any character, in
// a line or a multi-line field, in the middle of what the field holds, and the caret moves after
// it (the next text follows it). A field with a selection is left to the paste, which replaces
// it; the field keeps the focus throughout.
TEST_F(WaylandRoutes, InsertsAtTheCaretOfTheQtField)
{
    struct Case {
        const char* name;
        QString field;
        QString initial;
        int caret;
        int selection;
        QStringList inserted;
        QString expected;
        AtSpiTextInsert::Outcome outcome;
    };
    const Case cases[] = {
        {"any character, then more after it", QStringLiteral("line"), QString(), 0, 0,
         {QStringLiteral("Grüße, naïve Zoë: 5 € 👋"), QStringLiteral(" ok")}, QStringLiteral("Grüße, naïve Zoë: 5 € 👋 ok"), AtSpiTextInsert::Outcome::inserted},
        {"in the middle, after an emoji", QStringLiteral("line"), QStringLiteral("a👋b"), 3, 0, {QStringLiteral("ï"), QStringLiteral("X")},
         QStringLiteral("a👋ïXb"), AtSpiTextInsert::Outcome::inserted},
        {"two lines into a multi-line field", QStringLiteral("plain"), QStringLiteral("first\n"), 6, 0, {QStringLiteral("two\nlines")},
         QStringLiteral("first\ntwo\nlines"), AtSpiTextInsert::Outcome::inserted},
        {"a selection is left to the paste", QStringLiteral("line"), QStringLiteral("keep this"), 5, 4, {QStringLiteral("that")},
         QStringLiteral("keep this"), AtSpiTextInsert::Outcome::hasSelection},
    };
    app.command(QStringLiteral("focus-losses-clear"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.command(QStringLiteral("set %1 %2").arg(c.field, AnotherAppProcess::quoted(c.initial)));
        app.command(QStringLiteral("focus ") + c.field);
        app.command(QStringLiteral("%1 %2 %3 %4").arg(c.selection ? QStringLiteral("select") : QStringLiteral("cursor"), c.field).arg(c.caret).arg(c.selection));
        for (const QString& text : c.inserted) {
            const auto result = insertAtCaret(text);
            ASSERT_TRUE(result.has_value()) << "no answer from the accessibility thread";
            EXPECT_EQ(AtSpiTextInsert::outcomeName(result->outcome).toStdString(), AtSpiTextInsert::outcomeName(c.outcome).toStdString());
            if (c.outcome == AtSpiTextInsert::Outcome::inserted)
                EXPECT_EQ(result->pid, app.pid());
        }
        EXPECT_EQ(app.fieldText(c.field).toStdString(), c.expected.toStdString());
    }
    EXPECT_EQ(app.command(QStringLiteral("focus-losses")).value(QStringLiteral("losses")).toInt(), 0) << "the field's window lost the focus";
}

// The same into GTK's entry and text view, whose window is the active one: the Qt window behind
// it is not written to.
TEST_F(WaylandRoutes, InsertsAtTheCaretOfTheActiveGtkWindow)
{
    GtkWaylandField gtk;
    const QString started = gtk.start();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !app.command(QStringLiteral("active")).value(QStringLiteral("active")).toBool(); },
                                     std::chrono::seconds(60)))
        << "the GTK window did not become the active one";
    app.command(QStringLiteral("set line \"\""));
    struct Case {
        QString field;
        QString initial;
        QStringList inserted;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("entry"), QStringLiteral("Hi "), {QStringLiteral("Grüße 👋"), QStringLiteral(" €5")}, QStringLiteral("Hi Grüße 👋 €5")},
        {QStringLiteral("view"), QStringLiteral("one\n"), {QStringLiteral("naïve\nZoë")}, QStringLiteral("one\nnaïve\nZoë")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        ASSERT_TRUE(gtk.prepare(c.field, c.initial));
        for (const QString& text : c.inserted) {
            // The field takes the focus a moment after the command: until then nothing is focused.
            std::optional<AtSpiTextInsert::Result> result;
            ASSERT_TRUE(TestSupport::waitFor([&] {
                result = insertAtCaret(text);
                return !result || result->outcome != AtSpiTextInsert::Outcome::noField;
            }, std::chrono::seconds(30)));
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(AtSpiTextInsert::outcomeName(result->outcome).toStdString(), "inserted");
        }
        EXPECT_TRUE(TestSupport::waitFor([&] { return gtk.text(c.field) == c.expected; }, std::chrono::seconds(10)))
            << "field: " << gtk.text(c.field).toStdString();
    }
    EXPECT_EQ(app.fieldText(QStringLiteral("line")).toStdString(), "");
}

// On KDE Plasma the tracker's script stays in KWin after an app that did not unload it ended
// (the app does not wait for the tracker at quit): the next start unloads it and removes its
// file, or KWin would go on calling a name nobody holds at every activation. Runs before the
// tracker first starts in this process.
TEST_F(WaylandRoutes, FrontAppOnPlasmaUnloadsTheScriptOfAnAppThatEnded)
{
    if (DesktopSession::current().compositor != DesktopSession::Compositor::kde)
        GTEST_SKIP() << "KWin's scripts";
    WaylandFrontApp& tracker = WaylandFrontApp::instance();
    ASSERT_FALSE(tracker.isStarted()) << "started by an earlier test: nothing to check";
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(ended.waitForFinished(10000));
    const QString plugin = QStringLiteral("quorvel-front-app-%1").arg(ended.processId());
    const auto folder = AppPaths::ensurePrivateFolder(AppPaths::cacheFolder() + QStringLiteral("/KWin"));
    ASSERT_TRUE(folder.has_value());
    const QString path = *folder + QLatin1Char('/') + plugin + QStringLiteral(".js");
    // The ended app's script, running in KWin: it calls here once at its start.
    KWinCalls calls;
    ASSERT_TRUE(calls.registerOnBus());
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("callDBus(\"%1\", \"/calls\", \"org.quorvel.TestKWinCalls\", \"called\");\n")
                     .arg(QDBusConnection::sessionBus().baseService()).toUtf8());
    script.close();
    QDBusInterface scripting(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"));
    const QDBusReply<int> id = scripting.call(QStringLiteral("loadScript"), path, plugin);
    ASSERT_TRUE(id.isValid() && id.value() >= 0) << id.error().message().toStdString();
    scripting.call(QStringLiteral("start"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return calls.count() > 0; }, std::chrono::seconds(30))) << "the script did not run";
    const auto loaded = [&] {
        const QDBusReply<bool> reply = scripting.call(QStringLiteral("isScriptLoaded"), plugin);
        return reply.isValid() && reply.value();
    };
    ASSERT_TRUE(loaded());
    tracker.start();
    EXPECT_TRUE(TestSupport::waitFor([&] { return !loaded(); }, std::chrono::seconds(30))) << "the ended app's script is still loaded";
    // The tracker removes the file once KWin has answered the unload, which KWin reports as done
    // before that answer reaches the tracker's thread.
    EXPECT_TRUE(TestSupport::waitFor([&] { return !QFile::exists(path); }, std::chrono::seconds(30))) << "the ended app's script is still there";
    // The tracker goes on into the next tests: its own script is written into this test's home,
    // which goes at the test's end, so the test ends once KWin runs it.
    EXPECT_TRUE(TestSupport::waitFor([&] { return tracker.source() == QLatin1String("kwin"); }, std::chrono::seconds(30)))
        << "the tracker's own script did not report: " << tracker.source().toStdString();
}

// The app in front follows the active window on every desktop (sway's IPC there, KWin's script
// on KDE Plasma, else the accessibility bus's window events): the Qt window, then a GTK window that opened over it, then
// the Qt window again once the GTK one is gone. The workspace says the same and reports each
// switch once.
TEST_F(WaylandRoutes, FrontAppFollowsTheActiveWindow)
{
    WaylandFrontApp& tracker = WaylandFrontApp::instance();
    tracker.start();
    Workspace workspace;
    QList<qint64> switches;
    QObject::connect(&workspace, &Workspace::applicationActivated, [&](const Workspace::RunningApplication& front) { switches << front.processIdentifier; });
    const auto frontPid = [&] {
        const auto front = tracker.frontmost();
        return front ? front->pid : qint64(0);
    };
    const char* source = !DesktopSession::current().swaySocket.isEmpty()                              ? "sway"
                         : DesktopSession::current().compositor == DesktopSession::Compositor::kde ? "kwin"
                                                                                                   : "accessibility";
    // The accessibility bus may name the window first, until the desktop's own route is up.
    EXPECT_TRUE(TestSupport::waitFor([&] { return frontPid() == app.pid() && tracker.source() == QLatin1String(source); },
                                     std::chrono::seconds(30)))
        << "front: " << frontPid() << " from " << tracker.source().toStdString();
    EXPECT_TRUE(workspace.isAvailable());
    ASSERT_TRUE(workspace.frontmostApplication().has_value());
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, app.pid());
    qint64 gtkPid = 0;
    {
        GtkWaylandField gtk;
        const QString started = gtk.start();
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        gtkPid = gtk.pid();
        EXPECT_TRUE(TestSupport::waitFor([&] { return frontPid() == gtkPid; }, std::chrono::seconds(30))) << "front: " << frontPid();
        EXPECT_EQ(X11FrontApp::inputFocusPid(), gtkPid) << "the keyboard is with the app in front";
        // (The compositor may tell us before it tells the window it left.)
        EXPECT_TRUE(TestSupport::waitFor([&] { return !app.command(QStringLiteral("active")).value(QStringLiteral("active")).toBool(); },
                                         std::chrono::seconds(30)));
    }
    EXPECT_TRUE(TestSupport::waitFor([&] { return frontPid() == app.pid(); }, std::chrono::seconds(30))) << "front: " << frontPid();
    // (The first answer may itself come as a switch to the Qt window: the tracker started here.)
    const auto sinceGtk = [&] { return switches.mid(std::max<qsizetype>(0, switches.indexOf(gtkPid))); };
    EXPECT_TRUE(TestSupport::waitFor([&] { return sinceGtk().size() >= 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(sinceGtk(), (QList<qint64>{gtkPid, app.pid()})) << "each switch is reported once";
}

// On KDE Plasma the app in front comes from KWin itself: an X11 app under XWayland that is not on
// the accessibility bus (xterm) is in front while its window is active, with its process and
// class, and the Qt window is again once it has gone. The accessibility bus never hears of it.
// Only KWin's own calls count.
TEST_F(WaylandRoutes, FrontAppOnPlasmaSeesAnXWaylandAppWithoutAccessibility)
{
    if (DesktopSession::current().compositor != DesktopSession::Compositor::kde)
        GTEST_SKIP() << "KWin's view of the active window";
    const QString x11Display = qEnvironmentVariable("QUORVEL_WAYLAND_X11_DISPLAY");
    ASSERT_FALSE(x11Display.isEmpty()) << "KWin runs without XWayland (QUORVEL_WAYLAND_XWAYLAND=1)";
    WaylandFrontApp& tracker = WaylandFrontApp::instance();
    tracker.start();
    const auto front = [&] { return tracker.frontmost().value_or(X11App{}); };
    ASSERT_TRUE(TestSupport::waitFor([&] { return front().pid == app.pid() && tracker.source() == QLatin1String("kwin"); },
                                     std::chrono::seconds(30)))
        << "front: " << front().pid << " from " << tracker.source().toStdString();
    // Only KWin is believed: another caller naming a window is answered and changes nothing.
    {
        QDBusMessage spoof = QDBusMessage::createMethodCall(QDBusConnection(QStringLiteral("quorvel-front-app-kwin")).baseService(),
                                                            QStringLiteral("/FrontApp"), QStringLiteral("com.halcyra.app.FrontApp"),
                                                            QStringLiteral("WindowActivated"));
        spoof << QStringLiteral("{\"pid\": %1, \"appId\": \"spoof\", \"caption\": \"spoof\"}").arg(qint64(::getppid()));
        const QDBusMessage answer = QDBusConnection::sessionBus().call(spoof, QDBus::Block, 10000);
        ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
        EXPECT_EQ(front().pid, app.pid());
    }
    QProcess xterm;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x11Display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    xterm.setProcessEnvironment(env);
    xterm.start(QStringLiteral("/usr/bin/xterm"), {QStringLiteral("-title"), QStringLiteral("an X11 terminal")});
    ASSERT_TRUE(xterm.waitForStarted(10000));
    EXPECT_TRUE(TestSupport::waitFor([&] { return front().pid == xterm.processId(); }, std::chrono::seconds(30))) << "front: " << front().pid;
    EXPECT_EQ(front().windowAppId.toLower().toStdString(), "xterm");
    EXPECT_EQ(front().title.toStdString(), "an X11 terminal");
    EXPECT_TRUE(TestSupport::waitFor([&] { return !app.command(QStringLiteral("active")).value(QStringLiteral("active")).toBool(); },
                                     std::chrono::seconds(30)))
        << "the Qt window still has the focus";
    xterm.terminate();
    ASSERT_TRUE(xterm.waitForFinished(10000));
    EXPECT_TRUE(TestSupport::waitFor([&] { return front().pid == app.pid(); }, std::chrono::seconds(30))) << "front: " << front().pid;
}

// The paste key reaches the app as Ctrl+V, with no modifier of its own left held afterwards,
// through each key route the desktop has: its own (sway's virtual keyboard, KWin's fake input,
// GNOME's portal) and, on KDE Plasma, the RemoteDesktop portal too.
TEST_F(WaylandRoutes, PasteKeyPastesTheClipboard)
{
    struct Route {
        const char* what;
        std::function<bool(const QString&)> type;
        std::function<bool()> paste;
    };
    std::vector<Route> routes{
        {"the desktop's key route", [](const QString& text) { return keyboard()->typeText(text, std::chrono::milliseconds(20)).has_value(); },
         [] { return keyboard()->pressCombination({SyntheticKeyboard::keyControl}, SyntheticKeyboard::keyV).has_value(); }},
    };
    if (DesktopSession::current().compositor == DesktopSession::Compositor::kde) {
        ASSERT_NE(kdePortal(), nullptr) << "KDE Plasma's RemoteDesktop portal did not open";
        routes.push_back({"KDE Plasma's RemoteDesktop portal",
                          [](const QString& text) { return kdePortal()->typeText(text, std::chrono::milliseconds(20)).has_value(); },
                          [] { return kdePortal()->tapKey(SyntheticKeyboard::keyV, 1, {SyntheticKeyboard::keyControl}).has_value(); }});
    }
    QString expected;
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        app.command(QStringLiteral("keys-clear"));
        // An app's clipboard counts only after an input event of its own (sway and mutter ignore
        // it otherwise): one typed key first.
        ASSERT_TRUE(route.type(QStringLiteral("x")));
        ASSERT_TRUE(fieldBecomes(expected += QStringLiteral("x")));
        app.command(QStringLiteral("clipboard-set ") + AnotherAppProcess::quoted(QStringLiteral(" pasted ✓")));
        ASSERT_TRUE(route.paste());
        EXPECT_TRUE(fieldBecomes(expected += QStringLiteral(" pasted ✓"))) << "field: " << app.fieldText(QStringLiteral("line")).toStdString();
        // Nothing stays held: the next key is a plain letter.
        ASSERT_TRUE(route.type(QStringLiteral("z")));
        EXPECT_TRUE(fieldBecomes(expected += QStringLiteral("z"))) << "field: " << app.fieldText(QStringLiteral("line")).toStdString();
        EXPECT_EQ(app.keys().value(1), QStringLiteral("Ctrl+V"));
    }
}

// Typed keys and the paste key arrive once each, at idle and with the compositor starved of CPU,
// on the routes that send a key's press and release together (sway's virtual keyboard, KWin's
// fake input). Through the portal a key's release reached the app seconds after its press on a
// starved desktop, and the app repeated the key itself: one paste key pasted five times on KWin.
TEST_F(WaylandRoutes, KeysArriveOnceWhenTheCompositorIsStarved)
{
    const DesktopSession::KeyRoute route = DesktopSession::current().keyRoute();
    if (route != DesktopSession::KeyRoute::virtualKeyboard && route != DesktopSession::KeyRoute::fakeInput)
        GTEST_SKIP() << "the portal's keys can repeat on a starved desktop";
    struct Case {
        const char* what;
        bool starved;
    };
    const Case cases[] = {{"at idle", false}, {"starved", true}};
    QString expected = app.fieldText(QStringLiteral("line"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<StarvedCompositor> load;
        if (c.starved) {
            load.emplace();
            ASSERT_TRUE(load->error().isEmpty()) << load->error().toStdString();
            ASSERT_GT(load->loops(), 0);
        }
        app.command(QStringLiteral("keys-clear"));
        constexpr int rounds = 3;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            // Typed keys (also the app's fresh input, so that its copy below counts).
            ASSERT_TRUE(keyboard()->typeText(QStringLiteral("ab"), std::chrono::milliseconds(0)).has_value());
            expected += QStringLiteral("ab");
            ASSERT_TRUE(TestSupport::waitFor([&] { return app.fieldText(QStringLiteral("line")).size() >= expected.size(); },
                                             std::chrono::seconds(60)));
            const QString pasted = QStringLiteral(" p%1 ").arg(round);
            app.command(QStringLiteral("clipboard-set ") + AnotherAppProcess::quoted(pasted));
            ASSERT_TRUE(keyboard()->pressCombination({SyntheticKeyboard::keyControl}, SyntheticKeyboard::keyV).has_value());
            expected += pasted;
            // Once the app has seen the paste key go up, it repeats nothing more.
            ASSERT_TRUE(TestSupport::waitFor([&] { return app.released().count(QStringLiteral("Ctrl+V")) > round; },
                                             std::chrono::seconds(60)))
                << "the paste key's release did not reach the app; keys: " << app.keys().join(QLatin1Char(' ')).toStdString()
                << "; releases: " << app.released().join(QLatin1Char(' ')).toStdString() << "; field: "
                << app.fieldText(QStringLiteral("line")).toStdString();
            ASSERT_EQ(app.fieldText(QStringLiteral("line")).toStdString(), expected.toStdString());
        }
        EXPECT_EQ(app.keys().count(QStringLiteral("Ctrl+V")), rounds) << "the app repeated the paste key";
    }
}

// A typed word arrives whole through the RemoteDesktop portal (GNOME, and KDE Plasma's), each
// key going up after its press. The portal passes each key call on in a thread of its own, so a
// press and its release sent back to back may be passed on the wrong way round: that key must
// still go up, or it stays down and the next time it is typed its press is lost (sent so without
// the answers checked, letters went missing). At idle each key also arrives once. With the portal
// starved the desktop passes a key's release on late whatever the app does, and past the app's
// repeat delay the app types the key again itself: there the repeats and the longest press to
// release are printed, not held against the route (sent after the press's answer, the release
// came later still: "x" typed once arrived eight times on a loaded GNOME; sent with the press,
// the longest gaps measured were about half as long).
TEST_F(WaylandRoutes, TypedWordArrivesWholeThroughThePortal)
{
    // GNOME's keys go through the portal; on KDE Plasma it is the route of a Quorvel KWin gives
    // no fake input (one not installed).
    std::function<bool(const QString&)> type;
    if (DesktopSession::current().keyRoute() == DesktopSession::KeyRoute::remoteDesktopPortal) {
        type = [](const QString& text) { return keyboard()->typeText(text, std::chrono::milliseconds(0)).has_value(); };
    } else if (DesktopSession::current().compositor == DesktopSession::Compositor::kde) {
        ASSERT_NE(kdePortal(), nullptr) << "KDE Plasma's RemoteDesktop portal did not open";
        type = [](const QString& text) { return kdePortal()->typeText(text, std::chrono::milliseconds(0)).has_value(); };
    } else {
        GTEST_SKIP() << "no RemoteDesktop portal on this desktop";
    }
    GtkWaylandField gtk;
    const QString started = gtk.start();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return gtk.state().value(QStringLiteral("active")).toBool(); }, std::chrono::seconds(60)))
        << "the GTK window did not become the active one";
    const QString backend = DesktopSession::current().compositor == DesktopSession::Compositor::gnome
        ? QStringLiteral("org.freedesktop.impl.portal.desktop.gnome")
        : QStringLiteral("org.freedesktop.impl.portal.desktop.kde");
    struct Case {
        const char* what;
        bool late;
    };
    const Case cases[] = {{"at idle", false}, {"the portal running late", true}};
    const QString word = QStringLiteral("quartz xylophone");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<StarvedCompositor> load;
        if (c.late) {
            load.emplace(QList<pid_t>{StarvedCompositor::busNameOwnerPid(QStringLiteral("org.freedesktop.portal.Desktop")),
                                      StarvedCompositor::busNameOwnerPid(backend)});
            ASSERT_TRUE(load->error().isEmpty()) << load->error().toStdString();
        }
        constexpr int rounds = 3;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(gtk.prepare(QStringLiteral("entry"), QString()));
            const qsizetype before = gtk.keyEvents().size();
            ASSERT_TRUE(type(word));
            // Each key went down and then up at the window. A release the portal passed on before
            // its press reaches the window too (KWin passes on the release of a key that is not
            // down): counted as a key, it made the count whole before the last key had come.
            const auto events = [&] { return gtk.keyEvents().mid(before); };
            struct Walk {
                QHash<QString, GtkWaylandField::KeyEvent> held;
                QStringList repeated;
                int typed = 0; ///< presses followed by their release
                double longestMs = 0;
            };
            const auto walk = [&] {
                Walk w;
                for (const auto& e : events()) {
                    if (e.down && w.held.contains(e.key)) {
                        w.repeated << e.key;
                    } else if (e.down) {
                        w.held.insert(e.key, e);
                    } else if (w.held.contains(e.key)) {
                        w.longestMs = std::max(w.longestMs, e.atMs - w.held.take(e.key).atMs);
                        ++w.typed;
                    }
                }
                return w;
            };
            // Once every key is up at the window, it repeats nothing more.
            ASSERT_TRUE(TestSupport::waitFor([&] { return walk().typed >= word.size(); }, std::chrono::seconds(60)))
                << "not every key went down and up at the window; field: " << gtk.text(QStringLiteral("entry")).toStdString();
            const Walk done = walk();
            const auto& held = done.held;
            const auto& repeated = done.repeated;
            const double longestMs = done.longestMs;
            std::fprintf(stderr, "%s, round %d: longest press to release at the window %.0f ms, %d repeated\n", c.what, round, longestMs,
                         int(repeated.size()));
            // What the window saw: +key / -key at the compositor's time stamp.
            QStringList seen;
            for (const auto& e : events())
                seen << (e.down ? QStringLiteral("+") : QStringLiteral("-")) + e.key + QLatin1Char('@') + QString::number(e.sentMs);
            EXPECT_TRUE(held.isEmpty()) << "keys left down: " << QStringList(held.keys()).join(QLatin1Char(' ')).toStdString() << "; "
                                        << seen.join(QLatin1Char(' ')).toStdString();
            const QString text = gtk.text(QStringLiteral("entry"));
            if (c.late) {
                // Every letter, in order (the word has no letter twice in a row: a repeat is one).
                QString letters;
                for (QChar ch : text)
                    if (letters.isEmpty() || letters.back() != ch)
                        letters += ch;
                ASSERT_EQ(letters.toStdString(), word.toStdString()) << "field: " << text.toStdString();
            } else {
                EXPECT_TRUE(repeated.isEmpty()) << "the window repeated " << repeated.join(QLatin1Char(' ')).toStdString() << "; "
                                                << seen.join(QLatin1Char(' ')).toStdString();
                ASSERT_EQ(text.toStdString(), word.toStdString());
            }
        }
    }
}

// The clipboard's connection is opened on a thread of its own: its first use, with the
// compositor stopped, returns at once (nothing yet), and the connection is there once the
// compositor answers. Opened on the caller's thread, it held the app's main thread at its first
// paste for as long as KWin took to answer a new connection of ours (about a second).
TEST_F(WaylandRoutes, ClipboardConnectionOpensWithoutWaitingOnTheCompositor)
{
    ASSERT_FALSE(WaylandDataControl::isOpening());
    const pid_t compositor = StarvedCompositor::compositorPid();
    ASSERT_GT(compositor, 0);
    TestSupport::StoppedProcess stopped(compositor);
    ASSERT_TRUE(stopped.sent()) << "the compositor had gone";
    ASSERT_TRUE(stopped.waitUntilStopped()) << "the compositor did not stop";
    // Should the call wait on the stopped compositor after all, the compositor goes on in a while
    // and the call's time says so.
    std::mutex mutex;
    std::condition_variable returnedChanged;
    bool returned = false;
    std::thread resume([&] {
        std::unique_lock lock(mutex);
        returnedChanged.wait_for(lock, std::chrono::seconds(5), [&] { return returned; });
        stopped.resume();
    });
    QElapsedTimer took;
    took.start();
    WaylandDataControl* first = WaylandDataControl::shared();
    const qint64 tookMs = took.elapsed();
    {
        std::lock_guard lock(mutex);
        returned = true;
    }
    returnedChanged.notify_all();
    resume.join();
    EXPECT_LT(tookMs, 500) << "the first use waited on the compositor";
    EXPECT_EQ(first, nullptr) << "opened by an earlier test: nothing checked";
    EXPECT_TRUE(TestSupport::waitFor([] { return !WaylandDataControl::isOpening(); }, std::chrono::seconds(30)));
    const bool expected = DesktopSession::current().compositor != DesktopSession::Compositor::gnome; // mutter has no data-control
    EXPECT_EQ(WaylandDataControl::shared() != nullptr, expected);
}

// The app's own clipboard goes through data-control where the compositor has it (Qt's is
// ignored while the app has had no input of late): the paste key pastes it, and the fetch is
// seen, which is what confirms a paste.
TEST_F(WaylandRoutes, ClipboardOfThisAppIsPastedAndItsFetchSeen)
{
    if (!openedDataControl())
        GTEST_SKIP() << "no data-control on this compositor";
    auto served = std::make_shared<std::atomic<bool>>(false);
    const QString marker = ClipboardSnapshot::putText(QStringLiteral("from Quorvel ✓ Grüße"), QClipboard::Clipboard, served);
    EXPECT_TRUE(ClipboardSnapshot::holdsMarker(marker));
    // The offer reaches the compositor a little later: a paste key sent before then pastes what
    // the clipboard held before (on a loaded machine, nothing here). The key waits for it, as
    // the app's paste does.
    ASSERT_TRUE(TestSupport::waitFor([&] { return ClipboardSnapshot::isInPlace(marker); }, std::chrono::seconds(10)));
    ASSERT_TRUE(keyboard()->pressCombination({SyntheticKeyboard::keyControl}, SyntheticKeyboard::keyV).has_value());
    EXPECT_TRUE(fieldBecomes(QStringLiteral("from Quorvel ✓ Grüße"))) << "field: " << app.fieldText(QStringLiteral("line")).toStdString();
    EXPECT_TRUE(TestSupport::waitFor([&] { return served->load(); }, std::chrono::seconds(10)));
    // Another app's copy replaces ours: the marker says so, and its text is read unfocused.
    // (A client's copy counts only right after an input event of its own.)
    freshInput();
    app.command(QStringLiteral("clipboard-set ") + AnotherAppProcess::quoted(QStringLiteral("theirs")));
    EXPECT_TRUE(TestSupport::waitFor([&] { return !ClipboardSnapshot::holdsMarker(marker); }, std::chrono::seconds(30)));
    EXPECT_TRUE(TestSupport::waitFor([&] { return WaylandDataControl::shared()->text(WaylandDataControl::Selection::clipboard) == QLatin1String("theirs"); },
                                     std::chrono::seconds(30)));
    const ClipboardSnapshot saved = ClipboardSnapshot::capture();
    EXPECT_EQ(QString::fromUtf8(saved.data(QStringLiteral("text/plain;charset=utf-8"))), QStringLiteral("theirs"));
}

// What another app selects is read from the primary selection without its focus, where the
// compositor serves it (sway, KWin); elsewhere it is not offered, never faked. The desktop does
// not say which app made it: the one in front as it came is told with it, which a selection
// read uses to tell another app's old selection from the target's.
TEST_F(WaylandRoutes, PrimarySelectionOfAnotherApp)
{
    WaylandDataControl* control = openedDataControl();
    if (!control || !control->hasPrimary())
        GTEST_SKIP() << "no primary selection through data-control on this compositor";
    WaylandFrontApp::instance().start();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto front = WaylandFrontApp::instance().frontmost();
        return front && front->pid == app.pid();
    }, std::chrono::seconds(30))) << "the desktop does not name the helper's window in front";
    const quint64 before = control->changes(WaylandDataControl::Selection::primary).count;
    freshInput();
    app.command(QStringLiteral("primary-set these"));
    EXPECT_TRUE(TestSupport::waitFor([&] { return control->text(WaylandDataControl::Selection::primary) == QLatin1String("these"); },
                                     std::chrono::seconds(30)))
        << "primary: " << control->text(WaylandDataControl::Selection::primary).toStdString();
    const auto changes = control->changes(WaylandDataControl::Selection::primary);
    EXPECT_GT(changes.count, before);
    EXPECT_FALSE(changes.reading);
    EXPECT_EQ(changes.frontPid, app.pid()) << "not told as made in the helper's window";
}

// A selection another app has just made is waited for while data-control reads it, on the
// connection's own word: its content is taken as soon as it has been read (the clock stands still
// meanwhile: nothing looks again on a timer), and an app that never gives it ends the wait at the
// deadline, on the clock's time. With nothing being read the answer comes before the call returns.
TEST_F(WaylandRoutes, SelectionBeingReadIsTakenOnceReadOrGivenUpAtTheDeadline)
{
    WaylandDataControl* control = openedDataControl();
    if (!control)
        GTEST_SKIP() << "no data-control on this compositor";
    const auto which = control->hasPrimary() ? WaylandDataControl::Selection::primary : WaylandDataControl::Selection::clipboard;
    SCOPED_TRACE(which == WaylandDataControl::Selection::primary ? "the primary selection" : "the clipboard");
    auto& clock = static_cast<FakeClock&>(SharedRegistry::install<Clock>(std::make_unique<FakeClock>()));
    constexpr std::chrono::milliseconds deadline{2000};
    struct Answer {
        bool came = false;
        bool inTime = false;
        WaylandDataControl* control = nullptr;
    };
    const auto ask = [&](Answer& answer) {
        WaylandDataControl::whenRead(which, clock.monotonic() + deadline, [&answer](WaylandDataControl* c, bool inTime) {
            answer = {true, inTime, c};
        });
    };
    ASSERT_TRUE(TestSupport::waitFor([&] { return !control->changes(which).reading; }, std::chrono::seconds(30)));
    {
        SCOPED_TRACE("nothing being read");
        Answer answer;
        ask(answer);
        EXPECT_TRUE(answer.came && answer.inTime);
        EXPECT_EQ(answer.control, control);
    }
    {
        SCOPED_TRACE("an app that gives it once asked");
        HeldSelectionOwner owner(which, "these");
        ASSERT_TRUE(owner.claim());
        ASSERT_TRUE(TestSupport::waitFor([&] { return control->changes(which).reading; }, std::chrono::seconds(30)));
        Answer answer;
        ask(answer);
        EXPECT_FALSE(answer.came) << "answered before the content was read";
        ASSERT_TRUE(owner.give());
        EXPECT_TRUE(TestSupport::waitFor([&] { return answer.came; }, std::chrono::seconds(30))) << "the content read was not taken";
        EXPECT_TRUE(answer.inTime);
        EXPECT_EQ(control->text(which).toStdString(), "these");
        EXPECT_FALSE(control->changes(which).reading);
    }
    {
        SCOPED_TRACE("an app that never gives it");
        HeldSelectionOwner owner(which, "never");
        ASSERT_TRUE(owner.claim());
        ASSERT_TRUE(TestSupport::waitFor([&] { return control->changes(which).reading; }, std::chrono::seconds(30)));
        Answer answer;
        ask(answer);
        clock.advance(deadline - std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.came) << "gave up before the deadline";
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_TRUE(answer.came) << "still waiting at the deadline";
        EXPECT_FALSE(answer.inTime);
        // Given now: data-control's own read (its deadline is on the real clock) ends with it.
        ASSERT_TRUE(owner.give());
        EXPECT_TRUE(TestSupport::waitFor([&] { return !control->changes(which).reading; }, std::chrono::seconds(30)));
    }
}

namespace {
/// sway's answer to an IPC query ("get_tree", "get_outputs"), as JSON.
QJsonDocument swayQuery(const QString& type)
{
    QProcess query;
    query.start(QStringLiteral("swaymsg"), {QStringLiteral("-s"), DesktopSession::current().swaySocket, QStringLiteral("-t"), type, QStringLiteral("-r")});
    query.waitForFinished(10000);
    return QJsonDocument::fromJson(query.readAllStandardOutput());
}

QRect swayRect(const QJsonObject& r)
{
    return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(), r.value(QStringLiteral("width")).toInt(),
                 r.value(QStringLiteral("height")).toInt());
}

/// The first node of sway's tree that `matches`, none while it has none.
std::optional<QJsonObject> swayFind(const std::function<bool(const QJsonObject&)>& matches)
{
    std::function<std::optional<QJsonObject>(const QJsonObject&)> find = [&](const QJsonObject& node) -> std::optional<QJsonObject> {
        if (matches(node))
            return node;
        for (const QString& list : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")})
            for (const QJsonValue& child : node.value(list).toArray())
                if (auto found = find(child.toObject()))
                    return found;
        return std::nullopt;
    };
    return find(swayQuery(QStringLiteral("get_tree")).object());
}

/// The node whose name is `title`.
std::optional<QJsonObject> swayNode(const QString& title)
{
    return swayFind([&](const QJsonObject& node) { return node.value(QStringLiteral("name")).toString() == title; });
}
}

// A floating panel on a compositor with sway's IPC: the rules installed at start keep it off the
// focus (the user's window keeps it, as its own focus watcher counts) and put it where the app
// asks, over every workspace.
TEST_F(WaylandRoutes, PanelKeepsOffTheFocusInItsPlace)
{
    if (DesktopSession::current().swaySocket.isEmpty())
        GTEST_SKIP() << "no compositor rules here: panels show only while Quorvel is active";
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        GTEST_SKIP() << "the panel is a window of this process: runs as a Wayland client (WaylandPanels.sway)";
    ASSERT_TRUE(WaylandPanelRules::install());
    ASSERT_TRUE(TestSupport::waitFor([] { return WaylandPanelRules::rulesInPlace(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(WaylandPanelRules::mayShow()) << "with the rules in place a panel shows while another app is active";
    // The rules are the panels' alone: the user's window, in front when they were sent (first in
    // this process), is not made sticky (a comma in a rule ran its second half at once, on it).
    const std::optional<QJsonObject> user = swayFind([&](const QJsonObject& node) {
        return node.value(QStringLiteral("pid")).toInteger() == app.pid() && node.value(QStringLiteral("type")).toString() == QLatin1String("con");
    });
    ASSERT_TRUE(user.has_value());
    EXPECT_FALSE(user->value(QStringLiteral("sticky")).toBool()) << "the user's window was made sticky";
    app.command(QStringLiteral("focus-losses-clear"));
    struct Case {
        const char* name;
        QPoint at;
    };
    const Case cases[] = {{"pill", {540, 720}}, {"toast", {900, 40}}, {"pill", {560, 700}} /* placed anew */};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        panel.setAttribute(Qt::WA_ShowWithoutActivating);
        panel.setWindowTitle(WaylandPanelRules::title(QString::fromLatin1(c.name)));
        panel.resize(200, 48);
        WaylandPanelRules::place(panel.windowTitle(), c.at);
        panel.show();
        // Where the compositor has it, as its own tree says.
        const auto where = [&]() -> std::optional<QRect> {
            const std::optional<QJsonObject> node = swayNode(panel.windowTitle());
            return node ? std::optional(swayRect(node->value(QStringLiteral("rect")).toObject())) : std::nullopt;
        };
        std::optional<QRect> rect;
        EXPECT_TRUE(TestSupport::waitFor([&] { rect = where(); return rect && rect->topLeft() == c.at; }, std::chrono::seconds(20)))
            << "panel at " << (rect ? rect->x() : -1) << "," << (rect ? rect->y() : -1);
        EXPECT_TRUE(app.command(QStringLiteral("active")).value(QStringLiteral("active")).toBool()) << "the user's window lost the focus";
        panel.hide();
    }
    EXPECT_EQ(app.command(QStringLiteral("focus-losses")).value(QStringLiteral("losses")).toInt(), 0) << "the user's window lost the keyboard focus";
}

// The app's toasts and hints on sway, as the app shows them (sized to their text, placed on the
// screen Qt reports): each one lies inside the output, its frame and title bar included.
TEST_F(WaylandRoutes, PanelToastsStayInsideTheOutputOnSway)
{
    if (DesktopSession::current().swaySocket.isEmpty())
        GTEST_SKIP() << "sway's rules place the panels";
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        GTEST_SKIP() << "the panel is a window of this process: runs as a Wayland client (WaylandPanels.sway)";
    ASSERT_TRUE(WaylandPanelRules::install());
    ASSERT_TRUE(TestSupport::waitFor([] { return WaylandPanelRules::rulesInPlace(); }, std::chrono::seconds(10)));
    const QJsonArray outputs = swayQuery(QStringLiteral("get_outputs")).array();
    ASSERT_FALSE(outputs.isEmpty());
    const QRect output = swayRect(outputs.first().toObject().value(QStringLiteral("rect")).toObject());
    const auto label = [](const QString& text) {
        auto* l = new QLabel(text);
        l->setWordWrap(true);
        l->setMargin(16);
        return l;
    };
    const QString longText = QStringLiteral("The model could not be loaded because the file on disk is not the one the app expected; ").repeated(4);
    struct Case {
        const char* what;
        FloatingPanel::Kind kind;
        QString text;
    } cases[] = {
        {"an error toast", FloatingPanel::Kind::errorToast, QStringLiteral("Could not delete the file.")},
        {"an error toast with a long reason", FloatingPanel::Kind::errorToast, longText},
        {"an error toast naming a long file", FloatingPanel::Kind::errorToast,
         QStringLiteral("Could not read %1.").arg(QStringLiteral("/home/someone/Documents/Quorvel/Transcripts/").repeated(3) + QStringLiteral("standup.txt"))},
        {"the clipboard toast", FloatingPanel::Kind::clipboardToast, QStringLiteral("Copied to the clipboard")},
        {"a hint", FloatingPanel::Kind::docsHint, longText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FloatingPanel panel(c.kind, label(c.text));
        panel.showPanel();
        const QString caption = WaylandPanelRules::title(FloatingPanel::kindName(c.kind));
        // Its frame with the title bar sway draws above a floating window's content.
        const auto frameOf = [&]() -> std::optional<QRect> {
            const std::optional<QJsonObject> node = swayNode(caption);
            if (!node || !node->value(QStringLiteral("visible")).toBool())
                return std::nullopt;
            QRect frame = swayRect(node->value(QStringLiteral("rect")).toObject());
            frame.setTop(frame.top() - node->value(QStringLiteral("deco_rect")).toObject().value(QStringLiteral("height")).toInt());
            return frame;
        };
        std::optional<QRect> frame;
        ASSERT_TRUE(TestSupport::waitFor([&] { return (frame = frameOf()).has_value(); }, std::chrono::seconds(20))) << "sway never showed it";
        // Placed once mapped: it may land a moment after it shows.
        TestSupport::waitFor([&] { frame = frameOf(); return frame && output.contains(*frame); }, std::chrono::seconds(5));
        ASSERT_TRUE(frame.has_value());
        EXPECT_TRUE(swayNode(caption).value_or(QJsonObject()).value(QStringLiteral("sticky")).toBool()) << "a panel is on every workspace";
        EXPECT_TRUE(output.contains(*frame)) << "at " << frame->x() << "," << frame->y() << " " << frame->width() << "x" << frame->height()
                                             << " on an output of " << output.width() << "x" << output.height();
        panel.hidePanel();
        EXPECT_TRUE(TestSupport::waitFor([&] { return !swayNode(caption).has_value(); }, std::chrono::seconds(20)));
    }
}

// A floating panel on KDE Plasma: the desktop's shell maps it without the focus (KWin never
// activates it, and the user's Qt window keeps the keyboard, as its own focus watcher counts),
// above the user's window, off the taskbar and the switcher, on every desktop, where the app
// places it; shown again (Qt gives it a new surface then), dragged while it shows, and over a
// GTK window that has the focus.
TEST_F(WaylandRoutes, PanelOnPlasmaKeepsOffTheFocusAboveInItsPlace)
{
    if (DesktopSession::current().compositor != DesktopSession::Compositor::kde)
        GTEST_SKIP() << "KDE Plasma's shell: on KWin";
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        GTEST_SKIP() << "the panel is a window of this process: runs as a Wayland client (WaylandPanels.kwin)";
    KWinWindows kwin;
    const QString loaded = kwin.load();
    ASSERT_TRUE(loaded.isEmpty()) << loaded.toStdString();
    ASSERT_TRUE(WaylandPanelRules::install());
    ASSERT_TRUE(TestSupport::waitFor([] { return WaylandPanelRules::rulesInPlace(); }, std::chrono::seconds(10))) << "KWin offers no shell";
    EXPECT_TRUE(WaylandPanelRules::mayShow()) << "with the shell a panel shows while another app is active";
    app.command(QStringLiteral("focus-losses-clear"));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    FloatingPanel dictation(FloatingPanel::Kind::dictation);
    FloatingPanel hint(FloatingPanel::Kind::docsHint);
    FloatingPanel result(FloatingPanel::Kind::agentResult);
    struct Case {
        const char* what;
        FloatingPanel* panel;
        bool compact;
        std::optional<QPoint> draggedTo; ///< the panel's new top left, dragged by its background
    };
    const Case cases[] = {
        {"the dictation pill", &dictation, false, std::nullopt},
        {"a hint at the top right", &hint, false, std::nullopt},
        {"the compact pill, shown again", &dictation, true, std::nullopt},
        {"the agent's result, dragged", &result, false, QPoint(40, 60)},
    };
    std::optional<QJsonObject> panel, user;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString caption = WaylandPanelRules::title(FloatingPanel::kindName(c.panel->kind()));
        c.panel->showPanel(c.compact);
        ASSERT_TRUE(c.panel->isVisible());
        QPoint at = FloatingPanel::placement(c.panel->kind(), available, c.compact).topLeft();
        const auto placedAt = [&](QPoint where) {
            return TestSupport::waitFor([&] {
                panel = kwin.window(caption);
                return panel && QPoint(panel->value(QStringLiteral("x")).toInt(), panel->value(QStringLiteral("y")).toInt()) == where;
            }, std::chrono::seconds(20));
        };
        EXPECT_TRUE(placedAt(at)) << "KWin has it at " << (panel ? QJsonDocument(*panel).toJson().toStdString() : std::string("nothing"));
        if (c.draggedTo) {
            // As the compositor gives them: the pointer's place in the window before it moves.
            const QPoint grab(12, 12), movedBy = *c.draggedTo - at;
            QMouseEvent press(QEvent::MouseButtonPress, grab, at + grab, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent move(QEvent::MouseMove, grab + movedBy, *c.draggedTo + grab, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(c.panel, &press);
            QCoreApplication::sendEvent(c.panel, &move);
            at = *c.draggedTo;
            EXPECT_TRUE(placedAt(at)) << "KWin has it at " << (panel ? QJsonDocument(*panel).toJson().toStdString() : std::string("nothing"));
        }
        ASSERT_TRUE(panel.has_value());
        user = kwin.windowOf(app.pid());
        ASSERT_TRUE(user.has_value());
        EXPECT_FALSE(panel->value(QStringLiteral("active")).toBool());
        EXPECT_TRUE(user->value(QStringLiteral("active")).toBool()) << "the user's window is no longer KWin's active one";
        EXPECT_FALSE(panel->value(QStringLiteral("wantsInput")).toBool());
        EXPECT_GT(panel->value(QStringLiteral("layer")).toInt(), user->value(QStringLiteral("layer")).toInt()) << "not above the user's window";
        EXPECT_GT(panel->value(QStringLiteral("stackingOrder")).toInt(), user->value(QStringLiteral("stackingOrder")).toInt());
        EXPECT_TRUE(panel->value(QStringLiteral("skipTaskbar")).toBool());
        EXPECT_TRUE(panel->value(QStringLiteral("skipSwitcher")).toBool());
        EXPECT_TRUE(panel->value(QStringLiteral("onAllDesktops")).toBool());
        EXPECT_TRUE(app.command(QStringLiteral("active")).value(QStringLiteral("active")).toBool()) << "the user's window lost the focus";
        c.panel->hidePanel();
        EXPECT_TRUE(TestSupport::waitFor([&] { return !kwin.window(caption); }, std::chrono::seconds(20))) << "the panel did not go";
    }
    EXPECT_EQ(PlasmaPanelSurface::attachedCount(), 0) << "a hidden panel keeps its role";

    // The pointer still reaches a panel (its buttons work), and a click on it leaves the focus
    // where it was.
    {
        SCOPED_TRACE("a click on the pill");
        PressCounter counter;
        const int& presses = counter.presses;
        dictation.installEventFilter(&counter);
        dictation.showPanel();
        const QString caption = WaylandPanelRules::title(FloatingPanel::kindName(FloatingPanel::Kind::dictation));
        const QPoint at = FloatingPanel::placement(FloatingPanel::Kind::dictation, available, false).topLeft();
        ASSERT_TRUE(TestSupport::waitFor([&] {
            panel = kwin.window(caption);
            return panel && panel->value(QStringLiteral("x")).toInt() == at.x() && panel->value(QStringLiteral("y")).toInt() == at.y();
        }, std::chrono::seconds(20)));
        QProcess click;
        click.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_TEST_FIXTURES "/../Wayland/portal_click.py"),
                                                         QString::number(at.x() + 40), QString::number(at.y() + 30)});
        ASSERT_TRUE(TestSupport::waitFor([&] { return click.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
        ASSERT_EQ(click.exitCode(), 0) << click.readAllStandardError().toStdString();
        EXPECT_TRUE(TestSupport::waitFor([&] { return presses > 0; }, std::chrono::seconds(20))) << "the click did not reach the panel";
        EXPECT_TRUE(app.command(QStringLiteral("active")).value(QStringLiteral("active")).toBool()) << "the user's window lost the focus";
        user = kwin.windowOf(app.pid());
        ASSERT_TRUE(user.has_value());
        EXPECT_TRUE(user->value(QStringLiteral("active")).toBool()) << "the click made another window KWin's active one";
        dictation.removeEventFilter(&counter);
        dictation.hidePanel();
        EXPECT_TRUE(TestSupport::waitFor([&] { return !kwin.window(caption); }, std::chrono::seconds(20)));
    }
    EXPECT_EQ(app.command(QStringLiteral("focus-losses")).value(QStringLiteral("losses")).toInt(), 0) << "the user's window lost the keyboard focus";

    // Over a GTK window with the focus.
    GtkWaylandField gtk;
    const QString started = gtk.start();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    std::optional<QJsonObject> gtkWindow;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        gtkWindow = kwin.windowOf(gtk.pid());
        return gtkWindow && gtkWindow->value(QStringLiteral("active")).toBool();
    }, std::chrono::seconds(60))) << "the GTK window did not become the active one";
    const qsizetype activationsBefore = kwin.activations().size();
    dictation.showPanel();
    const QString caption = WaylandPanelRules::title(FloatingPanel::kindName(FloatingPanel::Kind::dictation));
    EXPECT_TRUE(TestSupport::waitFor([&] { return kwin.window(caption).has_value(); }, std::chrono::seconds(20)));
    gtkWindow = kwin.windowOf(gtk.pid());
    ASSERT_TRUE(gtkWindow.has_value());
    EXPECT_TRUE(gtkWindow->value(QStringLiteral("active")).toBool()) << "the GTK window is no longer KWin's active one";
    EXPECT_EQ(kwin.activations().mid(activationsBefore).join(QLatin1String(", ")).toStdString(), "") << "KWin activated another window";
    dictation.hidePanel();
    EXPECT_TRUE(TestSupport::waitFor([&] { return !kwin.window(caption); }, std::chrono::seconds(20)));
    EXPECT_FALSE(kwin.activations().contains(caption)) << "KWin activated a panel";
}

// Panels that draw without pause (the pill's level meter does), shown and hidden again and
// again on the desktop's compositor: a panel hidden while the compositor's frame answer is being
// handled on Qt's frame thread must not free that answer twice (the app aborted in libwayland).
TEST_F(WaylandRoutes, PanelHiddenWhileItDrawsManyTimes)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        GTEST_SKIP() << "the panels are windows of this process: runs as a Wayland client (WaylandPanels.*)";
    ASSERT_TRUE(WaylandPanelRules::install());
    ASSERT_TRUE(TestSupport::waitFor([] { return WaylandPanelRules::rulesInPlace(); }, std::chrono::seconds(10))) << "the panels would not show";
    /// Draws again as soon as it has drawn, counting its frames.
    struct Drawing : QWidget {
        int frames = 0;
        void paintEvent(QPaintEvent*) override
        {
            ++frames;
            QPainter(this).fillRect(rect(), QColor::fromHsv((frames * 7) % 360, 200, 200));
            update();
        }
    };
    const FloatingPanel::Kind kinds[] = {FloatingPanel::Kind::dictation, FloatingPanel::Kind::docsHint, FloatingPanel::Kind::agentResult};
    std::vector<std::unique_ptr<FloatingPanel>> panels;
    std::vector<Drawing*> drawings;
    for (FloatingPanel::Kind kind : kinds) {
        auto* drawing = new Drawing;
        drawing->setMinimumSize(120, 40);
        drawings.push_back(drawing);
        panels.push_back(std::make_unique<FloatingPanel>(kind, drawing));
    }
    constexpr int rounds = 150;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < panels.size(); ++i) {
            FloatingPanel& panel = *panels[i];
            panel.showPanel();
            ASSERT_TRUE(panel.isVisible());
            // Hidden once the compositor has taken a few of its frames (each with its answer to come).
            const int before = drawings[i]->frames;
            ASSERT_TRUE(TestSupport::waitFor([&] { return drawings[i]->frames >= before + 2 + round % 3; }, std::chrono::seconds(30)))
                << "round " << round << ": the panel does not draw";
            panel.hide();
        }
    }
    for (auto& panel : panels)
        EXPECT_TRUE(TestSupport::waitFor([&] { return !panel->isVisible(); }, std::chrono::seconds(10)));
    EXPECT_EQ(PlasmaPanelSurface::attachedCount(), 0) << "a hidden panel keeps its role";
}

// The app's ordinary windows on the desktop's compositor, drawing without pause, closed or hidden
// again and again the ways a person and the app do it: a window closed by the app or at the
// desktop's close button, or hidden by the app; a dialog accepted or rejected (a click repaints
// its button, then it goes); a sheet closed and let go at once. Each one gone while the
// compositor's frame answer was being handled on Qt's frame thread freed that answer twice, and
// libwayland aborted the app. Each still goes as asked, once. (Menus are the toolkit's popups,
// hidden by it at once: not held back; tooltips are shown by a window of the app's, WaylandTooltips.*.)
TEST_F(WaylandRoutes, WindowsClosedWhileTheyDrawManyTimes)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        GTEST_SKIP() << "the windows are this process's: runs as a Wayland client (WaylandWindows.*)";
    WaylandWindowHide::install(); // as the app does at its start
    /// Draws again as soon as it has drawn, counting its frames.
    struct Drawing : QWidget {
        int frames = 0;
        Drawing() { setMinimumSize(160, 60); }
        void paintEvent(QPaintEvent*) override
        {
            ++frames;
            QPainter(this).fillRect(rect(), QColor::fromHsv((frames * 7) % 360, 200, 200));
            update();
        }
    };
    /// A window that says how often it was asked to close.
    struct Window : Drawing {
        int closes = 0;
        void closeEvent(QCloseEvent* event) override
        {
            ++closes;
            Drawing::closeEvent(event);
        }
    };
    Window window;
    window.setWindowTitle(QStringLiteral("Quorvel drawing window"));
    // Each one goes from the drawing of another window: the compositor answers both windows'
    // frames together, so it goes while its own answer may be being handled.
    struct Pacer : Drawing {
        std::function<void()> then;
        void paintEvent(QPaintEvent* event) override
        {
            Drawing::paintEvent(event);
            if (then)
                std::exchange(then, nullptr)();
        }
    } pacer;
    pacer.setWindowTitle(QStringLiteral("Quorvel pacing window"));
    pacer.show();
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Quorvel drawing dialog"));
    auto* inDialog = new Drawing;
    (new QVBoxLayout(&dialog))->addWidget(inDialog);
    int accepted = 0, rejected = 0;
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });
    QObject::connect(&dialog, &QDialog::rejected, [&] { ++rejected; });
    // A dialog closed and let go at once, a new one each time (the app's sheets go so).
    QPointer<QDialog> sheet;
    Drawing* inSheet = nullptr;
    int sheetsLetGo = 0;
    const auto newSheet = [&] {
        sheet = new QDialog(&window);
        sheet->setWindowTitle(QStringLiteral("Quorvel drawing sheet"));
        inSheet = new Drawing;
        (new QVBoxLayout(sheet))->addWidget(inSheet);
        QObject::connect(sheet, &QObject::destroyed, [&] { ++sheetsLetGo; });
        sheet->show();
    };
    struct Case {
        const char* name;
        std::function<QWidget*()> shown;
        std::function<Drawing*()> drawing;
        std::function<void()> show, hide;
        bool fromWindow = false; ///< opens from the window, shown for it
        int times = 0;
    };
    const auto is = [](auto* widget) { return [widget] { return static_cast<QWidget*>(widget); }; };
    const auto drawn = [](Drawing* drawing) { return [drawing] { return drawing; }; };
    std::vector<Case> cases = {
        {"a window the app closes", is(&window), drawn(&window), [&] { window.show(); }, [&] { window.close(); }},
        {"a window the desktop closes", is(&window), drawn(&window), [&] { window.show(); }, [&] { window.windowHandle()->close(); }},
        {"a window the app hides", is(&window), drawn(&window), [&] { window.show(); }, [&] { WaylandWindowHide::hide(&window); }},
        {"a dialog accepted", is(&dialog), drawn(inDialog), [&] { dialog.show(); }, [&] { dialog.accept(); }},
        {"a dialog rejected", is(&dialog), drawn(inDialog), [&] { dialog.show(); }, [&] { dialog.reject(); }},
        {"a dialog closed and let go", [&] { return static_cast<QWidget*>(sheet.data()); }, [&] { return inSheet; }, newSheet, [&] {
             sheet->close();
             sheet->deleteLater();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the app's event loop does next
         }, true},
    };
    constexpr int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases) {
            if (c.fromWindow) {
                window.show();
                ASSERT_TRUE(TestSupport::waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, std::chrono::seconds(30)));
            }
            c.show();
            QPointer<QWidget> shown = c.shown();
            Drawing* drawing = c.drawing();
            ASSERT_TRUE(shown && shown->isVisible()) << c.name;
            // Gone once the compositor has taken a few of its frames (each with its answer to come).
            const int before = drawing->frames;
            ASSERT_TRUE(TestSupport::waitFor([&] { return drawing->frames >= before + 2 + round % 3; }, std::chrono::seconds(30)))
                << "round " << round << ": " << c.name << " does not draw";
            pacer.then = c.hide;
            ASSERT_TRUE(TestSupport::waitFor([&] { return !pacer.then; }, std::chrono::seconds(30))) << "the pacing window does not draw";
            ++c.times;
            ASSERT_TRUE(TestSupport::waitFor([&] { return !shown || !shown->isVisible(); }, std::chrono::seconds(10))) << "round " << round << ": " << c.name << " stays";
            if (c.fromWindow) {
                WaylandWindowHide::hide(&window);
                ASSERT_TRUE(TestSupport::waitFor([&] { return !window.isVisible(); }, std::chrono::seconds(10)));
            }
        }
    }
    EXPECT_EQ(window.closes, cases[0].times + cases[1].times) << "each close reaches the window once";
    EXPECT_EQ(accepted, cases[3].times);
    EXPECT_EQ(rejected, cases[4].times);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(TestSupport::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheetsLetGo == cases[5].times;
    }, std::chrono::seconds(10))) << "sheets let go and kept: " << cases[5].times - sheetsLetGo;
}

// A window that draws again as soon as it has drawn (a frame always in flight), and whose own
// close handling asks `mayClose` whether it may go.
struct CloseAskingWindow : QWidget {
    int frames = 0, closes = 0;
    std::function<bool()> mayClose = [] { return true; };
    CloseAskingWindow() { setMinimumSize(160, 60); }
    void paintEvent(QPaintEvent*) override
    {
        ++frames;
        QPainter(this).fillRect(rect(), QColor::fromHsv((frames * 7) % 360, 200, 200));
        update();
    }
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        event->setAccepted(mayClose());
    }
};

// A window whose own close handling refuses to close stays and draws again; one asked for again
// while it goes (the app's window registry opens it) stays too.
TEST_F(WaylandRoutes, WindowsStayWhenTheirCloseIsRefusedOrTheyAreAskedForAgain)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        GTEST_SKIP() << "the windows are this process's: runs as a Wayland client (WaylandWindows.*)";
    WaylandWindowHide::install();
    bool refuse = true;
    CloseAskingWindow window;
    window.mayClose = [&] { return !refuse; };
    window.setWindowTitle(QStringLiteral("Quorvel refusing window"));
    window.show();
    ASSERT_TRUE(TestSupport::waitFor([&] { return window.frames >= 3; }, std::chrono::seconds(30))) << "the window does not draw";
    // Each close comes with a repaint asked for and not yet made, as for a window closed while it
    // draws, and the toolkit handles that request while the window waits (before the compositor
    // answers its frame), so without drawing it.
    const auto closeWhileARepaintIsPending = [&] {
        window.update();
        window.close();
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    };
    closeWhileARepaintIsPending();
    ASSERT_TRUE(TestSupport::waitFor([&] { return window.closes == 1; }, std::chrono::seconds(10))) << "the close never reached the window";
    int drawn = window.frames;
    EXPECT_TRUE(TestSupport::waitFor([&] { return window.frames >= drawn + 3; }, std::chrono::seconds(30))) << "a window that refused to close draws no more";
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(WaylandWindowHide::isWaiting(&window));

    refuse = false;
    closeWhileARepaintIsPending();
    EXPECT_TRUE(WaylandWindowHide::isWaiting(&window)) << "the window went before its last frame was answered";
    WaylandWindowHide::cancel(&window); // what WindowRegistry::open does for a window open already
    window.show();
    drawn = window.frames;
    EXPECT_TRUE(TestSupport::waitFor([&] { return window.frames >= drawn + 3; }, std::chrono::seconds(30))) << "a window asked for again draws no more";
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.closes, 1) << "a close withdrawn still reached the window";

    window.close();
    EXPECT_TRUE(TestSupport::waitFor([&] { return !window.isVisible(); }, std::chrono::seconds(10)));
    EXPECT_EQ(window.closes, 2);
}

// A window whose own close handling asks first (a "save changes?" dialog run with exec(), its
// loop inside the close) draws behind that dialog while it is open. Refused, it stays and keeps
// drawing; accepted, it goes only once the compositor has answered the frames it drew while it
// asked (or the wait's deadline passed): gone before, the app could abort as above.
TEST_F(WaylandRoutes, WindowsDrawWhileTheirCloseAsksFirst)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        GTEST_SKIP() << "the windows are this process's: runs as a Wayland client (WaylandWindows.*)";
    WaylandWindowHide::install();
    CloseAskingWindow window;
    window.setWindowTitle(QStringLiteral("Quorvel asking window"));

    // What the window did from its answer on: whether the toolkit asked it to draw again (the
    // compositor had answered its last frame) before it went, and when.
    struct Watch : QObject {
        QWidget* widget = nullptr;
        bool answered = false, drawAgainAsked = false, wentAfterTheAnswer = false;
        QElapsedTimer sinceAnswer;
        qint64 wentAfterMs = -1;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (!answered)
                return false;
            if (event->type() == QEvent::UpdateRequest && watched == widget->windowHandle())
                drawAgainAsked = true;
            if (event->type() == QEvent::Hide && watched == widget && !wentAfterTheAnswer) {
                wentAfterTheAnswer = true;
                wentAfterMs = sinceAnswer.elapsed();
            }
            return false;
        }
    } watch;
    watch.widget = &window;
    // Put on after the close wait's own: it sees each event first.
    QCoreApplication::instance()->installEventFilter(&watch);

    struct Case {
        const char* name;
        std::function<void()> close;
        bool mayClose;
    };
    const Case cases[] = {
        {"the app's close, refused", [&] { window.close(); }, false},
        {"the desktop's close, refused", [&] { window.windowHandle()->close(); }, false},
        {"the app's close, accepted", [&] { window.close(); }, true},
        {"the desktop's close, accepted", [&] { window.windowHandle()->close(); }, true},
    };
    constexpr int rounds = 4;
    int closes = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            if (!window.isVisible())
                window.show();
            ASSERT_TRUE(TestSupport::waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, std::chrono::seconds(30)));
            int before = window.frames;
            ASSERT_TRUE(TestSupport::waitFor([&] { return window.frames >= before + 3; }, std::chrono::seconds(30))) << "the window does not draw";

            bool asked = false, drewWhileAsking = false, questionShown = false;
            watch.answered = watch.drawAgainAsked = watch.wentAfterTheAnswer = false;
            window.mayClose = [&] {
                QDialog question(&window);
                question.setWindowTitle(QStringLiteral("Quorvel: save changes?"));
                (new QVBoxLayout(&question))->addWidget(new QLabel(QStringLiteral("Save the changes before closing?")));
                // Run inside the question's own loop, once it is open.
                QTimer::singleShot(0, &question, [&] {
                    questionShown = TestSupport::waitFor([&] { return question.windowHandle() && question.windowHandle()->isExposed(); },
                                                         std::chrono::seconds(30));
                    const int behind = window.frames;
                    drewWhileAsking = TestSupport::waitFor([&] { return window.frames >= behind + 3; }, std::chrono::seconds(30));
                    c.mayClose ? question.accept() : question.reject();
                });
                question.exec();
                asked = true;
                watch.sinceAnswer.start();
                watch.answered = true;
                return question.result() == QDialog::Accepted;
            };
            // As in the test above: a repaint asked for comes with the close and is handled while
            // the window waits, so without drawing.
            window.update();
            c.close();
            QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
            ASSERT_TRUE(TestSupport::waitFor([&] { return asked; }, std::chrono::seconds(60))) << "the close never asked";
            EXPECT_EQ(window.closes, ++closes) << "each close reaches the window once";
            EXPECT_TRUE(questionShown) << "the question did not show";
            EXPECT_TRUE(drewWhileAsking) << "the window drew nothing behind its question";
            if (!c.mayClose) {
                EXPECT_TRUE(window.isVisible());
                EXPECT_FALSE(WaylandWindowHide::isWaiting(&window));
                before = window.frames;
                EXPECT_TRUE(TestSupport::waitFor([&] { return window.frames >= before + 3; }, std::chrono::seconds(30)))
                    << "a window that refused to close draws no more";
                continue;
            }
            ASSERT_TRUE(TestSupport::waitFor([&] { return !window.isVisible(); }, std::chrono::seconds(10))) << "the window stays";
            EXPECT_TRUE(watch.wentAfterTheAnswer);
            EXPECT_TRUE(watch.drawAgainAsked || watch.wentAfterMs >= WaylandWindowHide::deadlineMs)
                << "gone " << watch.wentAfterMs << " ms after the answer without its last frame answered";
        }
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
}

#include "WaylandRoutesTest.moc"
