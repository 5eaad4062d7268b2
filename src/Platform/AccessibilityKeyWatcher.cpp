#include "Platform/AccessibilityKeyWatcher.h"

#include "Platform/StdoutLog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <mutex>

// The registry's wire types: a key of a listener's key set (a(iisi)) and a listener's mode (bbb).
namespace KeyWatcherWire {
struct KeyDefinition {
    int keycode = 0;
    int keysym = 0;
    QString keystring;
    int unused = 0;
};
struct EventMode {
    bool synchronous = false;
    bool preemptive = false;
    bool global = false;
};
inline QDBusArgument& operator<<(QDBusArgument& a, const KeyDefinition& k)
{
    a.beginStructure();
    a << k.keycode << k.keysym << k.keystring << k.unused;
    a.endStructure();
    return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, KeyDefinition& k)
{
    a.beginStructure();
    a >> k.keycode >> k.keysym >> k.keystring >> k.unused;
    a.endStructure();
    return a;
}
inline QDBusArgument& operator<<(QDBusArgument& a, const EventMode& m)
{
    a.beginStructure();
    a << m.synchronous << m.preemptive << m.global;
    a.endStructure();
    return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, EventMode& m)
{
    a.beginStructure();
    a >> m.synchronous >> m.preemptive >> m.global;
    a.endStructure();
    return a;
}
}
Q_DECLARE_METATYPE(KeyWatcherWire::KeyDefinition)
Q_DECLARE_METATYPE(KeyWatcherWire::EventMode)

namespace AccessibilityKeyWatcher {

namespace {
// X11 modifier mask bits as the registry reports them: Ctrl, Alt (Mod1) and Super (Mod4) on
// every keymap the desktops ship; Meta and Hyper sit on other bits from keymap to keymap, so
// only their own presses and releases count.
constexpr unsigned int controlMask = 1u << 2;
constexpr unsigned int mod1Mask = 1u << 3;
constexpr unsigned int mod4Mask = 1u << 6;

struct Key {
    int group;
    int side;
};

/// The group and side of a shortcut modifier's keysym; group -1 for any other key.
Key keyOf(unsigned long keysym)
{
    switch (keysym) {
    case 0xffe3: return {0, 0}; // Control_L
    case 0xffe4: return {0, 1}; // Control_R
    case 0xffe9: return {1, 0}; // Alt_L
    case 0xffea: return {1, 1}; // Alt_R
    case 0xffeb: return {2, 0}; // Super_L
    case 0xffec: return {2, 1}; // Super_R
    case 0xffe7: return {3, 0}; // Meta_L
    case 0xffe8: return {3, 1}; // Meta_R
    case 0xffed: return {4, 0}; // Hyper_L
    case 0xffee: return {4, 1}; // Hyper_R
    default: return {-1, 0};
    }
}

/// The mask bit that shows a group held, where every keymap puts it on the same one.
unsigned int maskOf(int group)
{
    switch (group) {
    case 0: return controlMask;
    case 1: return mod1Mask;
    case 2: return mod4Mask;
    default: return 0;
    }
}
}

void HeldModifiers::note(bool pressed, unsigned long keysym, unsigned int modifierMask, long long nowMs)
{
    const Key key = keyOf(keysym);
    if (key.group >= 0) {
        m_keyDownAt[key.group][key.side] = pressed ? nowMs : 0;
        if (!pressed)
            m_maskDownAt[key.group] = 0;
    }
    // The mask is the state before the event: a group's bit clear means none of its keys is down
    // (a release that was missed), set with no press seen means one went down before the watcher
    // listened. Its own key's event says nothing of the other side.
    for (int group = 0; group < groups; ++group) {
        const unsigned int bit = maskOf(group);
        if (bit == 0 || group == key.group)
            continue;
        if (modifierMask & bit) {
            if (m_keyDownAt[group][0] == 0 && m_keyDownAt[group][1] == 0 && m_maskDownAt[group] == 0)
                m_maskDownAt[group] = nowMs;
        } else {
            m_keyDownAt[group][0] = m_keyDownAt[group][1] = 0;
            m_maskDownAt[group] = 0;
        }
    }
}

bool HeldModifiers::any(long long nowMs) const
{
    const long long longest = std::chrono::milliseconds(longestHold).count();
    const auto held = [&](long long since) { return since > 0 && nowMs - since < longest; };
    for (int group = 0; group < groups; ++group)
        if (held(m_keyDownAt[group][0]) || held(m_keyDownAt[group][1]) || held(m_maskDownAt[group]))
            return true;
    return false;
}

void HeldModifiers::clear()
{
    for (int group = 0; group < groups; ++group) {
        m_keyDownAt[group][0] = m_keyDownAt[group][1] = 0;
        m_maskDownAt[group] = 0;
    }
}

namespace {
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString controllerPath = QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller");
const QString controllerInterface = QStringLiteral("org.a11y.atspi.DeviceEventController");
const QString listenerInterface = QStringLiteral("org.a11y.atspi.DeviceEventListener");
const QString listenerPath = QStringLiteral("/org/quorvel/KeyWatcher");
constexpr int callTimeoutMs = 3000;

std::mutex stateMutex;
HeldModifiers state;
std::atomic<bool> sawEvent{false};
std::atomic<unsigned long long> events{0};
std::atomic<bool> registered{false};

long long steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void forget()
{
    std::lock_guard lock(stateMutex);
    state.clear();
}

/// The listener object the registry calls for each key event.
class Listener final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.a11y.atspi.DeviceEventListener\"><method name=\"NotifyEvent\">"
                              "<arg direction=\"in\" name=\"event\" type=\"(uiuuisb)\"/><arg direction=\"out\" type=\"b\"/>"
                              "</method></interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != listenerInterface || message.member() != QLatin1String("NotifyEvent") || message.arguments().isEmpty())
            return false;
        // The desktop waits for this answer before it handles the key: it goes first. The key is
        // never consumed.
        connection.send(message.createReply(QVariantList{false}));
        const QDBusArgument event = qvariant_cast<QDBusArgument>(message.arguments().first());
        uint type = 0, hardwareCode = 0, modifiers = 0;
        int keysym = 0, timestamp = 0;
        QString text;
        bool isText = false;
        event.beginStructure();
        event >> type >> keysym >> hardwareCode >> modifiers >> timestamp >> text >> isText;
        event.endStructure();
        {
            std::lock_guard lock(stateMutex);
            state.note(type == 0, static_cast<unsigned long>(static_cast<unsigned int>(keysym)), modifiers, steadyMs());
        }
        sawEvent.store(true);
        events.fetch_add(1);
        return true;
    }
};

/// The watcher's thread: its own connections to the session and accessibility buses, the
/// listener, and the registrations, renewed when the registry comes back.
class WatcherThread final : public QThread {
public:
    WatcherThread() { setObjectName(QStringLiteral("quorvel-key-watcher")); }

protected:
    void run() override
    {
        const QString name = QStringLiteral("quorvel-key-watcher-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString address;
        {
            QDBusConnection session = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name + QStringLiteral("-session"));
            const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                                     QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            const QDBusReply<QString> reply = session.call(call, QDBus::Block, callTimeoutMs);
            if (reply.isValid())
                address = reply.value();
        }
        QDBusConnection::disconnectFromBus(name + QStringLiteral("-session"));
        if (address.isEmpty()) {
            StdoutLog::line(logTag(), QStringLiteral("No accessibility bus: the user's shortcut modifiers are not watched"));
            return;
        }
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (!bus.isConnected()) {
            StdoutLog::line(logTag(), QStringLiteral("The accessibility bus did not answer: the user's shortcut modifiers are not watched"));
            QDBusConnection::disconnectFromBus(name);
            return;
        }
        Listener listener;
        bus.registerVirtualObject(listenerPath, &listener, QDBusConnection::SingleNode);
        {
            Registrations registrations(bus);
            QDBusServiceWatcher registry(registryService, bus, QDBusServiceWatcher::WatchForOwnerChange);
            // A registry that restarts has forgotten its listeners; meanwhile no key is reported.
            QObject::connect(&registry, &QDBusServiceWatcher::serviceOwnerChanged, &registry,
                             [&](const QString&, const QString& oldOwner, const QString& newOwner) {
                                 // The registry the first registration started is listened to already.
                                 if (oldOwner.isEmpty() && (registered.load() || registrations.pending()))
                                     return;
                                 registered.store(false);
                                 forget();
                                 if (!newOwner.isEmpty())
                                     registrations.start();
                             });
            registrations.start();
            exec();
        }
        bus.unregisterObject(listenerPath);
        registered.store(false);
        forget();
        QDBusConnection::disconnectFromBus(name);
    }

private:
    static QString logTag() { return QStringLiteral("KeyWatcher"); }

    /// One registration per modifier mask (the registry passes an event only to a listener
    /// registered for exactly its mask), all sent at once without waiting: the thread answers
    /// the reports meanwhile. Tried again later, less and less often, while the registry refuses.
    class Registrations {
    public:
        explicit Registrations(QDBusConnection& bus) : m_bus(bus)
        {
            m_retry.setSingleShot(true);
            QObject::connect(&m_retry, &QTimer::timeout, &m_retry, [this] { start(); });
        }
        bool pending() const { return m_waiting > 0; }
        void start()
        {
            if (m_waiting > 0)
                return;
            m_failed = false;
            m_waiting = 256;
            for (uint mask = 0; mask < 256; ++mask) {
                QDBusMessage call = QDBusMessage::createMethodCall(registryService, controllerPath, controllerInterface,
                                                                   QStringLiteral("RegisterKeystrokeListener"));
                // No key set: every key; presses and releases; neither synchronous, preemptive nor global.
                call.setArguments({QVariant::fromValue(QDBusObjectPath(listenerPath)), QVariant::fromValue(QList<KeyWatcherWire::KeyDefinition>{}),
                                   mask, uint(3), QVariant::fromValue(KeyWatcherWire::EventMode{})});
                auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs));
                QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this](QDBusPendingCallWatcher* done) {
                    if (done->isError() && !m_failed) {
                        m_failed = true;
                        if (!m_said)
                            StdoutLog::line(logTag(), QStringLiteral("The accessibility registry did not take the key listener: ") + done->error().name());
                        m_said = true;
                    }
                    done->deleteLater();
                    if (--m_waiting > 0)
                        return;
                    if (m_failed) {
                        m_retry.start(m_retryMs);
                        m_retryMs = std::min(m_retryMs * 2, 60000);
                        return;
                    }
                    m_retryMs = 5000;
                    m_said = false;
                    registered.store(true);
                    StdoutLog::line(logTag(), QStringLiteral("Listening for the user's shortcut modifiers"));
                });
            }
        }

    private:
        QDBusConnection& m_bus;
        QTimer m_retry;
        int m_waiting = 0;
        int m_retryMs = 5000;
        bool m_failed = false;
        bool m_said = false;
    };
};

std::mutex threadMutex;
WatcherThread* thread = nullptr;
}

void start()
{
    std::lock_guard lock(threadMutex);
    if (thread)
        return;
    qDBusRegisterMetaType<KeyWatcherWire::KeyDefinition>();
    qDBusRegisterMetaType<QList<KeyWatcherWire::KeyDefinition>>();
    qDBusRegisterMetaType<KeyWatcherWire::EventMode>();
    thread = new WatcherThread;
    thread->start();
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { qAddPostRoutine(stop); }, Qt::QueuedConnection);
}

void stop()
{
    std::lock_guard lock(threadMutex);
    if (!thread)
        return;
    thread->quit();
    if (thread->wait(5000))
        delete thread;
    thread = nullptr;
    sawEvent.store(false);
    events.store(0);
    forget();
}

bool reporting() { return sawEvent.load(); }
bool listening() { return registered.load(); }
unsigned long long eventsSeen() { return events.load(); }

bool shortcutModifierHeld()
{
    if (!sawEvent.load())
        return false;
    std::lock_guard lock(stateMutex);
    return state.any(steadyMs());
}

}
