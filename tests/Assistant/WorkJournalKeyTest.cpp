// The journal key: in a real Secret Service (gnome-keyring on the session's private bus) and,
// without one, in a private key file; either is found again whichever is there later.

#include "Platform/DesktopSecrets.h"
#include "PrivateKeyring.h"
#include "WorkJournalTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <future>

namespace {

bool noSecretService() { return false; }
bool withSecretService() { return true; }

QString keyFile() { return QDir(TestSupport::homeFolder()).filePath(QStringLiteral("data/work-journal.key")); }

}

TEST(JournalKeyFile, WithoutSecretServiceTheKeyIsAPrivateFileWithOneWarning)
{
    KeychainJournalKeyProvider provider(keyFile());
    provider.secretServiceRunning = noSecretService;
    const auto first = provider.key();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 32);
    EXPECT_EQ(QFileInfo(keyFile()).permissions() & modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(journalLogged("Work journal: no login keyring"));

    KeychainJournalKeyProvider again(keyFile()); // the next run finds the same key
    again.secretServiceRunning = noSecretService;
    EXPECT_EQ(again.key().value_or("x"), *first);

    QFile f(keyFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(16, 'k'));
    f.close();
    KeychainJournalKeyProvider damaged(keyFile());
    damaged.secretServiceRunning = noSecretService;
    EXPECT_EQ(damaged.key().error(), WorkJournalCryptoError::corruptKey());
    EXPECT_TRUE(QFileInfo::exists(keyFile())); // left as it is
    damaged.deleteKey();
    EXPECT_FALSE(QFileInfo::exists(keyFile()));
    const auto fresh = damaged.key();
    ASSERT_TRUE(fresh.has_value());
    EXPECT_NE(*fresh, *first);
}

// A gnome-keyring daemon of this test alone, unlocked with a throwaway password, owning
// org.freedesktop.secrets on the test session's bus.
struct JournalKeyring : ::testing::Test {
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
        QString why;
        ASSERT_TRUE(keyring.start(&why)) << why.toStdString();
        ASSERT_TRUE(TestSupport::waitFor(DesktopSecrets::isRunning, std::chrono::seconds(20)));
    }
    void TearDown() override { keyring.stop(); }
    PrivateKeyring keyring{QDir(TestSupport::homeFolder()).filePath(QStringLiteral("keyring"))};
};

TEST_F(JournalKeyring, KeyIsAddedReadBackCheckedAndDeleted)
{
    KeychainJournalKeyProvider provider(keyFile());
    provider.secretServiceRunning = withSecretService;
    const auto first = provider.key();
    ASSERT_TRUE(first.has_value()) << description(first.error()).toStdString();
    EXPECT_FALSE(QFileInfo::exists(keyFile())); // the keyring holds it, no file
    const auto stored = DesktopSecrets::lookup(KeychainJournalKeyProvider::service, KeychainJournalKeyProvider::account);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->value_or(QByteArray()), *first);

    KeychainJournalKeyProvider nextRun(keyFile());
    nextRun.secretServiceRunning = withSecretService;
    EXPECT_EQ(nextRun.key().value_or("x"), *first);

    // An item of 16 bytes is a damaged key and stays until the journal is deleted.
    ASSERT_TRUE(DesktopSecrets::store(KeychainJournalKeyProvider::service, KeychainJournalKeyProvider::account,
                                     KeychainJournalKeyProvider::label, QByteArray(16, 'x')).has_value());
    KeychainJournalKeyProvider damaged(keyFile());
    damaged.secretServiceRunning = withSecretService;
    EXPECT_EQ(damaged.key().error(), WorkJournalCryptoError::corruptKey());
    EXPECT_EQ(DesktopSecrets::lookup(KeychainJournalKeyProvider::service, KeychainJournalKeyProvider::account)->value_or(QByteArray()).size(), 16);
    damaged.deleteKey();
    EXPECT_FALSE(DesktopSecrets::lookup(KeychainJournalKeyProvider::service, KeychainJournalKeyProvider::account)->has_value());
    damaged.deleteKey(); // nothing there: no error
    const auto fresh = damaged.key();
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->size(), 32);
    EXPECT_NE(*fresh, *first);

    // A key kept in the file while the service was away is still found once it is back.
    damaged.deleteKey();
    KeychainJournalKeyProvider offline(keyFile());
    offline.secretServiceRunning = noSecretService;
    const auto fromFile = offline.key();
    ASSERT_TRUE(fromFile.has_value());
    KeychainJournalKeyProvider online(keyFile());
    online.secretServiceRunning = withSecretService;
    EXPECT_EQ(online.key().value_or("x"), *fromFile);
}

namespace {
/// The key file's provider, whose look-ups wait until the test opens the gate.
struct GatedKey : WorkJournalKeyProviding {
    KeychainJournalKeyProvider file{keyFile()};
    std::promise<void> opened;
    std::shared_future<void> gate = opened.get_future().share();
    GatedKey() { file.secretServiceRunning = noSecretService; }
    std::expected<QByteArray, WorkJournalCryptoError> key() override
    {
        gate.wait();
        return file.key();
    }
    void deleteKey() override { file.deleteKey(); }
};
}

// Deleting the journal while its key is still being looked up: the key found by that look-up is
// removed with the journal and never used; the next key is the one kept in storage.
TEST(JournalKeyFile, AKeyLookedUpBeforeADeleteIsNeverUsed)
{
    auto gated = std::make_shared<GatedKey>();
    BackgroundJournalKeyProvider provider(gated, std::chrono::seconds(30));
    EXPECT_EQ(provider.key().error(), WorkJournalCryptoError::waiting());
    provider.deleteKey();
    gated->opened.set_value();
    std::optional<QByteArray> key;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        if (const auto k = provider.key())
            key = *k;
        return key.has_value();
    }, std::chrono::seconds(10)));
    QFile f(keyFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), *key) << "the journal uses a key that storage no longer has";
}
