#pragma once
// Secrets the user types into the app (a webhook token, an API key), by name. They go to the
// Secret Service (gnome-keyring, KWallet) through libsecret; where no Secret Service answers,
// to a key file in the config folder with mode 0600, and the log says so once. Never to the
// settings file. Values are never logged.

#include <QString>
#include <expected>
#include <memory>
#include <optional>

class SecretStore {
public:
    /// One place secrets can live.
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual QString name() const = 0;
        /// False when this place can't be used here (no Secret Service on the bus).
        virtual bool isAvailable() = 0;
        virtual std::expected<void, QString> store(const QString& key, const QString& value) = 0;
        virtual std::expected<std::optional<QString>, QString> lookup(const QString& key) = 0;
        virtual std::expected<void, QString> remove(const QString& key) = 0;
    };
    /// The Secret Service under the attribute "quorvel-key" = key.
    static std::unique_ptr<Backend> secretService();
    /// A JSON file of name → value, written whole with mode 0600.
    static std::unique_ptr<Backend> privateFile(const QString& path);

    SecretStore(std::unique_ptr<Backend> primary, std::unique_ptr<Backend> fallback);
    /// The Secret Service, else `<config folder>/secrets.json`.
    static SecretStore& shared();

    /// Stores `value`; an empty value removes the secret.
    std::expected<void, QString> setSecret(const QString& key, const QString& value);
    /// The secret, empty when there is none or it can't be read.
    QString secret(const QString& key);
    /// The place in use ("Secret Service" or the key file).
    QString backendName();

private:
    Backend& backend();
    std::unique_ptr<Backend> m_primary;
    std::unique_ptr<Backend> m_fallback;
    std::optional<bool> m_primaryAvailable;
};
