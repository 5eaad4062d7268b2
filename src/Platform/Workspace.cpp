#include "Platform/Workspace.h"

#include "Platform/BackgroundWork.h"
#include "Platform/Clock.h"
#include "Platform/DesktopApps.h"
#include "Platform/DesktopWaits.h"
#include "Platform/DesktopSession.h"
#include "Platform/WaylandFrontApp.h"
#include "Platform/SharedRegistry.h"
#include "Platform/UserProcesses.h"
#include "Platform/X11FrontApp.h"
#include "Platform/X11ProcessSetup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSocketNotifier>
#include <QSet>
#include <QStandardPaths>
#include <atomic>
#include <mutex>
#include <utility>

// X11 headers define None, Bool, Status...: keep them after every Qt header.
#include <X11/Xlib.h>

namespace {

struct DesktopIndexEntry {
    QString id;
    QString path;
    QString name;
    QString startupWMClass;
};

/// The application id of a Flatpak sandboxed process, from its /.flatpak-info.
QString flatpakApplicationId(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/root/.flatpak-info").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inApp = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inApp = line == QLatin1String("[Application]");
        else if (inApp && line.startsWith(QLatin1String("name=")))
            return line.mid(5).trimmed();
    }
    return {};
}

} // namespace

// Every desktop file's id, name and window class, read again when a folder changes.
struct Workspace::DesktopIndex {
    QMutex mutex;
    QList<DesktopIndexEntry> entries;
    QHash<QString, qint64> stamps;
};

// What the reads of the app in front and of a window's app need: shared with a read still
// running on another thread, so it outlives the workspace that started it.
struct Workspace::Reads {
    QStringList applicationDirs;
    mutable DesktopIndex index;
    bool wayland = false;
    std::atomic<bool> x11{false}; // cleared when the display turns out not to answer, while reads may run
};

struct Workspace::X11 {
    Display* watch = nullptr; // root-window property events only; reads go through X11FrontApp
    Atom netActiveWindow = 0;
    Atom netClientList = 0;

    ~X11()
    {
        if (watch)
            X11ProcessSetup::closeConnection(watch);
    }
};

Workspace& Workspace::shared()
{
    return SharedRegistry::get<Workspace>();
}

ProcessWatcher& Workspace::processes()
{
    return SharedRegistry::get<ProcessWatcher>([] {
        auto watcher = std::make_unique<ProcessWatcher>();
        // What an application does as it starts and quits: its windows come and go, and it
        // connects to the session bus and leaves it.
        QObject::connect(&Workspace::shared(), &Workspace::windowsChanged, watcher.get(), &ProcessWatcher::desktopChanged);
        watcher->followSessionBusClients();
        return watcher;
    });
}

Workspace::Workspace(NoDisplay, QObject* parent)
    : QObject(parent)
    , m_reads(std::make_shared<Reads>())
    , m_unavailableReason(QStringLiteral("No desktop workspace is connected."))
{
    qRegisterMetaType<Workspace::RunningApplication>();
}

Workspace::Workspace(QStringList applicationDirs, QObject* parent)
    : QObject(parent)
    , m_reads(std::make_shared<Reads>())
{
    qRegisterMetaType<Workspace::RunningApplication>();
    m_reads->applicationDirs = applicationDirs.isEmpty() ? DesktopApps::applicationFolders() : std::move(applicationDirs);

    if (DesktopSession::current().isWayland()) {
        // The compositor's IPC or the accessibility bus say which app is in front (Platform/WaylandFrontApp).
        WaylandFrontApp& tracker = WaylandFrontApp::instance();
        tracker.start();
        m_wayland = true;
        m_reads->wayland = true;
        connect(&tracker, &WaylandFrontApp::frontChanged, this, &Workspace::frontChanged);
        m_front = frontmostApplication();
        if (m_front) {
            m_lastActivePid = m_front->processIdentifier;
            m_lastActiveBundle = m_front->bundleIdentifier;
        }
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        m_unavailableReason = QStringLiteral("No X11 display is available (DISPLAY is not set).");
        return;
    }
    // Connecting to the display waits for it to answer, and so does every question after: an X
    // server busy with another client (a browser starting) would hold the app's start, its first
    // window frozen, for as long. The connection that follows the root window's events, the app
    // in front and whether a window manager keeps it are made and read off the main thread;
    // until the display has answered, the workspace counts as there, and reads on demand.
    m_reads->x11 = true;
    connect(this, &Workspace::windowsChanged, this, &Workspace::readOpenApplications);
    QPointer<Workspace> self(this);
    DesktopWaits::pool().start([self, reads = m_reads, display] {
        struct Connected {
            std::shared_ptr<X11> x;
            std::optional<RunningApplication> front;
            bool followed = true;
        };
        auto connected = std::make_shared<Connected>();
        auto x = std::make_shared<X11>();
        // Reading (X11FrontApp) also sets up the handling of errors for vanished windows.
        if (X11FrontApp::hasDisplay())
            x->watch = X11ProcessSetup::openConnection(display.constData());
        if (x->watch) {
            x->netActiveWindow = XInternAtom(x->watch, "_NET_ACTIVE_WINDOW", False);
            x->netClientList = XInternAtom(x->watch, "_NET_CLIENT_LIST", False);
            // Follow _NET_ACTIVE_WINDOW on the root window through a connection of its own.
            XSelectInput(x->watch, DefaultRootWindow(x->watch), PropertyChangeMask);
            XFlush(x->watch);
            connected->x = std::move(x);
            connected->front = frontmostOf(*reads);
            connected->followed = X11FrontApp::windowManagerRuns();
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, connected, display] {
            if (!self) {
                // Closing says goodbye to the display, which may be busy still.
                if (connected->x)
                    DesktopWaits::pool().start([x = connected->x]() mutable { x.reset(); });
                return;
            }
            self->connectedToDisplay(connected->x, connected->front, connected->followed, QString::fromLocal8Bit(display));
        }, Qt::QueuedConnection);
    });
}

void Workspace::connectedToDisplay(std::shared_ptr<X11> x, const std::optional<RunningApplication>& front, bool switchesFollowed,
                                   const QString& display)
{
    if (!x) {
        m_reads->x11 = false;
        m_unavailableReason = QStringLiteral("The X11 display %1 does not answer.").arg(display);
        return;
    }
    m_x = std::move(x);
    m_notifier = new QSocketNotifier(ConnectionNumber(m_x->watch), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Workspace::drainEvents);
    m_switchesFollowed = switchesFollowed;
    if (!m_frontReading) {
        m_front = front;
        if (m_front) {
            m_lastActivePid = m_front->processIdentifier;
            m_lastActiveBundle = m_front->bundleIdentifier;
        }
    }
    readOpenApplications();
    // Events that came while the connection was being made wait in its queue.
    drainEvents();
}

Workspace::~Workspace() = default;

QStringList Workspace::applicationDirs() const { return m_reads->applicationDirs; }

bool Workspace::isAvailable() const { return m_reads->x11 || m_wayland; }

void Workspace::drainEvents()
{
    if (!m_x)
        return;
    bool activeChanged = false;
    bool windows = false;
    while (XPending(m_x->watch) > 0 && !X11ProcessSetup::connectionLost(m_x->watch)) {
        XEvent event;
        XNextEvent(m_x->watch, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == m_x->netActiveWindow)
            activeChanged = true;
        if (event.type == PropertyNotify && event.xproperty.atom == m_x->netClientList)
            windows = true;
    }
    if (X11ProcessSetup::connectionLost(m_x->watch) && m_notifier) {
        // The server went away: its socket would wake this thread from now on for nothing.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
        return;
    }
    if (windows)
        emit windowsChanged();
    if (activeChanged)
        frontChanged();
}

void Workspace::frontChanged()
{
    // The app in front is read on a thread of its own: the X server, busy drawing an app that
    // is starting, may take hundreds of milliseconds for each of the round trips, and the
    // starting process's environment waits for its memory lock. One read at a time; a change
    // that comes meanwhile gets a read of its own once it is done, so the last one counts.
    if (m_frontReading) {
        m_frontAgain = true;
        return;
    }
    m_frontReading = true;
    QPointer<Workspace> self(this);
    DesktopWaits::pool().start([self, reads = m_reads] {
        const auto front = frontmostOf(*reads);
        // Without a window manager keeping _NET_ACTIVE_WINDOW no event says when the app in
        // front changes.
        const bool followed = !reads->x11 || X11FrontApp::windowManagerRuns();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, front, followed] {
            if (self)
                self->frontRead(front, followed);
        }, Qt::QueuedConnection);
    });
}

void Workspace::frontRead(const std::optional<RunningApplication>& front, bool switchesFollowed)
{
    m_frontReading = false;
    m_front = front;
    m_switchesFollowed = switchesFollowed;
    if (std::exchange(m_frontAgain, false))
        frontChanged();
    if (!front) {
        // Nothing active (the desktop itself): the next app to come forward counts as activated.
        m_lastActivePid = -1;
        m_lastActiveBundle.clear();
        return;
    }
    if (front->processIdentifier == m_lastActivePid && front->bundleIdentifier == m_lastActiveBundle)
        return; // another window of the same app
    m_lastActivePid = front->processIdentifier;
    m_lastActiveBundle = front->bundleIdentifier;
    emit applicationActivated(*front);
}

QList<Workspace::RunningApplication> Workspace::openApplications()
{
    readOpenApplications();
    return m_open;
}

void Workspace::readOpenApplications()
{
    // Each window of the list is several round trips to the X server, which may be busy with
    // another client for as long as it pleases.
    if (!m_reads->x11)
        return;
    if (m_openReading) {
        m_openAgain = true;
        return;
    }
    m_openReading = true;
    QPointer<Workspace> self(this);
    DesktopWaits::pool().start([self, reads = m_reads] {
        QList<RunningApplication> apps;
        for (unsigned long window : X11FrontApp::clientWindows())
            if (const auto app = applicationOf(*reads, quint64(window)))
                apps << *app;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, apps] {
            if (!self)
                return;
            self->m_openReading = false;
            const bool changed = !(apps == self->m_open);
            self->m_open = apps;
            if (std::exchange(self->m_openAgain, false))
                self->readOpenApplications();
            if (changed)
                emit self->openApplicationsChanged();
        }, Qt::QueuedConnection);
    });
}

quint64 Workspace::activeWindow() const
{
    if (!m_reads->x11)
        return 0;
    return quint64(X11FrontApp::activeWindow());
}

std::optional<Workspace::RunningApplication> Workspace::frontmostApplication() const { return frontmostOf(*m_reads); }

std::optional<Workspace::RunningApplication> Workspace::followedFrontmostApplication()
{
    if (!m_reads->x11 && !m_wayland)
        return frontmostApplication(); // a stand-in's, or none
    if (!m_switchesFollowed)
        frontChanged();
    return m_front;
}

void Workspace::askFrontmostApplication(QObject* context, Clock& clock, std::chrono::milliseconds deadline,
                                        std::function<void(FrontAnswer)> then) const
{
    if (!m_reads->x11 && !m_wayland) {
        then(frontmostApplication()); // a stand-in's, or none
        return;
    }
    BackgroundWork::runWithin<std::optional<RunningApplication>>(context, clock, deadline, [reads = m_reads] { return frontmostOf(*reads); },
                                                                 std::move(then), &DesktopWaits::pool());
}

void Workspace::askRunningApplication(const QString& bundleIdentifier, QObject* context, Clock& clock, std::chrono::milliseconds deadline,
                                      std::function<void(std::optional<RunningApplication>)> then) const
{
    if (!m_reads->x11 || bundleIdentifier.isEmpty()) {
        then(std::nullopt);
        return;
    }
    BackgroundWork::runWithin<std::optional<RunningApplication>>(
        context, clock, deadline, [reads = m_reads, bundleIdentifier] { return runningOf(*reads, bundleIdentifier); },
        [then = std::move(then)](std::optional<std::optional<RunningApplication>> app) { then(app.value_or(std::nullopt)); },
        &DesktopWaits::pool());
}

void Workspace::activateOffThread(const RunningApplication& app, QObject* context, Clock& clock, std::chrono::milliseconds deadline,
                                  std::function<void(bool)> then) const
{
    if (!m_reads->x11 || app.windowId == 0) {
        then(false);
        return;
    }
    const auto window = (unsigned long)app.windowId;
    BackgroundWork::runWithin<bool>(context, clock, deadline, [window] { return X11FrontApp::activateWindow(window); },
                                    [then = std::move(then)](std::optional<bool> sent) { then(sent.value_or(false)); }, &DesktopWaits::pool());
}

std::optional<Workspace::RunningApplication> Workspace::frontmostOf(const Reads& reads)
{
    if (reads.wayland) {
        const auto seen = WaylandFrontApp::instance().frontmost();
        return seen ? std::optional(describe(reads, *seen)) : std::nullopt;
    }
    if (!reads.x11)
        return std::nullopt;
    return applicationOf(reads, quint64(X11FrontApp::activeWindow()));
}

std::optional<Workspace::RunningApplication> Workspace::applicationForWindow(quint64 window) const
{
    return applicationOf(*m_reads, window);
}

std::optional<Workspace::RunningApplication> Workspace::applicationOf(const Reads& reads, quint64 window)
{
    if (!reads.x11 || window == 0)
        return std::nullopt;
    const auto seen = X11FrontApp::describeWindow((unsigned long)window);
    if (!seen)
        return std::nullopt;
    return describe(reads, *seen);
}

Workspace::RunningApplication Workspace::describe(const Reads& reads, const X11App& window)
{
    const X11App* seen = &window;
    RunningApplication app;
    app.windowId = seen->windowId;
    app.processIdentifier = seen->pid;
    app.wmClassInstance = seen->wmClassName;
    app.wmClassName = seen->wmClassClass;
    if (const auto entry = entryFor(reads, app.processIdentifier, app.wmClassInstance, app.wmClassName, seen->windowAppId)) {
        app.bundleIdentifier = entry->id;
        app.desktopFilePath = entry->path;
        app.localizedName = entry->name;
    } else {
        app.bundleIdentifier = app.wmClassName;
    }
    if (app.localizedName.isEmpty())
        app.localizedName = app.wmClassName;
    if (app.localizedName.isEmpty())
        app.localizedName = seen->title;
    return app;
}

std::optional<Workspace::RunningApplication> Workspace::runningApplication(const QString& bundleIdentifier) const
{
    if (!m_reads->x11 || bundleIdentifier.isEmpty())
        return std::nullopt;
    return runningOf(*m_reads, bundleIdentifier);
}

std::optional<Workspace::RunningApplication> Workspace::runningOf(const Reads& reads, const QString& bundleIdentifier)
{
    const auto matches = [&](const std::optional<RunningApplication>& app) {
        return app && !isThisApp(*app) && app->bundleIdentifier == bundleIdentifier;
    };
    if (auto front = frontmostOf(reads); matches(front))
        return front;
    for (unsigned long window : X11FrontApp::clientWindows())
        if (auto app = applicationOf(reads, quint64(window)); matches(app))
            return app;
    return std::nullopt;
}

bool Workspace::activate(const RunningApplication& app)
{
    if (!m_reads->x11 || app.windowId == 0)
        return false;
    return X11FrontApp::activateWindow((unsigned long)app.windowId);
}

qint64 Workspace::currentProcessIdentifier() { return QCoreApplication::applicationPid(); }

QString Workspace::currentBundleIdentifier()
{
    QString id = QGuiApplication::desktopFileName();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id.isEmpty() ? QCoreApplication::applicationName() : id;
}

bool Workspace::isThisApp(const RunningApplication& app)
{
    return app.processIdentifier != 0 && app.processIdentifier == currentProcessIdentifier();
}

std::optional<Workspace::DesktopEntry> Workspace::readDesktopFile(const QString& path, const QString& id)
{
    const auto values = DesktopApps::readEntryGroup(path);
    if (values.isEmpty())
        return std::nullopt;
    return DesktopEntry{id, path, values.value(QStringLiteral("Name"))};
}

std::optional<Workspace::DesktopEntry> Workspace::entryById(const Reads& reads, const QString& id)
{
    for (const QString& dir : reads.applicationDirs) {
        // "a-b-c" may be "a-b-c.desktop" or a file in a sub-folder ("a/b-c.desktop").
        const QString direct = dir + QLatin1Char('/') + id + QStringLiteral(".desktop");
        if (QFileInfo::exists(direct))
            return readDesktopFile(direct, id);
    }
    return std::nullopt;
}

// How a window's app is matched with a desktop file, first match wins:
//  1. the id the window publishes (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE);
//  2. the desktop file the process was launched from (GIO_LAUNCHED_DESKTOP_FILE, valid for
//     that pid; BAMF_DESKTOP_FILE_HINT), or its Flatpak application id;
//  3. a desktop file whose StartupWMClass equals the WM_CLASS class, then the instance;
//  4. a desktop file whose id equals the class or instance (ignoring case), then one whose id's
//     last dotted part does ("org.mozilla.firefox" for "firefox").
// Folders are searched in order, so a user's own file hides a system one of the same id.
std::optional<Workspace::DesktopEntry> Workspace::desktopEntryFor(qint64 pid, const QString& wmInstance,
                                                                  const QString& wmClass,
                                                                  const QString& windowAppId) const
{
    return entryFor(*m_reads, pid, wmInstance, wmClass, windowAppId);
}

std::optional<Workspace::DesktopEntry> Workspace::entryFor(const Reads& reads, qint64 pid, const QString& wmInstance,
                                                           const QString& wmClass, const QString& windowAppId)
{
    if (!windowAppId.isEmpty()) {
        QString id = windowAppId;
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        if (auto entry = entryById(reads, id))
            return entry;
        return DesktopEntry{id, {}, {}};
    }

    if (pid > 0) {
        const auto env = UserProcesses().environment(pid);
        const QByteArray launched = env.value("GIO_LAUNCHED_DESKTOP_FILE");
        const QByteArray launchedPid = env.value("GIO_LAUNCHED_DESKTOP_FILE_PID");
        QString path;
        if (!launched.isEmpty() && (launchedPid.isEmpty() || launchedPid.toLongLong() == pid))
            path = QString::fromLocal8Bit(launched);
        else if (!env.value("BAMF_DESKTOP_FILE_HINT").isEmpty())
            path = QString::fromLocal8Bit(env.value("BAMF_DESKTOP_FILE_HINT"));
        if (!path.isEmpty() && path.endsWith(QLatin1String(".desktop")) && QFileInfo(path).isFile()) {
            if (auto entry = readDesktopFile(path, DesktopApps::desktopIdForPath(path, reads.applicationDirs)))
                return entry;
        }
        const QString flatpak = flatpakApplicationId(pid);
        if (!flatpak.isEmpty()) {
            if (auto entry = entryById(reads, flatpak))
                return entry;
            return DesktopEntry{flatpak, {}, {}};
        }
    }

    if (wmClass.isEmpty() && wmInstance.isEmpty())
        return std::nullopt;

    // Index of every desktop file, rebuilt when a folder changes.
    QMutexLocker lock(&reads.index.mutex);
    QList<DesktopIndexEntry>* index = &reads.index.entries;
    bool stale = index->isEmpty();
    if (!stale) {
        for (const QString& dir : reads.applicationDirs) {
            const qint64 stamp = QFileInfo(dir).lastModified().toMSecsSinceEpoch();
            if (reads.index.stamps.value(dir, -2) != stamp) {
                stale = true;
                break;
            }
        }
    }
    if (stale) {
        index->clear();
        for (const QString& dir : reads.applicationDirs)
            reads.index.stamps.insert(dir, QFileInfo(dir).lastModified().toMSecsSinceEpoch());
        for (const DesktopApps::Entry& e : DesktopApps::entries(reads.applicationDirs)) {
            if (e.values.isEmpty() || e.values.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                continue;
            if (e.values.value(QStringLiteral("Type"), QStringLiteral("Application")) != QLatin1String("Application"))
                continue;
            index->append({e.id, e.path, e.values.value(QStringLiteral("Name")), e.values.value(QStringLiteral("StartupWMClass"))});
        }
    }

    auto found = [](const DesktopIndexEntry& e) { return DesktopEntry{e.id, e.path, e.name}; };
    for (const QString& wanted : {wmClass, wmInstance}) {
        if (wanted.isEmpty())
            continue;
        for (const auto& e : std::as_const(*index))
            if (e.startupWMClass == wanted)
                return found(e);
    }
    for (const QString& wanted : {wmClass, wmInstance}) {
        if (wanted.isEmpty())
            continue;
        for (const auto& e : std::as_const(*index))
            if (e.id.compare(wanted, Qt::CaseInsensitive) == 0)
                return found(e);
    }
    for (const QString& wanted : {wmClass, wmInstance}) {
        if (wanted.isEmpty())
            continue;
        for (const auto& e : std::as_const(*index))
            if (e.id.section(QLatin1Char('.'), -1).compare(wanted, Qt::CaseInsensitive) == 0)
                return found(e);
    }
    return std::nullopt;
}

#include "moc_Workspace.cpp"
