#pragma once
// The 256-bit key that seals every work-journal file, and AES-256-GCM sealing with it.
//
// The key lives in the desktop's Secret Service (the login keyring) as a binary item under
// service "com.halcyra.workjournal" and account "journal-key-v1". When no Secret Service runs,
// it lives in a key file of mode 600 in the app's data folder, with one warning. Lookups try
// both, so a key is found again whether the service is there or not at the next start.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

/// Why the key cannot be had. `keychain` carries the Secret Service's (GLib) error code;
/// `waiting`: it is being looked up; `notAnswering`: the look-up has run past its deadline
/// (`status`, in milliseconds).
struct WorkJournalCryptoError {
    enum class Case { keychain, corruptKey, waiting, notAnswering };
    Case kind = Case::keychain;
    int status = 0;
    static WorkJournalCryptoError keychain(int status) { return {Case::keychain, status}; }
    static WorkJournalCryptoError corruptKey() { return {Case::corruptKey, 0}; }
    static WorkJournalCryptoError waiting() { return {Case::waiting, 0}; }
    static WorkJournalCryptoError notAnswering(std::chrono::milliseconds deadline) { return {Case::notAnswering, int(deadline.count())}; }
    bool operator==(const WorkJournalCryptoError&) const = default;
};
QString description(const WorkJournalCryptoError& error);

class WorkJournalKeyProviding {
public:
    virtual ~WorkJournalKeyProviding() = default;
    /// The 32-byte key, made on first need.
    virtual std::expected<QByteArray, WorkJournalCryptoError> key() = 0;
    /// Forgets the key and removes it from storage; cannot fail.
    virtual void deleteKey() = 0;
    /// For providers whose key() answers `waiting` while they look: `settled` runs on the main
    /// thread when a look-up ends (nothing: the key is there now; else why not) or runs past its
    /// deadline. Providers that answer at once never call it.
    virtual void whenSettled(std::function<void(std::optional<WorkJournalCryptoError>)> settled) { (void)settled; }
};

class KeychainJournalKeyProvider : public WorkJournalKeyProviding {
public:
    static constexpr const char* service = "com.halcyra.workjournal";
    static constexpr const char* account = "journal-key-v1";
    static constexpr const char* label = "Quorvel work journal key";

    /// Where the key is kept without a Secret Service.
    static QString defaultKeyFile();
    explicit KeychainJournalKeyProvider(QString keyFile = defaultKeyFile());

    std::expected<QByteArray, WorkJournalCryptoError> key() override;
    void deleteKey() override;

    /// Whether the Secret Service is asked; the running service by default.
    bool (*secretServiceRunning)() = nullptr;

private:
    bool useSecretService() const;
    std::expected<std::optional<QByteArray>, WorkJournalCryptoError> readKeyFile() const;
    bool writeKeyFile(const QByteArray& key) const;

    QString m_keyFile;
    std::optional<QByteArray> m_cached;
};

/// The key as the main thread gets it: `inner`'s calls (the Secret Service, the key file) run
/// on a thread of this provider's own, one after another in the order asked. key() never
/// waits: it answers the key once it is known, else asks for it and answers `waiting` (the last
/// failure when the previous look-up failed; `notAnswering` once the look-up in progress has run
/// past the deadline, and no other is asked for until it ends). deleteKey() forgets the key at
/// once; its removal from storage runs after the look-ups asked before it, whose keys are
/// dropped.
class BackgroundJournalKeyProvider : public QObject, public WorkJournalKeyProviding {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDeadline{10000};
    explicit BackgroundJournalKeyProvider(std::shared_ptr<WorkJournalKeyProviding> inner,
                                          std::chrono::milliseconds deadline = defaultDeadline, QObject* parent = nullptr);
    /// Never waits: a look-up still in progress ends on its thread, its answer unused.
    ~BackgroundJournalKeyProvider() override;

    std::expected<QByteArray, WorkJournalCryptoError> key() override;
    void deleteKey() override;
    void whenSettled(std::function<void(std::optional<WorkJournalCryptoError>)> settled) override;

private:
    struct Worker;
    void lookUp();
    void lookedUp(quint64 generation, const std::expected<QByteArray, WorkJournalCryptoError>& result);
    void settle(std::optional<WorkJournalCryptoError> failure);

    std::shared_ptr<Worker> m_worker;
    std::chrono::milliseconds m_deadline;
    std::optional<QByteArray> m_key;
    std::optional<WorkJournalCryptoError> m_lastFailure;
    quint64 m_generation = 0; ///< counts the deletes: a look-up asked before one is out of date
    bool m_lookingUp = false;
    QElapsedTimer m_lookUpStarted;
    QTimer m_deadlineTimer;
    std::function<void(std::optional<WorkJournalCryptoError>)> m_settled;
};

namespace WorkJournalCrypto {
constexpr int keyLength = 32, nonceLength = 12, tagLength = 16;
enum class Error { badKey, tooShort, authenticationFailed, cryptoFailure };
QString description(Error error);
/// nonce || ciphertext || tag, with a random nonce unless one is given. `associatedData` is
/// authenticated, not stored: the box opens only with the same bytes.
std::expected<QByteArray, Error> seal(const QByteArray& key, const QByteArray& plaintext,
                                      const std::optional<QByteArray>& nonce = std::nullopt,
                                      const QByteArray& associatedData = QByteArray());
std::expected<QByteArray, Error> open(const QByteArray& key, const QByteArray& box, const QByteArray& associatedData = QByteArray());
/// Bytes from OpenSSL's secure generator; none when it fails.
std::optional<QByteArray> randomBytes(int count);
}
