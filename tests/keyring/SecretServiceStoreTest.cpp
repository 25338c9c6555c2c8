#include "BuildConfig.h"
#include "Support/DebugLog.h"
#include "Core/Keychain.h"
#include "Platform/Linux/SecretServiceStore.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

// Runs against the keyring that run-in-keyring.sh started; every case cleans up its own items.
namespace {

const QString service = QString::fromUtf8(BuildConfig::keychainService);

class SecretServiceStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through run-in-keyring.sh";
        for (const char *account : {"cloudToken", "cloudEmail", "cloudTier", "cloudDeviceID"})
            store.remove(service, QString::fromLatin1(account));
        // What the desktop backend installs at start-up.
        SecretStore::setShared(&store);
    }
    void TearDown() override { SecretStore::setShared(nullptr); }
    SecretServiceStore store;
};

} // namespace

TEST_F(SecretServiceStoreTest, StatusesOfTheRawOperations)
{
    EXPECT_EQ(store.read(service, QStringLiteral("cloudTier")).status, SecretStore::Status::NotFound);
    EXPECT_EQ(store.update(service, QStringLiteral("cloudTier"), "x"), SecretStore::Status::NotFound);
    EXPECT_EQ(store.remove(service, QStringLiteral("cloudTier")), SecretStore::Status::NotFound);

    EXPECT_EQ(store.add(service, QStringLiteral("cloudTier"), "pro"), SecretStore::Status::Success);
    EXPECT_EQ(store.update(service, QStringLiteral("cloudTier"), QByteArray("\x00\xff", 2)),
              SecretStore::Status::Success);
    const auto read = store.read(service, QStringLiteral("cloudTier"));
    EXPECT_EQ(read.status, SecretStore::Status::Success);
    EXPECT_EQ(read.data, QByteArray("\x00\xff", 2));
    // Items are told apart by service and account.
    EXPECT_EQ(store.read(QStringLiteral("other.service"), QStringLiteral("cloudTier")).status,
              SecretStore::Status::NotFound);
    EXPECT_EQ(store.read(service, QStringLiteral("cloudEmail")).status, SecretStore::Status::NotFound);
    EXPECT_EQ(store.remove(service, QStringLiteral("cloudTier")), SecretStore::Status::Success);
    EXPECT_EQ(store.read(service, QStringLiteral("cloudTier")).status, SecretStore::Status::NotFound);
}

TEST_F(SecretServiceStoreTest, KeychainOverTheRealKeyring)
{
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);
    Keychain::set(QStringLiteral("tok-1"), QStringLiteral("cloudToken"));
    Keychain::set(QStringLiteral("tok-2 \u00e9\U0001F600"), QStringLiteral("cloudToken"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), QStringLiteral("tok-2 \u00e9\U0001F600"));

    Keychain::set(QString(), QStringLiteral("cloudEmail"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudEmail")), QString());

    store.add(service, QStringLiteral("cloudDeviceID"), QByteArray("\xc3\x28", 2));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudDeviceID")), std::nullopt);

    Keychain::set(std::nullopt, QStringLiteral("cloudToken"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);
    Keychain::remove(QStringLiteral("cloudToken"));
}

TEST_F(SecretServiceStoreTest, TheSecretIsNeverInAPlainFile)
{
    const QByteArray secret = "velloq-plain-file-probe-7f3a";
    Keychain::set(QString::fromLatin1(secret), QStringLiteral("cloudToken"));
    ASSERT_EQ(Keychain::get(QStringLiteral("cloudToken")), QString::fromLatin1(secret));
    int files = 0;
    for (const QString &root : {qEnvironmentVariable("VELLOQ_KEYRING_HOME"), qEnvironmentVariable("HOME")}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            ++files;
            EXPECT_FALSE(f.readAll().contains(secret)) << f.fileName().toStdString();
        }
    }
    EXPECT_GT(files, 0);
    Keychain::remove(QStringLiteral("cloudToken"));
}

TEST_F(SecretServiceStoreTest, WithoutASessionBusNothingIsStoredAndTheValueIsNotLogged)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    Keychain::set(QStringLiteral("offline-secret-9b1"), QStringLiteral("cloudToken"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);

    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);
    const QString log = DebugLog::tail();
    EXPECT_TRUE(log.contains(QStringLiteral("keychain: update cloudToken failed (unavailable)")));
    EXPECT_FALSE(log.contains(QStringLiteral("offline-secret-9b1")));
}
