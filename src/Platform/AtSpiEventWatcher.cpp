#include "Platform/AtSpiEventWatcher.h"

#include "Platform/AtSpiBusReader.h"
#include "Platform/StdoutLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QHash>
#include <QThread>
#include <atomic>
#include <mutex>

#undef signals // glib headers use the word
#include <atspi/atspi-constants.h>
#define signals Q_SIGNALS

namespace {
const QString objectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
const QString windowEvents = QStringLiteral("org.a11y.atspi.Event.Window");
// The names apps are told of (they emit only what somebody listens to).
const char* const registeredEvents[] = {"object:state-changed:focused", "window:activate", "object:text-caret-moved",
                                        "object:text-changed"};

QString identityOf(const QString& service, const QString& path) { return service + QLatin1Char(':') + path; }
}

struct AtSpiEventWatcher::Shared {
    std::mutex mutex;
    qint64 pid = 0;
    quint64 generation = 0;
    std::optional<QString> caretSource;
    std::atomic<bool> stopping{false};
};

// Lives on the watcher's thread: every bus call and every wait happens there.
class AtSpiEventWatcher::Worker : public QObject {
    Q_OBJECT
public:
    Worker(std::shared_ptr<Shared> shared, AtSpiEventWatcher* owner) : m_shared(std::move(shared)), m_owner(owner) {}

    // Connects to the accessibility bus and subscribes to the events (once).
    void connectBus()
    {
        if (m_connection)
            return;
        m_connection = std::make_unique<AtSpiBusReader::ThreadConnection>(AtSpiEventWatcher::callTimeoutMs);
        if (!m_connection->isConnected()) {
            StdoutLog::line(QStringLiteral("AtSpi"), QStringLiteral("The accessibility bus is not reachable; no focus events"));
            return;
        }
        QDBusConnection bus = AtSpiBusReader::bus();
        m_connection->listen(objectEvents, QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
        m_connection->listen(windowEvents, QStringLiteral("Activate"), this, SLOT(onWindowActivated(QDBusMessage)));
        m_connection->listen(objectEvents, QStringLiteral("TextCaretMoved"), this, SLOT(onCaretMoved(QDBusMessage)));
        m_connection->listen(objectEvents, QStringLiteral("TextChanged"), this, SLOT(onTextChanged(QDBusMessage)));
        for (const char* name : registeredEvents) {
            QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                                                  QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
            message << QString::fromLatin1(name) << QStringList();
            bus.asyncCall(message, AtSpiEventWatcher::callTimeoutMs);
        }
    }

    // The focused element of the watched process, read afresh: no event goes with it.
    void readFocus(quint64 generation)
    {
        connectBus();
        lookUpFocus(generation, std::nullopt, QString());
    }

private slots:
    void onStateChanged(const QDBusMessage& message)
    {
        const QList<QVariant> args = message.arguments();
        if (args.size() < 2 || args[0].toString() != QLatin1String("focused") || args[1].toInt() != 1)
            return;
        const auto generation = watchedGeneration(message.service());
        if (!generation)
            return;
        // The element that gained the focus is the event's source: nothing to look up.
        const QString source = identityOf(message.service(), message.path());
        post(*generation, Event::focusGained, source, source);
    }
    void onWindowActivated(const QDBusMessage& message)
    {
        const auto generation = watchedGeneration(message.service());
        if (!generation)
            return;
        lookUpFocus(*generation, Event::windowActivated, identityOf(message.service(), message.path()));
    }
    void onCaretMoved(const QDBusMessage& message) { caretEvent(message, Event::caretMoved); }
    void onTextChanged(const QDBusMessage& message) { caretEvent(message, Event::textChanged); }

private:
    void caretEvent(const QDBusMessage& message, Event event)
    {
        const QString source = identityOf(message.service(), message.path());
        quint64 generation = 0;
        {
            std::lock_guard lock(m_shared->mutex);
            if (!m_shared->caretSource || *m_shared->caretSource != source)
                return;
            generation = m_shared->generation;
        }
        post(generation, event, source, std::nullopt);
    }

    // Looks the focused element up (bounded in time), then delivers it with the event.
    void lookUpFocus(quint64 generation, std::optional<Event> event, const QString& source)
    {
        const qint64 pid = watchedPid(generation);
        if (!pid)
            return;
        std::optional<QString> focused;
        const QDeadlineTimer deadline(AtSpiEventWatcher::lookupBudgetMs);
        const AtSpiBusReader::Node app = AtSpiBusReader::applicationForPid(pid);
        if (!app.isNull() && !deadline.hasExpired())
            if (const auto node = AtSpiBusReader::findWithState(app, ATSPI_STATE_FOCUSED, ATSPI_STATE_ACTIVE, 1500, deadline); !node.isNull())
                focused = identityOf(node.service, node.path);
        post(generation, event, source, focused);
    }

    qint64 watchedPid(quint64 generation)
    {
        std::lock_guard lock(m_shared->mutex);
        return generation == m_shared->generation ? m_shared->pid : 0;
    }

    // The generation being watched when the sender belongs to the watched process.
    std::optional<quint64> watchedGeneration(const QString& sender)
    {
        qint64 pid = 0;
        quint64 generation = 0;
        {
            std::lock_guard lock(m_shared->mutex);
            pid = m_shared->pid;
            generation = m_shared->generation;
        }
        if (!pid || sender.isEmpty() || processOf(sender) != pid)
            return std::nullopt;
        return generation;
    }

    qint64 processOf(const QString& sender)
    {
        if (auto it = m_pids.constFind(sender); it != m_pids.constEnd())
            return *it;
        const qint64 pid = AtSpiBusReader::processOfName(sender, AtSpiEventWatcher::callTimeoutMs);
        if (m_pids.size() > 4096)
            m_pids.clear();
        m_pids.insert(sender, pid);
        return pid;
    }

    void post(quint64 generation, std::optional<Event> event, const QString& source, const std::optional<QString>& focused)
    {
        // Under the lock: once the owner has let go (stopping), nothing reaches it any more.
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopping)
            return;
        AtSpiEventWatcher* owner = m_owner;
        QMetaObject::invokeMethod(owner, [owner, generation, event, source, focused] {
            owner->deliver(generation, event, source, focused);
        }, Qt::QueuedConnection);
    }

    std::shared_ptr<Shared> m_shared;
    AtSpiEventWatcher* m_owner;
    std::unique_ptr<AtSpiBusReader::ThreadConnection> m_connection;
    QHash<QString, qint64> m_pids;
};

AtSpiEventWatcher::AtSpiEventWatcher(QObject* parent) : QObject(parent) {}

AtSpiEventWatcher::~AtSpiEventWatcher()
{
    stop();
    release();
}

bool AtSpiEventWatcher::isRunning() const { return m_thread != nullptr; }

bool AtSpiEventWatcher::watch(qint64 pid)
{
    if (pid <= 0) {
        stop();
        return false;
    }
    m_linger.stop();
    if (!m_thread) {
        m_shared = std::make_shared<Shared>();
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("AtSpiEvents"));
        m_worker = new Worker(m_shared, this);
        m_worker->moveToThread(m_thread);
        // The worker, its bus connection and the thread end on their own, after `release`.
        QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        m_thread->start();
    }
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->pid = pid;
        m_shared->generation = ++m_generation;
        m_shared->caretSource.reset();
    }
    m_pid = pid;
    m_focused.reset();
    Worker* worker = m_worker;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(worker, [worker, generation] { worker->readFocus(generation); }, Qt::QueuedConnection);
    return true;
}

void AtSpiEventWatcher::stop()
{
    ++m_generation;
    m_pid = 0;
    m_focused.reset();
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->pid = 0;
        m_shared->generation = m_generation;
        m_shared->caretSource.reset();
    }
    // The connection and its listeners stay a while for the next `watch`: each listener
    // registered makes every accessible app on the desktop ask the registry again which events
    // are listened to (Qt apps, this one included, ask on their main thread and wait for the
    // answer), and autocomplete stops and starts watching at every switch of app.
    if (!m_linger.isActive()) {
        m_linger.setSingleShot(true);
        m_linger.setInterval(lingerMs);
        connect(&m_linger, &QTimer::timeout, this, &AtSpiEventWatcher::release, Qt::UniqueConnection);
        m_linger.start();
    }
}

void AtSpiEventWatcher::release()
{
    m_linger.stop();
    if (!m_thread)
        return;
    // The thread is not waited for: a call in progress ends within its timeout, and then the
    // thread and its connection go.
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->pid = 0;
    }
    m_thread->quit();
    m_thread = nullptr;
    m_worker = nullptr;
    m_shared.reset();
}

void AtSpiEventWatcher::setCaretSource(const std::optional<QString>& identity)
{
    if (!m_shared)
        return;
    std::lock_guard lock(m_shared->mutex);
    m_shared->caretSource = identity;
}

void AtSpiEventWatcher::deliver(quint64 generation, std::optional<Event> event, const QString& source,
                                const std::optional<QString>& focused)
{
    if (generation != m_generation || !m_pid)
        return;
    if (!event || *event == Event::focusGained || *event == Event::windowActivated)
        m_focused = focused;
    if (event && handler)
        handler(*event, source);
}

#include "AtSpiEventWatcher.moc"
