#include "Assistant/WorkJournalKey.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/PrivateFile.h"
#include "Platform/DesktopSecrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

QString description(const WorkJournalCryptoError& error)
{
    switch (error.kind) {
    case WorkJournalCryptoError::Case::corruptKey: return QStringLiteral("The work journal key is damaged (it is not 32 bytes long).");
    case WorkJournalCryptoError::Case::waiting: return QStringLiteral("The work journal key is being fetched from the login keyring.");
    case WorkJournalCryptoError::Case::notAnswering: {
        const qint64 seconds = qMax<qint64>((error.status + 500) / 1000, 1);
        return QStringLiteral("The login keyring did not answer within %1 s. Is it waiting to be unlocked?").arg(seconds);
    }
    case WorkJournalCryptoError::Case::keychain: break;
    }
    return QStringLiteral("The login keyring refused access to the work journal key (error %1).").arg(error.status);
}

QString KeychainJournalKeyProvider::defaultKeyFile()
{
    return QDir(AppPaths::dataFolder()).filePath(QStringLiteral("work-journal.key"));
}

KeychainJournalKeyProvider::KeychainJournalKeyProvider(QString keyFile) : m_keyFile(std::move(keyFile)) {}

bool KeychainJournalKeyProvider::useSecretService() const
{
    return secretServiceRunning ? secretServiceRunning() : DesktopSecrets::isRunning();
}

std::expected<std::optional<QByteArray>, WorkJournalCryptoError> KeychainJournalKeyProvider::readKeyFile() const
{
    QFile file(m_keyFile);
    if (!file.exists())
        return std::optional<QByteArray>{};
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(WorkJournalCryptoError::keychain(static_cast<int>(file.error())));
    const QByteArray bytes = file.readAll();
    if (bytes.size() != WorkJournalCrypto::keyLength)
        return std::unexpected(WorkJournalCryptoError::corruptKey());
    return std::optional<QByteArray>(bytes);
}

bool KeychainJournalKeyProvider::writeKeyFile(const QByteArray& key) const
{
    if (!AppPaths::ensurePrivateFolder(QFileInfo(m_keyFile).absolutePath()))
        return false;
    return PrivateFile::write(m_keyFile, key).has_value();
}

std::expected<QByteArray, WorkJournalCryptoError> KeychainJournalKeyProvider::key()
{
    if (m_cached)
        return *m_cached;
    const bool secretService = useSecretService();
    if (secretService) {
        auto found = DesktopSecrets::lookup(QLatin1String(service), QLatin1String(account));
        if (!found)
            return std::unexpected(WorkJournalCryptoError::keychain(found.error().status));
        if (*found) {
            if ((*found)->size() != WorkJournalCrypto::keyLength)
                return std::unexpected(WorkJournalCryptoError::corruptKey());
            m_cached = **found;
            return *m_cached;
        }
    }
    // A key kept in the file while no Secret Service ran is still the journal's key.
    auto inFile = readKeyFile();
    if (!inFile)
        return std::unexpected(inFile.error());
    if (*inFile) {
        m_cached = **inFile;
        return *m_cached;
    }

    const std::optional<QByteArray> fresh = WorkJournalCrypto::randomBytes(WorkJournalCrypto::keyLength);
    if (!fresh)
        return std::unexpected(WorkJournalCryptoError::keychain(-1));
    if (secretService) {
        auto stored = DesktopSecrets::store(QLatin1String(service), QLatin1String(account), QLatin1String(label), *fresh);
        if (!stored)
            return std::unexpected(WorkJournalCryptoError::keychain(stored.error().status));
    } else {
        if (!writeKeyFile(*fresh))
            return std::unexpected(WorkJournalCryptoError::keychain(-2));
        DebugConsole::shared().log(QStringLiteral("Work journal: no login keyring (Secret Service) is running; the journal key is kept in a private file instead"),
                                   DebugConsole::LogEntry::LogLevel::warning, QStringLiteral("Assistant"));
    }
    m_cached = *fresh;
    return *m_cached;
}

void KeychainJournalKeyProvider::deleteKey()
{
    m_cached.reset();
    if (useSecretService())
        DesktopSecrets::remove(QLatin1String(service), QLatin1String(account));
    QFile::remove(m_keyFile);
}

// ---- the key off the main thread -----------------------------------------------------------

// The provider's thread and its queue. The thread holds the worker, so a provider that goes
// away leaves it to finish what was asked (a removal included) and end; `owner` is cleared
// under the lock, so an answer is posted to a provider that is still there or not at all.
struct BackgroundJournalKeyProvider::Worker {
    std::shared_ptr<WorkJournalKeyProviding> inner;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool quit = false;
    BackgroundJournalKeyProvider* owner = nullptr;

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
    static void run(std::shared_ptr<Worker> self)
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait(lock, [&] { return self->quit || !self->jobs.empty(); });
                if (self->jobs.empty())
                    return;
                job = std::move(self->jobs.front());
                self->jobs.pop_front();
            }
            job();
        }
    }
};

BackgroundJournalKeyProvider::BackgroundJournalKeyProvider(std::shared_ptr<WorkJournalKeyProviding> inner,
                                                           std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent), m_worker(std::make_shared<Worker>()), m_deadline(deadline)
{
    m_worker->inner = std::move(inner);
    m_worker->owner = this;
    std::thread thread(&Worker::run, m_worker);
    pthread_setname_np(thread.native_handle(), "Quorvel Journal");
    thread.detach();
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
        if (m_lookingUp)
            settle(WorkJournalCryptoError::notAnswering(m_deadline));
    });
}

BackgroundJournalKeyProvider::~BackgroundJournalKeyProvider()
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->owner = nullptr;
        m_worker->quit = true;
    }
    m_worker->wake.notify_one();
}

std::expected<QByteArray, WorkJournalCryptoError> BackgroundJournalKeyProvider::key()
{
    if (m_key)
        return *m_key;
    if (m_lookingUp) {
        if (m_lookUpStarted.hasExpired(m_deadline.count()))
            return std::unexpected(WorkJournalCryptoError::notAnswering(m_deadline));
        return std::unexpected(WorkJournalCryptoError::waiting());
    }
    const std::optional<WorkJournalCryptoError> last = m_lastFailure;
    lookUp();
    return std::unexpected(last.value_or(WorkJournalCryptoError::waiting()));
}

void BackgroundJournalKeyProvider::lookUp()
{
    m_lookingUp = true;
    m_lookUpStarted.start();
    m_deadlineTimer.start(m_deadline);
    const quint64 generation = m_generation;
    std::weak_ptr<Worker> weak = m_worker;
    m_worker->post([weak, generation] {
        const auto worker = weak.lock();
        if (!worker)
            return;
        const auto result = worker->inner->key();
        std::lock_guard lock(worker->mutex);
        if (BackgroundJournalKeyProvider* owner = worker->owner)
            QMetaObject::invokeMethod(owner, [owner, generation, result] { owner->lookedUp(generation, result); }, Qt::QueuedConnection);
    });
}

void BackgroundJournalKeyProvider::lookedUp(quint64 generation, const std::expected<QByteArray, WorkJournalCryptoError>& result)
{
    if (generation != m_generation)
        return; // asked for before a delete: that key is gone
    m_lookingUp = false;
    m_deadlineTimer.stop();
    if (result) {
        m_key = *result;
        m_lastFailure.reset();
        settle(std::nullopt);
    } else {
        m_lastFailure = result.error();
        settle(result.error());
    }
}

void BackgroundJournalKeyProvider::settle(std::optional<WorkJournalCryptoError> failure)
{
    if (m_settled)
        m_settled(failure);
}

void BackgroundJournalKeyProvider::deleteKey()
{
    m_key.reset();
    m_lastFailure.reset();
    ++m_generation;
    m_lookingUp = false;
    m_deadlineTimer.stop();
    std::weak_ptr<Worker> weak = m_worker;
    m_worker->post([weak] {
        if (const auto worker = weak.lock())
            worker->inner->deleteKey();
    });
}

void BackgroundJournalKeyProvider::whenSettled(std::function<void(std::optional<WorkJournalCryptoError>)> settled)
{
    m_settled = std::move(settled);
}

namespace WorkJournalCrypto {

QString description(Error error)
{
    switch (error) {
    case Error::badKey: return QStringLiteral("The key is not 32 bytes long.");
    case Error::tooShort: return QStringLiteral("The file is too short to be a sealed journal file.");
    case Error::authenticationFailed: return QStringLiteral("The file does not open with this key (damaged or sealed under another key).");
    case Error::cryptoFailure: return QStringLiteral("The encryption library failed.");
    }
    return {};
}

std::optional<QByteArray> randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        return std::nullopt;
    return bytes;
}

namespace {
using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
const unsigned char* u(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* u(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }
}

std::expected<QByteArray, Error> seal(const QByteArray& key, const QByteArray& plaintext, const std::optional<QByteArray>& nonce,
                                      const QByteArray& associatedData)
{
    if (key.size() != keyLength)
        return std::unexpected(Error::badKey);
    std::optional<QByteArray> iv = nonce ? nonce : randomBytes(nonceLength);
    if (!iv || iv->size() != nonceLength)
        return std::unexpected(Error::cryptoFailure);
    Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(nonceLength + plaintext.size() + tagLength, Qt::Uninitialized);
    std::copy(iv->cbegin(), iv->cend(), out.begin());
    int length = 0, finalLength = 0, associatedLength = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(*iv)) != 1
        || (!associatedData.isEmpty()
            && EVP_EncryptUpdate(ctx.get(), nullptr, &associatedLength, u(associatedData), associatedData.size()) != 1)
        || (!plaintext.isEmpty()
            && EVP_EncryptUpdate(ctx.get(), u(out) + nonceLength, &length, u(plaintext), plaintext.size()) != 1)
        || EVP_EncryptFinal_ex(ctx.get(), u(out) + nonceLength + length, &finalLength) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagLength, u(out) + nonceLength + plaintext.size()) != 1)
        return std::unexpected(Error::cryptoFailure);
    return out;
}

std::expected<QByteArray, Error> open(const QByteArray& key, const QByteArray& box, const QByteArray& associatedData)
{
    if (key.size() != keyLength)
        return std::unexpected(Error::badKey);
    if (box.size() < nonceLength + tagLength)
        return std::unexpected(Error::tooShort);
    const QByteArray iv = box.left(nonceLength);
    const QByteArray ciphertext = box.mid(nonceLength, box.size() - nonceLength - tagLength);
    QByteArray tag = box.right(tagLength);
    QByteArray plain(ciphertext.size(), Qt::Uninitialized);
    Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0, finalLength = 0, associatedLength = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(iv)) != 1
        || (!associatedData.isEmpty()
            && EVP_DecryptUpdate(ctx.get(), nullptr, &associatedLength, u(associatedData), associatedData.size()) != 1)
        || (!ciphertext.isEmpty() && EVP_DecryptUpdate(ctx.get(), u(plain), &length, u(ciphertext), ciphertext.size()) != 1)
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagLength, u(tag)) != 1)
        return std::unexpected(Error::cryptoFailure);
    if (EVP_DecryptFinal_ex(ctx.get(), u(plain) + length, &finalLength) != 1)
        return std::unexpected(Error::authenticationFailed);
    return plain;
}

}
