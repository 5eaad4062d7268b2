#include "Platform/WaylandFrontApp.h"

#include "Platform/AtSpiBusReader.h"
#include "Platform/DesktopSession.h"
#include "Platform/StdoutLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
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
const QString frontWindowEvents = QStringLiteral("org.a11y.atspi.Event.Window");
constexpr quint32 swaySubscribe = 2;
constexpr quint32 swayGetTree = 4;
constexpr quint32 swayWindowEvent = 0x80000003;

struct FrontWindow {
    qint64 pid = 0;
    QString appId; ///< the compositor's app id (sway), empty from the accessibility bus
    QString name;  ///< the window's title (sway) or the app's accessible name
    qint64 swayId = 0;
};

/// The process's program name (its executable's, else /proc/PID/comm), which stands for its class where the compositor
/// gives no app id.
QString programOf(qint64 pid)
{
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (!program.isEmpty())
        return QFileInfo(program).fileName();
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).trimmed();
}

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
class WaylandFrontApp::Worker : public QObject {
    Q_OBJECT
public:
    explicit Worker(WaylandFrontApp* owner) : m_owner(owner) {}

    void begin()
    {
        const QString sway = DesktopSession::current().swaySocket;
        if (!sway.isEmpty())
            connectSway(sway);
        connectAccessibility();
    }

private slots:
    void onActivate(const QDBusMessage& message)
    {
        if (m_swayLive)
            return;
        const qint64 pid = processOf(message.service());
        if (pid <= 0)
            return;
        set(FrontWindow{pid, {}, appName(message.service()), 0}, QStringLiteral("accessibility"));
    }
    void onDeactivate(const QDBusMessage& message)
    {
        if (m_swayLive)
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
        }
    }
    void onSwayGone()
    {
        if (!m_swayLive)
            return;
        m_swayLive = false;
        frontLog(QStringLiteral("The compositor's IPC closed; following the accessibility bus"));
        rescanAccessibility();
    }

private:
    void connectSway(const QString& socket)
    {
        m_sway = new QLocalSocket(this);
        connect(m_sway, &QLocalSocket::readyRead, this, &Worker::onSwayData);
        connect(m_sway, &QLocalSocket::disconnected, this, &Worker::onSwayGone);
        connect(m_sway, &QLocalSocket::errorOccurred, this, &Worker::onSwayGone);
        m_sway->connectToServer(socket);
        if (!m_sway->waitForConnected(2000)) {
            frontLog(QStringLiteral("The compositor's IPC does not answer; following the accessibility bus"));
            return;
        }
        // The compositor knows every window: the accessibility bus's events count only if it goes.
        m_swayLive = true;
        frontLog(QStringLiteral("Following the focused window over the compositor's IPC"));
        // Subscribed first, so that no focus change falls between the tree and the events.
        sendSway(swaySubscribe, QByteArrayLiteral("[\"window\"]"));
        sendSway(swayGetTree, {});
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

    void connectAccessibility()
    {
        m_connection = std::make_unique<AtSpiBusReader::ThreadConnection>(frontCallTimeoutMs);
        if (!m_connection->isConnected()) {
            frontLog(QStringLiteral("The accessibility bus is not reachable: the app in front is not known"));
            return;
        }
        QDBusConnection bus = AtSpiBusReader::bus();
        bus.connect(QString(), QString(), frontWindowEvents, QStringLiteral("Activate"), this, SLOT(onActivate(QDBusMessage)));
        bus.connect(QString(), QString(), frontWindowEvents, QStringLiteral("Deactivate"), this, SLOT(onDeactivate(QDBusMessage)));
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
        if (m_swayLive || !m_connection || !m_connection->isConnected())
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
};

WaylandFrontApp& WaylandFrontApp::instance()
{
    // Kept for the process's life: other threads may ask it at any time, even at exit.
    static WaylandFrontApp* tracker = new WaylandFrontApp;
    return *tracker;
}

WaylandFrontApp::WaylandFrontApp() : d(new Impl) {}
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
    const QString command = programOf(front->pid);
    app.wmClassName = front->appId.isEmpty() ? command : front->appId;
    app.wmClassClass = app.wmClassName;
    app.windowAppId = front->appId;
    app.desktopId = app.wmClassName;
    app.title = front->name;
    return app;
}

#include "WaylandFrontApp.moc"
