#include "Platform/DesktopSecrets.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#undef signals // glib headers use the word
#include <libsecret/secret.h>
#define signals Q_SIGNALS

namespace {

const SecretSchema* schema()
{
    // The schema name is not matched, so an item written by any client with the same two
    // attributes is found too.
    static const SecretSchema value = {
        "com.halcyra.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

DesktopSecrets::Failure failureOf(GError* error)
{
    DesktopSecrets::Failure failure{error->code != 0 ? error->code : -1, QString::fromUtf8(error->message)};
    g_error_free(error);
    return failure;
}

}

namespace DesktopSecrets {

bool isRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

std::expected<std::optional<QByteArray>, Failure> lookup(const QString& service, const QString& account)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", s.constData(),
                                                            "account", a.constData(), nullptr);
    if (error)
        return std::unexpected(failureOf(error));
    if (!value)
        return std::optional<QByteArray>{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray secret(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return std::optional<QByteArray>(std::move(secret));
}

std::expected<void, Failure> store(const QString& service, const QString& account, const QString& label,
                                   const QByteArray& secret)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8(), l = label.toUtf8();
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    GError* error = nullptr;
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, l.constData(), value,
                                                          nullptr, &error, "service", s.constData(), "account",
                                                          a.constData(), nullptr);
    secret_value_unref(value);
    if (error)
        return std::unexpected(failureOf(error));
    if (!ok)
        return std::unexpected(Failure{-1, QStringLiteral("The Secret Service did not store the item")});
    return {};
}

void remove(const QString& service, const QString& account)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
    if (error)
        g_error_free(error);
}

}
