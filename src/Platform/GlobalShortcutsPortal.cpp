#include "Platform/GlobalShortcutsPortal.h"

#include "Platform/KeyCodes.h"
#include "Platform/StdoutLog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>


#include <atomic>

namespace ShortcutsPortalParts {
/// Shortcuts held now, over every session of this process.
std::atomic<int> heldShortcuts{0};
}

// A namespace of its own: unity builds put this file beside others with names of the same kind.
namespace ShortcutsPortalParts {
void log(const QString& message) { StdoutLog::line(QStringLiteral("GlobalShortcuts"), message); }

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

/// One shortcut as the portal takes it: (id, {description, preferred_trigger}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& s)
{
    argument.beginStructure();
    argument << s.id << s.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& s)
{
    argument.beginStructure();
    argument >> s.id >> s.properties;
    argument.endStructure();
    return argument;
}
} // namespace ShortcutsPortalParts

Q_DECLARE_METATYPE(ShortcutsPortalParts::PortalShortcut)

GlobalShortcutsPortal::GlobalShortcutsPortal(QObject* parent) : QObject(parent)
{
    qDBusRegisterMetaType<ShortcutsPortalParts::PortalShortcut>();
    qDBusRegisterMetaType<ShortcutsPortalParts::PortalShortcuts>();
}

GlobalShortcutsPortal::~GlobalShortcutsPortal()
{
    ShortcutsPortalParts::heldShortcuts.fetch_sub(int(m_held.size()));
    if (!m_session.isEmpty())
        QDBusConnection::sessionBus().asyncCall(
            QDBusMessage::createMethodCall(ShortcutsPortalParts::portalService, m_session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

QString GlobalShortcutsPortal::triggerFor(quint16 keyCode, quint64 modifiers)
{
    const auto name = KeyCodes::shortcutKeyName(keyCode);
    if (!name)
        return {};
    QStringList parts;
    if (modifiers & (KeyCodes::controlFlag | KeyCodes::globeFlag))
        parts << QStringLiteral("CTRL");
    if (modifiers & KeyCodes::optionFlag)
        parts << QStringLiteral("ALT");
    if (modifiers & KeyCodes::shiftFlag)
        parts << QStringLiteral("SHIFT");
    if (modifiers & KeyCodes::commandFlag)
        parts << QStringLiteral("LOGO");
    QString key = *name;
    if (key.size() == 1)
        key = key.toUpper();
    parts << key;
    return parts.join(QLatin1Char('+'));
}

void GlobalShortcutsPortal::open(const QList<Shortcut>& shortcuts)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        emit failed(QStringLiteral("no session bus"));
        return;
    }
    static int counter = 0;
    ++counter;
    const QString token = QStringLiteral("quorvel_shortcuts%1_%2").arg(QCoreApplication::applicationPid()).arg(counter);
    // KDE Plasma keeps a session's shortcuts under its session's name, and gives a new name's
    // shortcuts no keys that an earlier name still holds: the name stays the same from one run of
    // the app to the next, so the keys bound (or changed by the user) at the first run hold after.
    const QString sessionToken = counter == 1 ? QStringLiteral("quorvel_shortcuts") : QStringLiteral("quorvel_shortcuts_%1").arg(counter);
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    m_requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    // Subscribed before the call: the answer may come before the call returns.
    bus.connect(ShortcutsPortalParts::portalService, m_requestPath, ShortcutsPortalParts::requestInterface, QStringLiteral("Response"), this, SLOT(onCreated(uint, QVariantMap)));

    ShortcutsPortalParts::PortalShortcuts list;
    for (const Shortcut& s : shortcuts) {
        QVariantMap properties{{QStringLiteral("description"), s.description}};
        if (!s.preferredTrigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), s.preferredTrigger);
        list.append({s.id, properties});
    }
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("session_handle_token"), sessionToken},
                              {QStringLiteral("shortcuts"), QVariant::fromValue(list)}};
    QDBusMessage call = QDBusMessage::createMethodCall(ShortcutsPortalParts::portalService, ShortcutsPortalParts::portalPath, ShortcutsPortalParts::shortcutsInterface, QStringLiteral("CreateSession"));
    call << options;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, bus](QDBusPendingCallWatcher* w) mutable {
        w->deleteLater();
        if (w->isError()) {
            bus.disconnect(ShortcutsPortalParts::portalService, m_requestPath, ShortcutsPortalParts::requestInterface, QStringLiteral("Response"), this, SLOT(onCreated(uint, QVariantMap)));
            ShortcutsPortalParts::log(QStringLiteral("The desktop has no GlobalShortcuts portal (%1)").arg(w->error().name()));
            emit failed(w->error().message());
        }
    });
}

void GlobalShortcutsPortal::onCreated(uint response, const QVariantMap& results)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(ShortcutsPortalParts::portalService, m_requestPath, ShortcutsPortalParts::requestInterface, QStringLiteral("Response"), this, SLOT(onCreated(uint, QVariantMap)));
    const QString session = results.value(QStringLiteral("session_handle")).toString();
    if (response != 0 || session.isEmpty()) {
        ShortcutsPortalParts::log(QStringLiteral("The desktop did not give a shortcuts session (response %1)").arg(response));
        emit failed(QStringLiteral("the desktop refused the shortcuts"));
        return;
    }
    m_session = session;
    readTriggers(results.value(QStringLiteral("shortcuts")));
    bus.connect(ShortcutsPortalParts::portalService, ShortcutsPortalParts::portalPath, ShortcutsPortalParts::shortcutsInterface, QStringLiteral("ShortcutsChanged"),
                this, SLOT(onShortcutsChanged(QDBusMessage)));
    bus.connect(ShortcutsPortalParts::portalService, ShortcutsPortalParts::portalPath, ShortcutsPortalParts::shortcutsInterface, QStringLiteral("Activated"), this,
                SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bus.connect(ShortcutsPortalParts::portalService, ShortcutsPortalParts::portalPath, ShortcutsPortalParts::shortcutsInterface, QStringLiteral("Deactivated"), this,
                SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    ShortcutsPortalParts::log(QStringLiteral("Shortcuts session started (%1 shortcuts)").arg(m_triggers.size()));
    emit opened();
}

void GlobalShortcutsPortal::readTriggers(const QVariant& shortcuts)
{
    const QDBusArgument given = shortcuts.value<QDBusArgument>();
    if (given.currentType() != QDBusArgument::ArrayType)
        return;
    ShortcutsPortalParts::PortalShortcuts list;
    given >> list;
    for (const ShortcutsPortalParts::PortalShortcut& s : list)
        m_triggers.insert(s.id, s.properties.value(QStringLiteral("trigger_description")).toString());
}

void GlobalShortcutsPortal::onShortcutsChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].value<QDBusObjectPath>().path() != m_session)
        return;
    readTriggers(arguments[1]);
    ShortcutsPortalParts::log(QStringLiteral("The desktop changed the shortcuts' keys"));
    emit triggersChanged();
}

bool GlobalShortcutsPortal::anyHeld() { return ShortcutsPortalParts::heldShortcuts.load() > 0; }

void GlobalShortcutsPortal::onActivated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&)
{
    if (session.path() != m_session)
        return;
    emit activatedSignals();
    if (m_held.contains(id))
        return; // a repeat of the held key
    m_held.insert(id);
    ShortcutsPortalParts::heldShortcuts.fetch_add(1);
    emit pressed(id);
}

void GlobalShortcutsPortal::onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&)
{
    if (session.path() != m_session || !m_held.remove(id))
        return;
    ShortcutsPortalParts::heldShortcuts.fetch_sub(1);
    emit released(id);
}
