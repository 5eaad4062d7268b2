#include "Platform/AtSpiBusReader.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSet>
#include <QUuid>
#include <deque>
#include <mutex>

#include <atspi/atspi-constants.h>

const uint AtSpiBusReader::roleDocumentWeb = ATSPI_ROLE_DOCUMENT_WEB;
const uint AtSpiBusReader::roleEntry = ATSPI_ROLE_ENTRY;
const uint AtSpiBusReader::rolePasswordText = ATSPI_ROLE_PASSWORD_TEXT;
const uint AtSpiBusReader::stateActive = ATSPI_STATE_ACTIVE;
const uint AtSpiBusReader::stateEditable = ATSPI_STATE_EDITABLE;
const uint AtSpiBusReader::stateFocused = ATSPI_STATE_FOCUSED;

namespace {
constexpr int callTimeoutMs = 1000;
// The connection and timeout of a `ThreadConnection` on this thread, when there is one.
thread_local QString threadConnectionName;
thread_local int threadTimeoutMs = 0;
int timeoutMs() { return threadConnectionName.isEmpty() ? callTimeoutMs : threadTimeoutMs; }
QString busAddress(QDBusConnection session);
void registerTypes();
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

struct Reference {
    QString service;
    QDBusObjectPath path;
};
}

Q_DECLARE_METATYPE(Reference)

namespace {
const QDBusArgument& operator>>(const QDBusArgument& in, Reference& r)
{
    in.beginStructure();
    in >> r.service >> r.path;
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const Reference& r)
{
    out.beginStructure();
    out << r.service << r.path;
    out.endStructure();
    return out;
}

std::optional<QList<QVariant>> call(const AtSpiBusReader::Node& node, const QString& interface, const QString& method,
                                    const QList<QVariant>& arguments = {})
{
    QDBusConnection connection = AtSpiBusReader::bus();
    if (node.isNull() || !connection.isConnected())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = connection.call(message, QDBus::Block, timeoutMs());
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments();
}

/// Chromium (and every app built on it) shows its windows' and pages' tree only once a client
/// reads its application's attributes (AtSpiAccess::applicationForPid says more): asked once
/// per app on the bus.
void openChromiumTree(const AtSpiBusReader::Node& root)
{
    static std::mutex lock;
    static QSet<QString> asked;
    {
        std::lock_guard guard(lock);
        if (asked.contains(root.service))
            return;
        asked.insert(root.service);
    }
    const auto toolkit = call(root, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                              {QStringLiteral("org.a11y.atspi.Application"), QStringLiteral("ToolkitName")});
    if (toolkit && !toolkit->isEmpty() && qvariant_cast<QDBusVariant>(toolkit->first()).variant().toString() == QLatin1String("Chromium"))
        call(root, accessibleInterface, QStringLiteral("GetAttributes"));
}

void registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<Reference>();
        qDBusRegisterMetaType<QList<Reference>>();
    });
}

QString busAddress(QDBusConnection session)
{
    // A plain call: a proxy object would first wait for the launcher to describe itself.
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                             QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusReply<QString> address = session.call(call, QDBus::Block, callTimeoutMs);
    return address.isValid() ? address.value() : QString();
}
}

namespace AtSpiBusReader {

ThreadConnection::ThreadConnection(int timeoutMs)
    : m_name(QStringLiteral("quorvel-accessibility-reader-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    registerTypes();
    // A session connection of this thread's own, to ask for the accessibility bus's address.
    const QString sessionName = m_name + QStringLiteral("-session");
    QString address;
    {
        QDBusConnection session = QDBusConnection::connectToBus(QDBusConnection::SessionBus, sessionName);
        if (session.isConnected())
            address = busAddress(session);
    }
    QDBusConnection::disconnectFromBus(sessionName);
    if (!address.isEmpty())
        QDBusConnection::connectToBus(address, m_name);
    threadConnectionName = m_name;
    threadTimeoutMs = timeoutMs;
}

ThreadConnection::~ThreadConnection()
{
    {
        QDBusConnection connection(m_name);
        for (const Listener& l : std::as_const(m_listeners))
            connection.disconnect(QString(), QString(), l.interface, l.name, l.receiver, l.slot.constData());
    }
    threadConnectionName.clear();
    QDBusConnection::disconnectFromBus(m_name);
}

bool ThreadConnection::isConnected() const { return QDBusConnection(m_name).isConnected(); }

bool ThreadConnection::listen(const QString& interface, const QString& name, QObject* receiver, const char* slot)
{
    QDBusConnection connection(m_name);
    if (!connection.connect(QString(), QString(), interface, name, receiver, slot))
        return false;
    m_listeners.append({interface, name, receiver, QByteArray(slot)});
    return true;
}

QDBusConnection bus()
{
    if (!threadConnectionName.isEmpty())
        return QDBusConnection(threadConnectionName);
    static const QString name = QStringLiteral("quorvel-accessibility-reader");
    QDBusConnection existing(name);
    if (existing.isConnected())
        return existing;
    registerTypes();
    const QString address = busAddress(QDBusConnection::sessionBus());
    if (address.isEmpty())
        return QDBusConnection(name);
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address, name);
}

qint64 processOfName(const QString& busName, int timeoutMs)
{
    const QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                            QStringLiteral("org.freedesktop.DBus"),
                                                            QStringLiteral("GetConnectionUnixProcessID"))
                             << busName;
    const QDBusMessage reply = bus().call(ask, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? qint64(reply.arguments().first().toUInt()) : 0;
}

QList<Node> children(const Node& node)
{
    QList<Node> out;
    const auto reply = call(node, accessibleInterface, QStringLiteral("GetChildren"));
    if (!reply || reply->isEmpty())
        return out;
    const auto references = qdbus_cast<QList<Reference>>(reply->first());
    for (const Reference& r : references)
        if (!r.service.isEmpty() && r.path.path() != QLatin1String("/org/a11y/atspi/null"))
            out.append({r.service, r.path.path()});
    return out;
}

Node applicationForPid(qint64 pid)
{
    QDBusConnection connection = bus();
    if (pid <= 0 || !connection.isConnected())
        return {};
    const Node registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    for (const Node& app : children(registry)) {
        const QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                                QStringLiteral("org.freedesktop.DBus"),
                                                                QStringLiteral("GetConnectionUnixProcessID"))
                                     << app.service;
        const QDBusMessage reply = connection.call(ask, QDBus::Block, timeoutMs());
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && qint64(reply.arguments().first().toUInt()) == pid) {
            const Node root{app.service, QStringLiteral("/org/a11y/atspi/accessible/root")};
            openChromiumTree(root);
            return root;
        }
    }
    return {};
}

std::optional<uint> role(const Node& node)
{
    const auto reply = call(node, accessibleInterface, QStringLiteral("GetRole"));
    if (!reply || reply->isEmpty())
        return std::nullopt;
    return reply->first().toUInt();
}

bool hasState(const Node& node, uint state)
{
    const auto reply = call(node, accessibleInterface, QStringLiteral("GetState"));
    if (!reply || reply->isEmpty())
        return false;
    const auto words = qdbus_cast<QList<uint>>(reply->first());
    const int index = int(state / 32);
    return index < words.size() && (words[index] & (1u << (state % 32))) != 0;
}

QString documentAttribute(const Node& node, const QString& name)
{
    const auto reply = call(node, QStringLiteral("org.a11y.atspi.Document"), QStringLiteral("GetAttributeValue"), {name});
    return reply && !reply->isEmpty() ? reply->first().toString() : QString();
}

std::optional<QString> text(const Node& node)
{
    const auto reply = call(node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    if (!reply || reply->isEmpty())
        return std::nullopt;
    return reply->first().toString();
}

std::optional<QString> name(const Node& node)
{
    const auto reply = call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                            {accessibleInterface, QStringLiteral("Name")});
    if (!reply || reply->isEmpty())
        return std::nullopt;
    return qvariant_cast<QDBusVariant>(reply->first()).variant().toString();
}

namespace {
std::optional<qint64> textProperty(const AtSpiBusReader::Node& node, const QString& property)
{
    const auto reply = call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                            {QStringLiteral("org.a11y.atspi.Text"), property});
    if (!reply || reply->isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = qvariant_cast<QDBusVariant>(reply->first()).variant().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
}

std::optional<qint64> caretOffset(const Node& node) { return textProperty(node, QStringLiteral("CaretOffset")); }
std::optional<qint64> characterCount(const Node& node) { return textProperty(node, QStringLiteral("CharacterCount")); }

Node findWithState(const Node& application, uint state, uint activeState, int nodeBudget, const QDeadlineTimer& deadline)
{
    std::deque<Node> queue;
    for (const Node& w : children(application))
        hasState(w, activeState) ? queue.push_front(w) : queue.push_back(w);
    for (int visited = 0; !queue.empty() && visited < nodeBudget && !deadline.hasExpired(); ++visited) {
        const Node e = queue.front();
        queue.pop_front();
        if (hasState(e, state))
            return e;
        for (const Node& c : children(e))
            queue.push_back(c);
    }
    return {};
}

}
