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

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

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
    SecretServiceBackend() : m_cancellable(g_cancellable_new()) {}
    ~SecretServiceBackend() override { g_object_unref(m_cancellable); }

    QString name() const override { return QStringLiteral("Secret Service"); }

    void cancel() override
    {
        std::lock_guard lock(m_mutex);
        g_cancellable_cancel(m_cancellable);
    }

    void renew() override
    {
        std::lock_guard lock(m_mutex);
        if (!g_cancellable_is_cancelled(m_cancellable))
            return;
        g_object_unref(m_cancellable);
        m_cancellable = g_cancellable_new();
    }

    bool isAvailable() override
    {
        // Only a Secret Service that runs counts: starting one through D-Bus activation can
        // wait on an unlock prompt nobody sees.
        if (!DesktopSecrets::isRunning()) {
            StdoutLog::line(QStringLiteral("SecretStore"), QStringLiteral("No Secret Service runs on the session bus"));
            return false;
        }
        const Cancellable cancellable(*this);
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, &error);
        if (!service) {
            StdoutLog::line(QStringLiteral("SecretStore"), QStringLiteral("No Secret Service: %1").arg(takeError(error)));
            return false;
        }
        g_object_unref(service);
        // A bus without the service answers the first real call with an error: try a lookup.
        GError* lookupError = nullptr;
        gchar* value = secret_password_lookup_sync(schema(), cancellable, &lookupError, "quorvel-key", "availability-probe", nullptr);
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
        const Cancellable cancellable(*this);
        GError* error = nullptr;
        const QByteArray k = key.toUtf8();
        const QByteArray v = value.toUtf8();
        const QByteArray label = QStringLiteral("Quorvel: %1").arg(key).toUtf8();
        if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), v.constData(), cancellable, &error,
                                        "quorvel-key", k.constData(), nullptr))
            return std::unexpected(takeError(error));
        return {};
    }

    std::expected<std::optional<QString>, QString> lookup(const QString& key) override
    {
        const Cancellable cancellable(*this);
        GError* error = nullptr;
        const QByteArray k = key.toUtf8();
        gchar* value = secret_password_lookup_sync(schema(), cancellable, &error, "quorvel-key", k.constData(), nullptr);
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
        const Cancellable cancellable(*this);
        GError* error = nullptr;
        const QByteArray k = key.toUtf8();
        secret_password_clear_sync(schema(), cancellable, &error, "quorvel-key", k.constData(), nullptr);
        if (error)
            return std::unexpected(takeError(error));
        return {};
    }

private:
    /// The cancellable of the calls made now, held for one call.
    class Cancellable {
    public:
        explicit Cancellable(SecretServiceBackend& owner)
        {
            std::lock_guard lock(owner.m_mutex);
            m_value = G_CANCELLABLE(g_object_ref(owner.m_cancellable));
        }
        ~Cancellable() { g_object_unref(m_value); }
        Cancellable(const Cancellable&) = delete;
        Cancellable& operator=(const Cancellable&) = delete;
        operator GCancellable*() const { return m_value; }

    private:
        GCancellable* m_value = nullptr;
    };

    std::mutex m_mutex;
    GCancellable* m_cancellable = nullptr;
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

// The store's thread runs the calls one at a time; a watchdog thread cancels the one in
// progress once its deadline is up (the calls themselves wait inside libsecret or the file).
struct SecretStore::Worker {
    std::mutex mutex;
    std::condition_variable queued;  // a job came, or the store is going
    std::condition_variable changed; // a job started or ended
    std::deque<std::function<void()>> jobs;
    bool quitting = false;
    bool drained = false;  // the store's thread has ended
    quint64 running = 0;   // the job in progress; 0 when none
    quint64 started = 0;   // jobs started so far
    bool timedOut = false; // the job in progress ran out of time
    quint64 failThrough = 0; // jobs asked for while one ran out of time fail the same way
    std::chrono::steady_clock::time_point since;
    std::thread thread;
    std::thread watchdog;
};

SecretStore::SecretStore(std::unique_ptr<Backend> primary, std::unique_ptr<Backend> fallback, std::chrono::milliseconds answerDeadline)
    : m_primary(std::move(primary)), m_fallback(std::move(fallback)), m_deadline(answerDeadline), m_worker(std::make_unique<Worker>())
{
    Worker* w = m_worker.get();
    w->thread = std::thread([this, w] {
        pthread_setname_np(pthread_self(), "Quorvel Secrets");
        std::unique_lock lock(w->mutex);
        for (;;) {
            w->queued.wait(lock, [w] { return w->quitting || !w->jobs.empty(); });
            if (w->jobs.empty())
                break;
            std::function<void()> job = std::move(w->jobs.front());
            w->jobs.pop_front();
            for (Backend* b : {m_primary.get(), m_fallback.get()})
                if (b)
                    b->renew();
            w->running = ++w->started;
            w->timedOut = false;
            w->since = std::chrono::steady_clock::now();
            w->changed.notify_all();
            lock.unlock();
            job();
            lock.lock();
            if (w->timedOut)
                w->failThrough = w->started + w->jobs.size();
            w->running = 0;
            w->changed.notify_all();
        }
        w->drained = true;
        w->changed.notify_all();
    });
    w->watchdog = std::thread([this, w] {
        std::unique_lock lock(w->mutex);
        for (;;) {
            w->changed.wait(lock, [w] { return w->drained || w->running != 0; });
            if (w->running == 0)
                break;
            const quint64 job = w->running;
            if (w->changed.wait_until(lock, w->since + m_deadline, [w, job] { return w->running != job; }))
                continue;
            // Cancelled under the lock, so it can't reach the next job's calls.
            w->timedOut = true;
            for (Backend* b : {m_primary.get(), m_fallback.get()})
                if (b)
                    b->cancel();
            w->changed.wait(lock, [w, job] { return w->running != job; });
        }
    });
}

SecretStore::~SecretStore()
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->quitting = true;
    }
    m_worker->queued.notify_all();
    m_worker->thread.join();
    m_worker->watchdog.join();
}

SecretStore& SecretStore::shared()
{
    return SharedRegistry::get<SecretStore>([]() -> std::unique_ptr<SecretStore> {
        return std::make_unique<SecretStore>(secretService(), privateFile(AppPaths::configFolder() + QStringLiteral("/secrets.json")));
    });
}

QString SecretStore::notAnsweringText(std::chrono::milliseconds deadline)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline + std::chrono::milliseconds(500)).count();
    return QStringLiteral("The Secret Service did not answer within %1 s. Is the keyring waiting to be unlocked?").arg(qMax<qint64>(seconds, 1));
}

void SecretStore::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->jobs.push_back(std::move(job));
    }
    m_worker->queued.notify_one();
}

std::expected<SecretStore::Backend*, QString> SecretStore::backend()
{
    {
        // Asked for while the service was not answering: each would wait its own deadline, and
        // a tab asks for several at once. The first call after them asks the service again.
        std::lock_guard lock(m_worker->mutex);
        if (m_worker->running <= m_worker->failThrough)
            return std::unexpected(notAnsweringText(m_deadline));
    }
    if (!m_primaryAvailable) {
        const bool available = m_primary && m_primary->isAvailable();
        const bool timedOut = !available && ranOutOfTime();
        // A service that did not answer in time is asked again next time, never taken as absent:
        // the secrets the user keeps there would seem gone and new ones would go to the file.
        if (timedOut)
            return std::unexpected(notAnsweringText(m_deadline));
        m_primaryAvailable = available;
        if (!available)
            StdoutLog::line(QStringLiteral("SecretStore"),
                            QStringLiteral("Warning: no Secret Service; secrets are kept in %1 (readable by this user only)").arg(m_fallback->name()));
    }
    return *m_primaryAvailable ? m_primary.get() : m_fallback.get();
}

namespace {
/// Runs `done(value)` on the main thread's event loop while `context` lives.
template <class T>
void deliver(const QPointer<QObject>& context, const std::function<void(T)>& done, T value)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !done)
        return;
    QMetaObject::invokeMethod(app, [context, done, value = std::move(value)] {
        if (context)
            done(value);
    }, Qt::QueuedConnection);
}

/// Waits for a call's answer on the store's thread.
template <class T, class Post>
T await(Post post, std::function<T()> call)
{
    std::promise<T> promise;
    std::future<T> answer = promise.get_future();
    post([&promise, call] { promise.set_value(call()); });
    return answer.get();
}
}

bool SecretStore::ranOutOfTime()
{
    std::lock_guard lock(m_worker->mutex);
    return m_worker->timedOut;
}

std::expected<void, QString> SecretStore::storeNow(const QString& key, const QString& value)
{
    std::expected<void, QString> result;
    if (auto b = backend(); !b)
        result = std::unexpected(b.error());
    else
        result = value.isEmpty() ? (*b)->remove(key) : (*b)->store(key, value);
    if (!result) {
        if (ranOutOfTime())
            result = std::unexpected(notAnsweringText(m_deadline));
        StdoutLog::line(QStringLiteral("SecretStore"), QStringLiteral("Could not store the secret %1: %2").arg(key, result.error()));
    }
    return result;
}

std::expected<QString, QString> SecretStore::lookupNow(const QString& key)
{
    std::expected<QString, QString> result;
    if (auto b = backend(); !b) {
        result = std::unexpected(b.error());
    } else {
        const auto value = (*b)->lookup(key);
        result = value ? std::expected<QString, QString>(value->value_or(QString())) : std::unexpected(value.error());
    }
    if (!result) {
        if (ranOutOfTime())
            result = std::unexpected(notAnsweringText(m_deadline));
        StdoutLog::line(QStringLiteral("SecretStore"), QStringLiteral("Could not read the secret %1: %2").arg(key, result.error()));
    }
    return result;
}

std::expected<QString, QString> SecretStore::nameNow()
{
    const auto b = backend();
    return b ? std::expected<QString, QString>((*b)->name()) : std::unexpected(b.error());
}

void SecretStore::setSecret(const QString& key, const QString& value, QObject* context, std::function<void(std::expected<void, QString>)> done)
{
    post([this, key, value, guard = QPointer<QObject>(context), done = std::move(done)] {
        deliver<std::expected<void, QString>>(guard, done, storeNow(key, value));
    });
}

void SecretStore::secret(const QString& key, QObject* context, std::function<void(std::expected<QString, QString>)> done)
{
    post([this, key, guard = QPointer<QObject>(context), done = std::move(done)] {
        deliver<std::expected<QString, QString>>(guard, done, lookupNow(key));
    });
}

void SecretStore::backendName(QObject* context, std::function<void(std::expected<QString, QString>)> done)
{
    post([this, guard = QPointer<QObject>(context), done = std::move(done)] {
        deliver<std::expected<QString, QString>>(guard, done, nameNow());
    });
}

std::expected<void, QString> SecretStore::setSecret(const QString& key, const QString& value)
{
    return await<std::expected<void, QString>>([this](std::function<void()> job) { post(std::move(job)); },
                                               [this, key, value] { return storeNow(key, value); });
}

QString SecretStore::secret(const QString& key)
{
    return await<QString>([this](std::function<void()> job) { post(std::move(job)); },
                          [this, key] { return lookupNow(key).value_or(QString()); });
}

std::expected<QString, QString> SecretStore::backendName()
{
    return await<std::expected<QString, QString>>([this](std::function<void()> job) { post(std::move(job)); }, [this] { return nameNow(); });
}
