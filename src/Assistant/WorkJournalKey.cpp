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

#include <memory>

QString description(const WorkJournalCryptoError& error)
{
    if (error.kind == WorkJournalCryptoError::Case::corruptKey)
        return QStringLiteral("The work journal key is damaged (it is not 32 bytes long).");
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
