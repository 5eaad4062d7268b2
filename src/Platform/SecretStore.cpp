#include "Platform/SecretStore.h"

#include "Platform/DesktopSecrets.h"

// GLib names a struct member "signals", which Qt's precompiled headers define as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "Platform/AppPaths.h"
#include "Platform/PrivateFile.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const SecretSchema* schema()
{
    static const SecretSchema s = {"org.quorvel.Secret",
                                   SECRET_SCHEMA_NONE,
                                   {{"quorvel-key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

QString takeError(GError* error)
{
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    return text;
}

class SecretServiceBackend : public SecretStore::Backend {
public:
    QString name() const override { return QStringLiteral("Secret Service"); }

    bool isAvailable() override
    {
        // Only a Secret Service that runs counts: starting one through D-Bus activation can
        // wait on an unlock prompt nobody sees.
        if (!DesktopSecrets::isRunning()) {
            StdoutLog::line(QStringLiteral("SecretStore"), QStringLiteral("No Secret Service runs on the session bus"));
            return false;
        }
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (!service) {
            StdoutLog::line(QStringLiteral("SecretStore"), QStringLiteral("No Secret Service: %1").arg(takeError(error)));
            return false;
        }
        g_object_unref(service);
        // A bus without the service answers the first real call with an error: try a lookup.
        GError* lookupError = nullptr;
        gchar* value = secret_password_lookup_sync(schema(), nullptr, &lookupError, "quorvel-key", "availability-probe", nullptr);
        if (value)
            secret_password_free(value);
        if (lookupError) {
            StdoutLog::line(QStringLiteral("SecretStore"), QStringLiteral("The Secret Service does not answer: %1").arg(takeError(lookupError)));
            return false;
        }
        return true;
    }

    std::expected<void, QString> store(const QString& key, const QString& value) override
    {
        GError* error = nullptr;
        const QByteArray k = key.toUtf8();
        const QByteArray v = value.toUtf8();
        const QByteArray label = QStringLiteral("Quorvel: %1").arg(key).toUtf8();
        if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), v.constData(), nullptr, &error, "quorvel-key",
                                        k.constData(), nullptr))
            return std::unexpected(takeError(error));
        return {};
    }

    std::expected<std::optional<QString>, QString> lookup(const QString& key) override
    {
        GError* error = nullptr;
        const QByteArray k = key.toUtf8();
        gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "quorvel-key", k.constData(), nullptr);
        if (error)
            return std::unexpected(takeError(error));
        if (!value)
            return std::optional<QString>();
        const QString text = QString::fromUtf8(value);
        secret_password_free(value);
        return std::optional<QString>(text);
    }

    std::expected<void, QString> remove(const QString& key) override
    {
        GError* error = nullptr;
        const QByteArray k = key.toUtf8();
        secret_password_clear_sync(schema(), nullptr, &error, "quorvel-key", k.constData(), nullptr);
        if (error)
            return std::unexpected(takeError(error));
        return {};
    }
};

class PrivateFileBackend : public SecretStore::Backend {
public:
    explicit PrivateFileBackend(QString path) : m_path(std::move(path)) {}
    QString name() const override { return QStringLiteral("the key file %1").arg(m_path); }
    bool isAvailable() override { return true; }

    std::expected<void, QString> store(const QString& key, const QString& value) override
    {
        auto values = read();
        if (!values)
            return std::unexpected(values.error());
        values->insert(key, value);
        return write(*values);
    }

    std::expected<std::optional<QString>, QString> lookup(const QString& key) override
    {
        auto values = read();
        if (!values)
            return std::unexpected(values.error());
        if (!values->contains(key))
            return std::optional<QString>();
        return std::optional<QString>(values->value(key).toString());
    }

    std::expected<void, QString> remove(const QString& key) override
    {
        auto values = read();
        if (!values)
            return std::unexpected(values.error());
        if (!values->contains(key))
            return {};
        values->remove(key);
        return write(*values);
    }

private:
    std::expected<QJsonObject, QString> read() const
    {
        QFile file(m_path);
        if (!file.exists())
            return QJsonObject();
        if (!file.open(QIODevice::ReadOnly))
            return std::unexpected(QStringLiteral("Could not read %1: %2").arg(m_path, file.errorString()));
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        if (!doc.isObject())
            // Never replaced by an empty file: the user's secrets may still be in it.
            return std::unexpected(QStringLiteral("%1 is not a key file").arg(m_path));
        return doc.object();
    }

    std::expected<void, QString> write(const QJsonObject& values) const
    {
        if (auto folder = AppPaths::ensurePrivateFolder(QFileInfo(m_path).absolutePath()); !folder)
            return std::unexpected(folder.error());
        return PrivateFile::write(m_path, QJsonDocument(values).toJson(QJsonDocument::Compact));
    }

    QString m_path;
};
}

std::unique_ptr<SecretStore::Backend> SecretStore::secretService() { return std::make_unique<SecretServiceBackend>(); }
std::unique_ptr<SecretStore::Backend> SecretStore::privateFile(const QString& path) { return std::make_unique<PrivateFileBackend>(path); }

SecretStore::SecretStore(std::unique_ptr<Backend> primary, std::unique_ptr<Backend> fallback)
    : m_primary(std::move(primary)), m_fallback(std::move(fallback))
{
}

SecretStore& SecretStore::shared()
{
    return SharedRegistry::get<SecretStore>([]() -> std::unique_ptr<SecretStore> {
        return std::make_unique<SecretStore>(secretService(), privateFile(AppPaths::configFolder() + QStringLiteral("/secrets.json")));
    });
}

SecretStore::Backend& SecretStore::backend()
{
    if (!m_primaryAvailable) {
        m_primaryAvailable = m_primary && m_primary->isAvailable();
        if (!*m_primaryAvailable)
            StdoutLog::line(QStringLiteral("SecretStore"),
                            QStringLiteral("Warning: no Secret Service; secrets are kept in %1 (readable by this user only)").arg(m_fallback->name()));
    }
    return *m_primaryAvailable ? *m_primary : *m_fallback;
}

std::expected<void, QString> SecretStore::setSecret(const QString& key, const QString& value)
{
    Backend& b = backend();
    return value.isEmpty() ? b.remove(key) : b.store(key, value);
}

QString SecretStore::secret(const QString& key)
{
    const auto value = backend().lookup(key);
    if (!value) {
        StdoutLog::line(QStringLiteral("SecretStore"), QStringLiteral("Could not read the secret %1: %2").arg(key, value.error()));
        return {};
    }
    return value->value_or(QString());
}

QString SecretStore::backendName() { return backend().name(); }
