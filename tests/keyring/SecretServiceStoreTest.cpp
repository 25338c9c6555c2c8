/*
 * Tests the Secret Service store against a live keyring: first its raw operations, then Keychain
 * on top of it, which works with this very store because the fixture installs it as the shared
 * one. The remaining cases look from outside, with the desktop's keyring tool, a search through
 * files and a monitor on the session bus, or take the bus address away. They share a few account
 * names under one service, which are emptied before each case, so no case depends on the one
 * before.
 */
#include "BuildConfig.h"
#include "Support/DebugLog.h"
#include "Core/Keychain.h"
#include "Platform/Linux/SecretServiceStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

// Runs against the keyring that run-in-keyring.sh started; every case cleans up its own items.
namespace {

// Has to be the name Keychain files its items under, or the removals in SetUp would miss what
// Keychain stored. Items under this name are deleted freely here.
const QString service = QString::fromUtf8(BuildConfig::keychainService);

// Each case gets a store of its own, lent to SecretStore as a plain pointer for the length of that
// case.
class SecretServiceStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through run-in-keyring.sh";
        // The results are ignored, since NotFound is the usual answer. An account newly used by a
        // case belongs in this list, or an aborted run leaves its item to the next one.
        for (const char *account : {"cloudToken", "cloudEmail", "cloudTier", "cloudDeviceID"})
            store.remove(service, QString::fromLatin1(account));
        // What the desktop backend installs at start-up.
        SecretStore::setShared(&store);
    }
    // Runs before the fixture's members are destroyed, so the shared pointer does not outlive the
    // store.
    void TearDown() override { SecretStore::setShared(nullptr); }
    SecretServiceStore store;
};

} // namespace

TEST_F(SecretServiceStoreTest, StatusesOfTheRawOperations)
{
    EXPECT_EQ(store.read(service, QStringLiteral("cloudTier")).status, SecretStore::Status::NotFound);
    // An update must not create the item: if it did, the remove that follows would report Success.
    EXPECT_EQ(store.update(service, QStringLiteral("cloudTier"), "x"), SecretStore::Status::NotFound);
    EXPECT_EQ(store.remove(service, QStringLiteral("cloudTier")), SecretStore::Status::NotFound);

    EXPECT_EQ(store.add(service, QStringLiteral("cloudTier"), "pro"), SecretStore::Status::Success);
    // The explicit length keeps the zero byte, which would otherwise end the array at once; 0xff
    // is not valid UTF-8. Together they show that a secret is kept as bytes, not as text.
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
    // A missing item is nullopt, which is not the same as an empty value.
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);
    Keychain::set(QStringLiteral("tok-1"), QStringLiteral("cloudToken"));
    // The second set has to replace the first. Its text also leaves ASCII: the accented letter
    // takes two bytes in UTF-8, the emoji four, and a surrogate pair in the QString.
    Keychain::set(QStringLiteral("tok-2 \u00e9\U0001F600"), QStringLiteral("cloudToken"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), QStringLiteral("tok-2 \u00e9\U0001F600"));

    // An empty string is a value to store, not a removal: had no item been made, get would return
    // nullopt, which does not equal QString().
    Keychain::set(QString(), QStringLiteral("cloudEmail"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudEmail")), QString());

    // Goes straight to the store because Keychain::set takes only text. 0xc3 opens a two-byte
    // UTF-8 sequence that 0x28 cannot continue, so get must give nullopt rather than a text with
    // replacement characters.
    store.add(service, QStringLiteral("cloudDeviceID"), QByteArray("\xc3\x28", 2));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudDeviceID")), std::nullopt);

    // Setting nullopt deletes the item; the remove after it then meets an account that is already
    // gone.
    Keychain::set(std::nullopt, QStringLiteral("cloudToken"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);
    Keychain::remove(QStringLiteral("cloudToken"));
}

TEST_F(SecretServiceStoreTest, TheSecretIsNeverInAPlainFile)
{
    // Plain ASCII, so the QString stored and the bytes searched for are the same in UTF-8.
    const QByteArray secret = "velloq-plain-file-probe-7f3a";
    Keychain::set(QString::fromLatin1(secret), QStringLiteral("cloudToken"));
    // Without a stored secret the search below would succeed for nothing.
    ASSERT_EQ(Keychain::get(QStringLiteral("cloudToken")), QString::fromLatin1(secret));
    int files = 0;
    for (const QString &root : {qEnvironmentVariable("VELLOQ_KEYRING_HOME"), qEnvironmentVariable("HOME")}) {
        // Hidden makes the search take in dot files and dot folders, where programs commonly keep
        // their data.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            ++files;
            EXPECT_FALSE(f.readAll().contains(secret)) << f.fileName().toStdString();
        }
    }
    // Unreadable files are skipped uncounted, so this fails if nothing at all was searched.
    EXPECT_GT(files, 0);
    Keychain::remove(QStringLiteral("cloudToken"));
}

// The desktop's own keyring tool (the library other programs use) and the store read each other's items.
TEST_F(SecretServiceStoreTest, ItemsOfTheDesktopsKeyringLibraryAndOursReadTheSame)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("store"), QStringLiteral("--label=from the tool"),
                                               QStringLiteral("service"), service, QStringLiteral("account"),
                                               QStringLiteral("cloudEmail")});
    ASSERT_TRUE(tool.waitForStarted(5000));
    tool.write("tool-made \xc3\xa9");
    // The tool reads the secret from its input up to the end, so it would wait on without this. No
    // newline is written, hence the exact comparison below.
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const auto read = store.read(service, QStringLiteral("cloudEmail"));
    EXPECT_EQ(read.status, SecretStore::Status::Success);
    EXPECT_EQ(read.data, QByteArray("tool-made \xc3\xa9"));

    // Ten characters and two raw bytes make the length of 12; the zero byte would cut the array
    // short without it.
    ASSERT_EQ(store.add(service, QStringLiteral("cloudTier"), QByteArray("agent-made\x00\xff", 12)),
              SecretStore::Status::Success);
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("service"), service, QStringLiteral("account"), QStringLiteral("cloudTier")});
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.readAllStandardOutput(), QByteArray("agent-made\x00\xff", 12));
    // Stored as before, under the same schema name, so the items of earlier versions are replaced, not doubled.
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
                                               service, QStringLiteral("account"), QStringLiteral("cloudTier")});
    ASSERT_TRUE(tool.waitForFinished(10000));
    // Both channels are joined so that it does not matter on which of them the tool prints a line.
    const QByteArray listed = tool.readAllStandardOutput() + tool.readAllStandardError();
    EXPECT_TRUE(listed.contains("schema = app.velloq.GenericPassword")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("label = " + service.toUtf8() + " cloudTier")) << listed.toStdString();
    ASSERT_EQ(store.update(service, QStringLiteral("cloudTier"), "second"), SecretStore::Status::Success);
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
                                               service, QStringLiteral("account"), QStringLiteral("cloudTier")});
    ASSERT_TRUE(tool.waitForFinished(10000));
    // One label is printed per item, and --all lists every match: a count of 2 would mean that the
    // update added an item beside the old one.
    EXPECT_EQ((tool.readAllStandardOutput() + tool.readAllStandardError()).count("label = "), 1);
    EXPECT_EQ(store.read(service, QStringLiteral("cloudTier")).data, "second");
}

// Every secret goes over the session bus, which any program of the session may watch: it must never be there
// in clear, neither when stored nor when read back.
TEST_F(SecretServiceStoreTest, NoSecretCrossesTheBusInClear)
{
    QProcess monitor;
    // Binary output carries the messages as they were sent, so a secret in clear could be found by
    // a plain byte search.
    monitor.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--session"), QStringLiteral("--binary")});
    ASSERT_TRUE(monitor.waitForStarted(5000));
    QByteArray seen;
    // The monitor is watching once it shows a call made after it started.
    QElapsedTimer waited;
    waited.start();
    while (!seen.contains("velloq-monitor-ready") && waited.elapsed() < 10000) {
        // Only the name matters, as it travels in the call; the answer is ignored. The call is
        // repeated because one made before the monitor was attached is not shown.
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("velloq-monitor-ready.probe"));
        monitor.waitForReadyRead(100);
        seen += monitor.readAllStandardOutput();
    }
    ASSERT_TRUE(seen.contains("velloq-monitor-ready")) << "dbus-monitor shows no traffic";

    const QByteArray secret = "velloq-bus-probe-4c1d-SECRET";
    ASSERT_EQ(store.add(service, QStringLiteral("cloudToken"), secret), SecretStore::Status::Success);
    const auto read = store.read(service, QStringLiteral("cloudToken"));
    EXPECT_EQ(read.data, secret);
    // Sent after the read has returned: once this name shows up, the traffic of the add and the
    // read has been captured too.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("velloq-monitor-done.probe"));
    // The clock was not restarted, so the 20 seconds count from the monitor's start.
    while (!seen.contains("velloq-monitor-done") && waited.elapsed() < 20000) {
        monitor.waitForReadyRead(100);
        seen += monitor.readAllStandardOutput();
    }
    monitor.terminate();
    monitor.waitForFinished(5000);
    seen += monitor.readAllStandardOutput();
    // The encrypted session was opened and the secret went both ways while the monitor looked.
    EXPECT_TRUE(seen.contains("dh-ietf1024-sha256-aes128-cbc-pkcs7"));
    EXPECT_TRUE(seen.contains("GetSecret"));
    EXPECT_TRUE(seen.contains("CreateItem"));
    // An empty capture would pass this as well, which is why the checks above must hold too.
    EXPECT_FALSE(seen.contains(secret));
}

TEST_F(SecretServiceStoreTest, WithoutASessionBusNothingIsStoredAndTheValueIsNotLogged)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    Keychain::set(QStringLiteral("offline-secret-9b1"), QStringLiteral("cloudToken"));
    // An unreachable keyring looks to the caller like a missing item.
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);
    // The variable belongs to the whole process, and SetUp of any later case insists on it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);

    // With the bus back there is still nothing: the failed set was dropped, not kept for later.
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);
    const QString log = DebugLog::tail();
    EXPECT_TRUE(log.contains(QStringLiteral("keychain: update cloudToken failed (unavailable)")));
    EXPECT_FALSE(log.contains(QStringLiteral("offline-secret-9b1")));
}
