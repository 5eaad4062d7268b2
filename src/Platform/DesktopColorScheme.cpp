#include "Platform/DesktopColorScheme.h"

#include "Platform/SharedRegistry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString group = QStringLiteral("org.freedesktop.appearance");
const QString key = QStringLiteral("color-scheme");

uint unwrap(QVariant v)
{
    // The portal's Read answers a variant inside a variant.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v.toUInt();
}
}

DesktopColorScheme::Preference DesktopColorScheme::fromPortalValue(uint value)
{
    switch (value) {
    case 1: return Preference::dark;
    case 2: return Preference::light;
    default: return Preference::none;
    }
}

DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent)
{
    // Matched by path and interface: the portal may be started (and change owner) after us.
    // The slot takes a variant: its type must be known before the match is made.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection::sessionBus().connect(QString(), path, interface, QStringLiteral("SettingChanged"), this,
                                          SLOT(onSettingChanged(QString,QString,QDBusVariant)));
    refresh();
}

DesktopColorScheme& DesktopColorScheme::shared() { return SharedRegistry::get<DesktopColorScheme>(); }

void DesktopColorScheme::refresh()
{
    // Asked without waiting: the portal is another program, maybe still starting (the first
    // call may start it). Its answer, or its silence after two seconds, comes back here.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    call << group << key;
    auto* answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), this);
    const quint64 asked = ++m_reads;
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer, asked] {
        answer->deleteLater();
        if (asked != m_reads)
            return; // a later read, or a change the portal announced since, holds
        const QDBusMessage reply = answer->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            set(Preference::none);
            return;
        }
        set(fromPortalValue(unwrap(reply.arguments().first())));
    });
}

void DesktopColorScheme::onSettingChanged(const QString& changedGroup, const QString& changedKey, const QDBusVariant& value)
{
    if (changedGroup == group && changedKey == key) {
        ++m_reads; // newer than any read still on its way
        set(fromPortalValue(unwrap(value.variant())));
    }
}

void DesktopColorScheme::set(Preference preference)
{
    if (m_preference == preference)
        return;
    m_preference = preference;
    emit changed();
}

#include "moc_DesktopColorScheme.cpp"
