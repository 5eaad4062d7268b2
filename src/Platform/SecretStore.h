#pragma once
// Secrets the user types into the app (a webhook token, an API key), by name. They go to the
// Secret Service (gnome-keyring, KWallet) through libsecret; where no Secret Service answers,
// to a key file in the config folder with mode 0600, and the log says so once. Never to the
// settings file. Values are never logged.
//
// Every call to a backend runs on the store's own thread ("Quorvel Secrets"), one after another
// in the order asked, each with a deadline: a Secret Service that takes a call and never answers
// has it cancelled once `answerDeadline` is up and reported as not answering, and the next call
// asks again. The main thread uses the asynchronous calls, which answer through its event loop.

#include <QObject>
#include <QString>
#include <chrono>
#include <expected>
#include <functional>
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
        /// Makes the calls in progress on the store's thread give up at once; called from
        /// another thread when their time is up. Calls made after `renew` are not affected.
        virtual void cancel() {}
        virtual void renew() {}
    };
    /// The Secret Service under the attribute "quorvel-key" = key.
    static std::unique_ptr<Backend> secretService();
    /// A JSON file of name → value, written whole with mode 0600.
    static std::unique_ptr<Backend> privateFile(const QString& path);

    static constexpr std::chrono::milliseconds defaultAnswerDeadline{10000};

    SecretStore(std::unique_ptr<Backend> primary, std::unique_ptr<Backend> fallback,
                std::chrono::milliseconds answerDeadline = defaultAnswerDeadline);
    /// Finishes the calls already asked for (each within its deadline), so nothing typed is lost.
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;
    /// The Secret Service, else `<config folder>/secrets.json`.
    static SecretStore& shared();

    /// What the user reads when the Secret Service did not answer in time.
    static QString notAnsweringText(std::chrono::milliseconds deadline);

    // Asynchronous: `done` runs on the main thread from its event loop, never from inside the
    // call, and not at all once `context` is gone (the call itself still happens).
    /// Stores `value`; an empty value removes the secret.
    void setSecret(const QString& key, const QString& value, QObject* context, std::function<void(std::expected<void, QString>)> done);
    /// The secret; empty when there is none; an error when it can't be read.
    void secret(const QString& key, QObject* context, std::function<void(std::expected<QString, QString>)> done);
    /// The place in use ("Secret Service" or the key file); an error while no one can tell.
    void backendName(QObject* context, std::function<void(std::expected<QString, QString>)> done);

    // Waiting: for threads that may wait (workers, tests), never the main thread of the app.
    std::expected<void, QString> setSecret(const QString& key, const QString& value);
    /// The secret, empty when there is none or it can't be read.
    QString secret(const QString& key);
    std::expected<QString, QString> backendName();

private:
    struct Worker;
    /// The backend to use, or the reason none can be chosen now (on the store's thread).
    std::expected<Backend*, QString> backend();
    void post(std::function<void()> job);
    bool ranOutOfTime();
    std::expected<void, QString> storeNow(const QString& key, const QString& value);
    std::expected<QString, QString> lookupNow(const QString& key);
    std::expected<QString, QString> nameNow();
    std::unique_ptr<Backend> m_primary;
    std::unique_ptr<Backend> m_fallback;
    std::chrono::milliseconds m_deadline;
    std::optional<bool> m_primaryAvailable; // the store's thread only
    std::unique_ptr<Worker> m_worker;
};
