#pragma once
// The 256-bit key that seals every work-journal file, and AES-256-GCM sealing with it.
//
// The key lives in the desktop's Secret Service (the login keyring) as a binary item under
// service "com.halcyra.workjournal" and account "journal-key-v1". When no Secret Service runs,
// it lives in a key file of mode 600 in the app's data folder, with one warning. Lookups try
// both, so a key is found again whether the service is there or not at the next start.

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

/// Why the key cannot be had. `keychain` carries the Secret Service's (GLib) error code.
struct WorkJournalCryptoError {
    enum class Case { keychain, corruptKey };
    Case kind = Case::keychain;
    int status = 0;
    static WorkJournalCryptoError keychain(int status) { return {Case::keychain, status}; }
    static WorkJournalCryptoError corruptKey() { return {Case::corruptKey, 0}; }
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
