#include "Platform/WaylandFrontApp.h"

#include "Platform/AppPaths.h"
#include "Platform/AtSpiBusReader.h"
#include "Platform/DesktopSession.h"
#include "Platform/StdoutLog.h"
#include "Platform/UserProcesses.h"
#include "Platform/WaylandToplevels.h"

#include <atomic>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSaveFile>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <mutex>

#include <sys/types.h>

namespace {
void frontLog(const QString& message) { StdoutLog::line(QStringLiteral("FrontApp"), message); }

constexpr int frontCallTimeoutMs = 500;
// Loading KWin's script is asked once, on this thread, while KWin may still be busy starting or
// drawing for a loaded machine (seen taking more than half a second beside nine busy loops): one
// missed answer would leave an app off the accessibility bus unseen for the app's whole life.
constexpr int kwinScriptLoadTimeoutMs = 10000;
const QString frontWindowEvents = QStringLiteral("org.a11y.atspi.Event.Window");
constexpr quint32 swaySubscribe = 2;
constexpr quint32 swayGetTree = 4;
constexpr quint32 swayWindowEvent = 0x80000003;
constexpr quint32 swayWorkspaceEvent = 0x80000000; ///< also sent, with change "reload", once sway reloaded its configuration

// KWin's view: a script loaded into KWin over its scripting interface calls the tracker at each
// activation with the window's process, class and caption, for every window KWin manages (Wayland
// or XWayland, on the accessibility bus or not). KWin 5 names them clients, KWin 6 windows.
const QString kwinFrontPath = QStringLiteral("/FrontApp");
const QString kwinFrontInterface = QStringLiteral("com.halcyra.app.FrontApp");
const char kwinFrontScript[] = R"(// Tells Quorvel which window KWin has made active (written by Quorvel at its start).
(function () {
    var activated = workspace.windowActivated || workspace.clientActivated;
    function tell(w) {
        callDBus("%1", "%2", "%3", "WindowActivated",
                 JSON.stringify(w ? {pid: w.pid, appId: String(w.resourceClass), caption: String(w.caption)} : {pid: 0}));
    }
    activated.connect(tell);
    tell(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
})();
)";

struct FrontWindow {
    qint64 pid = 0;
    QString appId; ///< the compositor's app id or X11 class (sway, KWin), empty from the accessibility bus
    QString name;  ///< the window's title (sway) or the app's accessible name
    qint64 swayId = 0;
};

bool processAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }
}

struct WaylandFrontApp::Impl {
    mutable std::mutex mutex;
    std::optional<FrontWindow> front;
    QString source;
    std::atomic<bool> started{false};
    std::atomic<bool> selfActive{false};
    QThread* thread = nullptr;
    Worker* worker = nullptr;
};

// Lives on the tracker's thread: every bus call, the compositor's socket and every wait are there.
class WaylandFrontApp::Worker : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.halcyra.app.FrontApp")
public:
    explicit Worker(WaylandFrontApp* owner) : m_owner(owner) {}
    ~Worker() override
    {
        if (!m_kwinPlugin.isEmpty()) {
            QDBusConnection bus(kwinConnectionName());
            bus.call(scriptingCall(QStringLiteral("unloadScript"), {m_kwinPlugin}), QDBus::Block, frontCallTimeoutMs);
        }
        if (!m_kwinScriptFile.isEmpty())
            QFile::remove(m_kwinScriptFile);
        if (m_kwinConnected)
            QDBusConnection::disconnectFromBus(kwinConnectionName());
    }

    void begin()
    {
        const DesktopSession& session = DesktopSession::current();
        if (!session.swaySocket.isEmpty()) {
            if (!connectSway(session.swaySocket))
                connectToplevels();
        } else if (session.compositor == DesktopSession::Compositor::kde) {
            connectKWin();
        } else if (session.compositor != DesktopSession::Compositor::gnome) {
            // wlroots compositors without sway's IPC (and others that have the list).
            connectToplevels();
        }
        connectAccessibility();
    }

public slots:
    /// KWin's script: the window KWin made active (JSON: pid, appId, caption; pid 0 for none).
    Q_SCRIPTABLE void WindowActivated(const QString& window)
    {
        // Only KWin says which window is active (it may have restarted since: asked again).
        if (message().service() != m_kwinOwner) {
            m_kwinOwner = nameOwner(QStringLiteral("org.kde.KWin"));
            if (message().service() != m_kwinOwner)
                return;
        }
        if (!m_kwinLive) {
            m_kwinLive = true;
            frontLog(QStringLiteral("The app in front comes from KWin"));
        }
        const QJsonObject w = QJsonDocument::fromJson(window.toUtf8()).object();
        const qint64 pid = w.value(QStringLiteral("pid")).toInteger();
        if (pid <= 0) {
            std::lock_guard lock(m_owner->d->mutex);
            if (m_owner->d->front) {
                m_owner->d->front.reset();
                notify();
            }
            return;
        }
        set(FrontWindow{pid, w.value(QStringLiteral("appId")).toString(), w.value(QStringLiteral("caption")).toString(), 0}, QStringLiteral("kwin"));
    }

private slots:
    void onActivate(const QDBusMessage& message)
    {
        if (compositorLive())
            return;
        const qint64 pid = processOf(message.service());
        if (pid <= 0)
            return;
        set(FrontWindow{pid, {}, appName(message.service()), 0}, QStringLiteral("accessibility"));
    }
    void onDeactivate(const QDBusMessage& message)
    {
        if (compositorLive())
            return;
        const qint64 pid = processOf(message.service());
        std::lock_guard lock(m_owner->d->mutex);
        if (m_owner->d->front && m_owner->d->front->pid == pid && pid > 0) {
            m_owner->d->front.reset();
            notify();
        }
    }
    void onSwayData()
    {
        m_swayBuffer += m_sway->readAll();
        for (;;) {
            if (m_swayBuffer.size() < 14)
                return;
            const quint32 length = qFromLittleEndian<quint32>(m_swayBuffer.constData() + 6);
            const quint32 type = qFromLittleEndian<quint32>(m_swayBuffer.constData() + 10);
            if (m_swayBuffer.size() < 14 + qsizetype(length))
                return;
            const QJsonDocument doc = QJsonDocument::fromJson(m_swayBuffer.mid(14, length));
            m_swayBuffer.remove(0, 14 + qsizetype(length));
            if (type == swayGetTree)
                takeTree(doc.object());
            else if (type == swaySubscribe && !doc.object().value(QStringLiteral("success")).toBool())
                onSwayGone();
            else if (type == swayWindowEvent)
                takeWindowEvent(doc.object());
            else if (type == swayWorkspaceEvent && doc.object().value(QStringLiteral("change")).toString() == QLatin1String("reload"))
                QMetaObject::invokeMethod(m_owner, [owner = m_owner] { emit owner->compositorReloaded(); }, Qt::QueuedConnection);
        }
    }
    void onSwayGone()
    {
        if (!m_swayLive)
            return;
        m_swayLive = false;
        frontLog(QStringLiteral("The compositor's IPC closed; following the accessibility bus"));
        rescanAccessibility();
        connectToplevels();
    }

private:
    /// Whether the compositor's own view names the app in front (the accessibility bus's events
    /// count only where it does not).
    bool compositorLive() const { return m_swayLive || m_kwinLive || (m_toplevelsLive && !m_toplevelsUnknown); }

    // The compositor's list of every client's windows (wlroots): its active one is in front.
    void connectToplevels()
    {
        if (m_toplevels)
            return;
        m_toplevels = new WaylandToplevels(this);
        connect(m_toplevels, &WaylandToplevels::offered, this, [this] { m_toplevelsLive = true; });
        connect(m_toplevels, &WaylandToplevels::notOffered, this, [] {
            frontLog(QStringLiteral("The compositor has no window list: the app in front comes from the accessibility bus"));
        });
        connect(m_toplevels, &WaylandToplevels::activated, this, [this](qint64 pid, const QString& appId, const QString& title) {
            m_toplevelsUnknown = pid <= 0;
            if (pid > 0) {
                // Each change, by process id: which app the selection and the delivery went by.
                frontLog(QStringLiteral("In front from the window list: pid %1").arg(pid));
                set(FrontWindow{pid, appId, title, 0}, QStringLiteral("toplevels"));
                return;
            }
            // An active window whose process is not known: the accessibility bus may know it.
            {
                std::lock_guard lock(m_owner->d->mutex);
                if (m_owner->d->front) {
                    m_owner->d->front.reset();
                    notify();
                }
            }
            rescanAccessibility();
        });
        connect(m_toplevels, &WaylandToplevels::noneActive, this, [this] {
            m_toplevelsUnknown = false;
            std::lock_guard lock(m_owner->d->mutex);
            if (m_owner->d->front) {
                m_owner->d->front.reset();
                notify();
            }
        });
        connect(m_toplevels, &WaylandToplevels::lost, this, [this] {
            m_toplevelsLive = false;
            frontLog(QStringLiteral("Following the accessibility bus"));
            rescanAccessibility();
        });
        if (!m_toplevels->start())
            frontLog(QStringLiteral("No Wayland display for the compositor's window list"));
    }

    bool connectSway(const QString& socket)
    {
        m_sway = new QLocalSocket(this);
        connect(m_sway, &QLocalSocket::readyRead, this, &Worker::onSwayData);
        connect(m_sway, &QLocalSocket::disconnected, this, &Worker::onSwayGone);
        connect(m_sway, &QLocalSocket::errorOccurred, this, &Worker::onSwayGone);
        m_sway->connectToServer(socket);
        if (!m_sway->waitForConnected(2000)) {
            frontLog(QStringLiteral("The compositor's IPC does not answer"));
            return false;
        }
        // The compositor knows every window: the accessibility bus's events count only if it goes.
        m_swayLive = true;
        frontLog(QStringLiteral("Following the focused window over the compositor's IPC"));
        // Subscribed first, so that no focus change falls between the tree and the events.
        sendSway(swaySubscribe, QByteArrayLiteral("[\"window\", \"workspace\"]"));
        sendSway(swayGetTree, {});
        return true;
    }

    void sendSway(quint32 type, const QByteArray& payload)
    {
        QByteArray message("i3-ipc");
        const quint32 header[2] = {qToLittleEndian(quint32(payload.size())), qToLittleEndian(type)};
        message.append(reinterpret_cast<const char*>(header), sizeof header);
        message.append(payload);
        m_sway->write(message);
    }

    static std::optional<FrontWindow> swayWindow(const QJsonObject& node)
    {
        const qint64 pid = node.value(QStringLiteral("pid")).toInteger();
        if (pid <= 0)
            return std::nullopt;
        QString appId = node.value(QStringLiteral("app_id")).toString();
        if (appId.isEmpty()) // an X11 window under XWayland: its class
            appId = node.value(QStringLiteral("window_properties")).toObject().value(QStringLiteral("class")).toString();
        return FrontWindow{pid, appId, node.value(QStringLiteral("name")).toString(), node.value(QStringLiteral("id")).toInteger()};
    }

    void takeTree(const QJsonObject& root)
    {
        std::function<std::optional<FrontWindow>(const QJsonObject&)> focused = [&](const QJsonObject& node) -> std::optional<FrontWindow> {
            if (node.value(QStringLiteral("focused")).toBool())
                return swayWindow(node);
            for (const QString& list : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")})
                for (const QJsonValue& child : node.value(list).toArray())
                    if (auto found = focused(child.toObject()))
                        return found;
            return std::nullopt;
        };
        if (const auto found = focused(root))
            set(*found, QStringLiteral("sway"));
    }

    void takeWindowEvent(const QJsonObject& event)
    {
        const QString change = event.value(QStringLiteral("change")).toString();
        const QJsonObject container = event.value(QStringLiteral("container")).toObject();
        if (change == QLatin1String("focus")) {
            if (const auto window = swayWindow(container))
                set(*window, QStringLiteral("sway"));
            return;
        }
        if (change == QLatin1String("close")) {
            std::lock_guard lock(m_owner->d->mutex);
            if (m_owner->d->front && m_owner->d->front->swayId == container.value(QStringLiteral("id")).toInteger()) {
                m_owner->d->front.reset();
                notify();
            }
            return;
        }
        if (change == QLatin1String("title")) {
            std::lock_guard lock(m_owner->d->mutex);
            if (m_owner->d->front && m_owner->d->front->swayId == container.value(QStringLiteral("id")).toInteger())
                m_owner->d->front->name = container.value(QStringLiteral("name")).toString();
        }
    }

    QString kwinConnectionName() const { return QStringLiteral("quorvel-front-app-kwin"); }

    static QDBusMessage scriptingCall(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                                           QStringLiteral("org.kde.kwin.Scripting"), method);
        call.setArguments(arguments);
        return call;
    }

    QString nameOwner(const QString& name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
        call << name;
        const QDBusMessage reply = QDBusConnection(kwinConnectionName()).call(call, QDBus::Block, frontCallTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? reply.arguments().first().toString() : QString();
    }

    // Loads the script into KWin, on a session-bus connection of this thread's own whose name
    // the script calls. Each process loads its own (a test and the app it runs may both track).
    void connectKWin()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kwinConnectionName());
        m_kwinConnected = true;
        if (!bus.isConnected())
            return;
        m_kwinOwner = nameOwner(QStringLiteral("org.kde.KWin"));
        if (m_kwinOwner.isEmpty()) {
            frontLog(QStringLiteral("KWin is not on the session bus: the app in front comes from the accessibility bus"));
            return;
        }
        if (!bus.registerObject(kwinFrontPath, this, QDBusConnection::ExportScriptableSlots))
            return;
        const auto folder = AppPaths::ensurePrivateFolder(AppPaths::cacheFolder() + QStringLiteral("/KWin"));
        if (!folder) {
            frontLog(QStringLiteral("No folder for KWin's script: ") + folder.error());
            return;
        }
        // The scripts of processes that ended without unloading theirs (the app does not wait
        // for this thread at quit): KWin would go on calling a name nobody holds.
        const QString prefix = QStringLiteral("quorvel-front-app-");
        for (const QFileInfo& old : QDir(*folder).entryInfoList({prefix + QStringLiteral("*.js")}, QDir::Files)) {
            bool ok = false;
            const qint64 pid = old.completeBaseName().mid(prefix.size()).toLongLong(&ok);
            if (!ok || processAlive(pid))
                continue;
            bus.call(scriptingCall(QStringLiteral("unloadScript"), {old.completeBaseName()}), QDBus::Block, frontCallTimeoutMs);
            QFile::remove(old.filePath());
        }
        const QString plugin = prefix + QString::number(QCoreApplication::applicationPid());
        const QString path = *folder + QLatin1Char('/') + plugin + QStringLiteral(".js");
        m_kwinScriptFile = path;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            frontLog(QStringLiteral("KWin's script could not be written: ") + file.errorString());
            return;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QString::fromLatin1(kwinFrontScript).arg(bus.baseService(), kwinFrontPath, kwinFrontInterface).toUtf8());
        if (!file.commit()) {
            frontLog(QStringLiteral("KWin's script could not be written: ") + file.errorString());
            return;
        }
        const QDBusMessage loaded = bus.call(scriptingCall(QStringLiteral("loadScript"), {path, plugin}), QDBus::Block, kwinScriptLoadTimeoutMs);
        if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0) {
            frontLog(QStringLiteral("KWin did not load its script: the app in front comes from the accessibility bus"));
            return;
        }
        m_kwinPlugin = plugin;
        bus.call(scriptingCall(QStringLiteral("start"), {}), QDBus::Block, kwinScriptLoadTimeoutMs);
    }

    void connectAccessibility()
    {
        m_connection = std::make_unique<AtSpiBusReader::ThreadConnection>(frontCallTimeoutMs);
        if (!m_connection->isConnected()) {
            frontLog(QStringLiteral("The accessibility bus is not reachable: the app in front is not known"));
            return;
        }
        QDBusConnection bus = AtSpiBusReader::bus();
        m_connection->listen(frontWindowEvents, QStringLiteral("Activate"), this, SLOT(onActivate(QDBusMessage)));
        m_connection->listen(frontWindowEvents, QStringLiteral("Deactivate"), this, SLOT(onDeactivate(QDBusMessage)));
        // Apps send only the events somebody has asked the registry for.
        for (const char* name : {"window:activate", "window:deactivate"}) {
            QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                                                  QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
            message << QString::fromLatin1(name) << QStringList();
            bus.asyncCall(message, frontCallTimeoutMs);
        }
        rescanAccessibility();
    }

    // The app whose window says it is active now, for the time before the first event.
    void rescanAccessibility()
    {
        if (compositorLive() || !m_connection || !m_connection->isConnected())
            return;
        const AtSpiBusReader::Node registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
        const qint64 self = QCoreApplication::applicationPid();
        for (const AtSpiBusReader::Node& app : AtSpiBusReader::children(registry)) {
            const qint64 pid = processOf(app.service);
            if (pid <= 0 || pid == self)
                continue;
            for (const AtSpiBusReader::Node& window : AtSpiBusReader::children(app))
                if (AtSpiBusReader::hasState(window, AtSpiBusReader::stateActive)) {
                    std::lock_guard lock(m_owner->d->mutex);
                    if (m_owner->d->front)
                        return; // an event came meanwhile: it is newer
                    m_owner->d->front = FrontWindow{pid, {}, AtSpiBusReader::name(app).value_or(QString()), 0};
                    m_owner->d->source = QStringLiteral("accessibility");
                    notify();
                    return;
                }
        }
    }

    QString appName(const QString& service)
    {
        if (auto it = m_names.constFind(service); it != m_names.constEnd())
            return *it;
        const QString name = AtSpiBusReader::name({service, QStringLiteral("/org/a11y/atspi/accessible/root")}).value_or(QString());
        m_names.insert(service, name);
        return name;
    }

    qint64 processOf(const QString& sender)
    {
        if (sender.isEmpty())
            return 0;
        if (auto it = m_pids.constFind(sender); it != m_pids.constEnd())
            return *it;
        const qint64 pid = AtSpiBusReader::processOfName(sender, frontCallTimeoutMs);
        if (m_pids.size() > 4096) {
            m_pids.clear();
            m_names.clear();
        }
        m_pids.insert(sender, pid);
        return pid;
    }

    void set(const FrontWindow& front, const QString& source)
    {
        std::lock_guard lock(m_owner->d->mutex);
        const bool changed = !m_owner->d->front || m_owner->d->front->pid != front.pid || m_owner->d->front->appId != front.appId;
        m_owner->d->front = front;
        m_owner->d->source = source;
        if (changed)
            notify();
    }

    // Under the owner's lock.
    void notify()
    {
        WaylandFrontApp* owner = m_owner;
        QMetaObject::invokeMethod(owner, [owner] { emit owner->frontChanged(); }, Qt::QueuedConnection);
    }

    WaylandFrontApp* m_owner;
    std::unique_ptr<AtSpiBusReader::ThreadConnection> m_connection;
    QHash<QString, qint64> m_pids;
    QHash<QString, QString> m_names;
    QLocalSocket* m_sway = nullptr;
    QByteArray m_swayBuffer;
    bool m_swayLive = false;
    bool m_kwinConnected = false;
    QString m_kwinOwner;  ///< KWin's unique name on the session bus: the only caller believed
    QString m_kwinPlugin; ///< the script's name in KWin, once loaded
    QString m_kwinScriptFile;
    bool m_kwinLive = false;
    WaylandToplevels* m_toplevels = nullptr;
    bool m_toplevelsLive = false;
    bool m_toplevelsUnknown = false; ///< the active window's process was not found
};

WaylandFrontApp& WaylandFrontApp::instance()
{
    // Kept for the process's life: other threads may ask it at any time, even at exit.
    static WaylandFrontApp* tracker = new WaylandFrontApp;
    return *tracker;
}

namespace {
std::atomic<WaylandFrontApp*> madeTracker{nullptr};
}

WaylandFrontApp::WaylandFrontApp() : d(new Impl) { madeTracker = this; }

std::optional<X11App> WaylandFrontApp::frontmostIfFollowing()
{
    WaylandFrontApp* tracker = madeTracker.load();
    return tracker && tracker->isStarted() ? tracker->frontmost() : std::nullopt;
}
WaylandFrontApp::~WaylandFrontApp() = default;

void WaylandFrontApp::start()
{
    if (!DesktopSession::current().isWayland() || d->started.exchange(true))
        return;
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        d->selfActive = gui->applicationState() == Qt::ApplicationActive;
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            const bool active = state == Qt::ApplicationActive;
            if (d->selfActive.exchange(active) != active)
                emit frontChanged();
        });
    }
    d->thread = new QThread;
    d->thread->setObjectName(QStringLiteral("FrontApp"));
    d->worker = new Worker(this);
    d->worker->moveToThread(d->thread);
    // The worker, its bus connection and its socket go with the thread's end.
    connect(d->thread, &QThread::finished, d->worker, &QObject::deleteLater);
    d->thread->start();
    // At quit the thread is told to end, not waited for: a call in progress ends within its
    // deadline, and then the thread closes its connections before the process's own go.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (d->thread)
                d->thread->quit();
        });
    Worker* worker = d->worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->begin(); }, Qt::QueuedConnection);
}

bool WaylandFrontApp::isStarted() const { return d->started; }

QString WaylandFrontApp::source() const
{
    std::lock_guard lock(d->mutex);
    return d->source;
}

std::optional<X11App> WaylandFrontApp::frontmost() const
{
    const qint64 self = QCoreApplication::applicationPid();
    std::optional<FrontWindow> front;
    if (d->selfActive) {
        front = FrontWindow{self, QGuiApplication::desktopFileName(), QCoreApplication::applicationName(), 0};
    } else {
        std::lock_guard lock(d->mutex);
        front = d->front;
        // Quorvel's own window lost the focus to a window the events have not named yet.
        if (front && front->pid == self)
            front.reset();
    }
    if (!front || !processAlive(front->pid))
        return std::nullopt;
    X11App app;
    app.pid = front->pid;
    // The program's name stands for its class where the compositor gives no app id.
    app.wmClassName = front->appId.isEmpty() ? UserProcesses().program(front->pid) : front->appId;
    app.wmClassClass = app.wmClassName;
    app.windowAppId = front->appId;
    app.desktopId = app.wmClassName;
    app.title = front->name;
    return app;
}

#include "WaylandFrontApp.moc"
