#include "Platform/PermissionWatch.h"

#include "Platform/PulseConnection.h"
#include "Platform/WorkPool.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThreadPool>
#include <mutex>

// The connection the sound server's events come on. Its callbacks run on the connection's own
// thread and hand each event to the watch's thread, while there is a watch.
struct PermissionWatch::SoundLink {
    std::mutex mutex;
    PermissionWatch* owner = nullptr; ///< guarded by mutex; none once the watch is gone
    PulseConnection pulse;            ///< last: it goes first, so no callback meets the rest gone

    ~SoundLink()
    {
        if (pulse.loop) {
            PulseConnection::Lock lock(pulse.loop);
            pa_context_set_subscribe_callback(pulse.context, nullptr, nullptr);
            pa_context_set_state_callback(pulse.context, nullptr, nullptr);
        }
        pulse.shutdown();
    }
    void post(void (PermissionWatch::*step)())
    {
        std::lock_guard lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(owner, step, Qt::QueuedConnection);
    }
    /// On the connection's thread, with its loop locked: follow sources and the server.
    void subscribe()
    {
        pa_context_set_state_callback(pulse.context, [](pa_context* context, void* userdata) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
                static_cast<SoundLink*>(userdata)->post(&PermissionWatch::soundServerLost);
        }, this);
        pa_context_set_subscribe_callback(pulse.context, [](pa_context*, pa_subscription_event_type_t event, uint32_t, void* userdata) {
            const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            // A source that comes or goes, or the server's defaults; a source's own changes (its
            // volume, a monitor that starts or stops running) open nothing and close nothing.
            if ((facility == PA_SUBSCRIPTION_EVENT_SOURCE && type != PA_SUBSCRIPTION_EVENT_CHANGE) || facility == PA_SUBSCRIPTION_EVENT_SERVER)
                static_cast<SoundLink*>(userdata)->post(&PermissionWatch::notify);
        }, this);
        if (pa_operation* op = pa_context_subscribe(pulse.context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
                                                    nullptr, nullptr))
            pa_operation_unref(op);
    }
};

PermissionWatch::PermissionWatch(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Match rules only: no call waits for the bus (a sender's name would be looked up first).
        auto* launcher = new QDBusServiceWatcher(QStringLiteral("org.a11y.Bus"), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(launcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &PermissionWatch::notify);
        bus.connect(QString(), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("PropertiesChanged"), this, SLOT(accessibilityStatusChanged()));
    }
    connectSoundServer();
}

PermissionWatch::~PermissionWatch()
{
    if (m_sound) {
        std::lock_guard lock(m_sound->mutex);
        m_sound->owner = nullptr;
    }
}

QString PermissionWatch::soundServerFolder()
{
    // PULSE_SERVER may name the socket ("unix:/path/native"); else the runtime folder's "pulse".
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    if (server.startsWith(QLatin1String("unix:")))
        return QFileInfo(server.mid(5)).absolutePath();
    if (const QString runtime = qEnvironmentVariable("PULSE_RUNTIME_PATH"); !runtime.isEmpty())
        return runtime;
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("pulse"));
}

void PermissionWatch::accessibilityStatusChanged() { notify(); }

void PermissionWatch::notify()
{
    if (m_notifyQueued)
        return;
    m_notifyQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_notifyQueued = false;
        emit changed();
    }, Qt::QueuedConnection);
}

void PermissionWatch::connectSoundServer()
{
    if (m_connecting || m_soundFollowed)
        return;
    m_connecting = true;
    auto link = std::make_shared<SoundLink>();
    link->owner = this;
    m_sound = link;
    WorkPool::instance()->start([link] {
        if (!link->pulse.connect()) {
            link->post(&PermissionWatch::soundServerLost);
            return;
        }
        {
            PulseConnection::Lock lock(link->pulse.loop);
            link->subscribe();
        }
        link->post(&PermissionWatch::soundServerFound);
    });
}

void PermissionWatch::soundServerFound()
{
    m_connecting = false;
    const bool again = m_folder != nullptr;
    if (m_folder) {
        delete m_folder;
        m_folder = nullptr;
    }
    m_soundFollowed = true;
    emit soundServerFollowChanged();
    if (again)
        notify(); // the server is back: the microphone may open again
}

void PermissionWatch::soundServerLost()
{
    const bool wasFollowed = m_soundFollowed;
    m_connecting = false;
    m_soundFollowed = false;
    m_sound.reset(); // its connection's thread ends here, or with the attempt that still holds it
    if (wasFollowed) {
        notify(); // the microphone cannot open now
        emit soundServerFollowChanged();
    }
    // The server's socket appears in its folder when it starts; the folder is made then too
    // when it is not there yet.
    if (!m_folder) {
        m_folder = new QFileSystemWatcher(this);
        connect(m_folder, &QFileSystemWatcher::directoryChanged, this, [this] { connectSoundServer(); });
    }
    const QString folder = soundServerFolder();
    const QString watched = QFileInfo(folder).isDir() ? folder : QFileInfo(folder).absolutePath();
    if (!m_folder->directories().contains(watched)) {
        m_folder->removePaths(m_folder->directories());
        m_folder->addPath(watched);
    }
}

#include "moc_PermissionWatch.cpp"
