#include "Platform/AtSpiBusReader.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace {
constexpr int callTimeoutMs = 1000;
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
    const QDBusMessage reply = connection.call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments();
}
}

namespace AtSpiBusReader {

QDBusConnection bus()
{
    static const QString name = QStringLiteral("quorvel-accessibility-reader");
    QDBusConnection existing(name);
    if (existing.isConnected())
        return existing;
    static bool registered = false;
    if (!registered) {
        qDBusRegisterMetaType<Reference>();
        qDBusRegisterMetaType<QList<Reference>>();
        registered = true;
    }
    QDBusInterface a11y(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                        QDBusConnection::sessionBus());
    a11y.setTimeout(callTimeoutMs);
    const QDBusReply<QString> address = a11y.call(QStringLiteral("GetAddress"));
    if (!address.isValid() || address.value().isEmpty())
        return QDBusConnection(name);
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address.value(), name);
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
        const QDBusMessage reply = connection.call(ask, QDBus::Block, callTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && qint64(reply.arguments().first().toUInt()) == pid)
            return {app.service, QStringLiteral("/org/a11y/atspi/accessible/root")};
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

}
