/*
 * Checks the Keychain functions against a fake secret store: what they write, what they read back,
 * how often they ask the store, and what they log. The fixture's store stands behind the static
 * get, set and remove calls, so a test can plant bytes, make one kind of operation fail, and count
 * reads and adds. The last two tests cover the scoped objects ReadOnce and KeepInMemory, which
 * answer repeated reads from memory and differ in what they do after a read that failed.
 */
#include "BuildConfig.h"
#include "Support/DebugLog.h"
#include "Core/Keychain.h"
#include "FakeSecretStore.h"

#include <gtest/gtest.h>

namespace {

// Items are looked up by service and account together, so planting or inspecting one directly
// needs the same service name that Keychain uses.
const QString service = QString::fromUtf8(BuildConfig::keychainService);

// A new store is built for each test, so counts start at zero and no item or failure setting
// carries over.
class KeychainTest : public ::testing::Test
{
protected:
    FakeSecretStore store;
};

} // namespace

TEST_F(KeychainTest, GetSetRemove)
{
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);

    Keychain::set(QStringLiteral("first"), QStringLiteral("cloudToken"));
    Keychain::set(QStringLiteral("second"), QStringLiteral("cloudToken"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), QStringLiteral("second"));
    EXPECT_EQ(store.itemCount(), 1);
    // The first set adds the item and the second updates it in place, hence one add for two
    // writes.
    EXPECT_EQ(store.addCalls, 1);
    EXPECT_EQ(store.item(service, QStringLiteral("cloudToken")), QByteArray("second"));

    // Items are kept apart by account.
    Keychain::set(QStringLiteral("a@example.com"), QStringLiteral("cloudEmail"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudEmail")), QStringLiteral("a@example.com"));

    // Setting nullopt removes the item. The one left in the count is cloudEmail.
    Keychain::set(std::nullopt, QStringLiteral("cloudToken"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);
    EXPECT_EQ(store.itemCount(), 1);

    Keychain::remove(QStringLiteral("cloudEmail"));
    // Removing an item that is already gone is harmless, so callers need not look first.
    Keychain::remove(QStringLiteral("cloudEmail"));
    EXPECT_EQ(store.itemCount(), 0);
}

TEST_F(KeychainTest, ValuesArePlainUtf8)
{
    // The last text guards the way back: a UTF-8 decoder that takes a leading byte-order mark as a
    // signature would drop it and return a shorter text.
    const QString values[] = {QString(), QStringLiteral("\u00e9t\u00e9 \U0001F600"),
                              QStringLiteral("\uFEFFwith a byte-order mark")};
    for (const QString &v : values) {
        Keychain::set(v, QStringLiteral("cloudTier"));
        EXPECT_EQ(store.item(service, QStringLiteral("cloudTier")), v.toUtf8());
        const auto back = Keychain::get(QStringLiteral("cloudTier"));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, v);
    }
    // The empty text is an item, not a missing one.
    Keychain::set(QString(), QStringLiteral("cloudTier"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudTier")), QString());
}

TEST_F(KeychainTest, DataThatIsNotUtf8ReadsAsMissing)
{
    // Three ways to be invalid: bytes that never occur in UTF-8, a lead byte whose continuation is
    // cut off, and an encoded surrogate. Reading must give nothing rather than a text with
    // replacement characters.
    const QByteArray cases[] = {QByteArray("\xff\xfe", 2), QByteArray("ok\xc3", 3), QByteArray("\xed\xa0\x80", 3)};
    for (const QByteArray &bytes : cases) {
        store.plant(service, QStringLiteral("cloudToken"), bytes);
        EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);
    }
    // Items of another service are not ours.
    store.plant(QStringLiteral("other.service"), QStringLiteral("cloudEmail"), "x");
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudEmail")), std::nullopt);
}

TEST_F(KeychainTest, FailuresLeaveTheItemAndAreLoggedWithoutTheValue)
{
    Keychain::set(QStringLiteral("old-token"), QStringLiteral("cloudToken"));

    // The failure settings stay in force until reset. This one is lifted before the read below,
    // which shows that the old value survived the failed write.
    store.failUpdate = SecretStore::Status::Failed;
    Keychain::set(QStringLiteral("secret-new-token-1"), QStringLiteral("cloudToken"));
    EXPECT_EQ(store.addCalls, 1); // a failed update is not an add
    store.failUpdate.reset();
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), QStringLiteral("old-token"));

    store.failAdd = SecretStore::Status::Unavailable;
    Keychain::set(QStringLiteral("secret-new-token-2"), QStringLiteral("cloudDeviceID"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudDeviceID")), std::nullopt);

    store.failRemove = SecretStore::Status::Failed;
    Keychain::remove(QStringLiteral("cloudToken"));
    // Looks into the store directly, so that the check does not depend on Keychain's own reading.
    EXPECT_EQ(store.item(service, QStringLiteral("cloudToken")), QByteArray("old-token"));

    // Set last, because from here on reads through Keychain fail. The item is still stored, yet
    // the caller sees nullopt, the same as for a missing one; the log is what tells them apart.
    store.failRead = SecretStore::Status::Unavailable;
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudToken")), std::nullopt);

    const QString log = DebugLog::tail();
    EXPECT_TRUE(log.contains(QStringLiteral("keychain: update cloudToken failed (failed)")));
    EXPECT_TRUE(log.contains(QStringLiteral("keychain: add cloudDeviceID failed (unavailable)")));
    EXPECT_TRUE(log.contains(QStringLiteral("keychain: remove cloudToken failed (failed)")));
    EXPECT_TRUE(log.contains(QStringLiteral("keychain: read cloudToken failed (unavailable)")));
    // The common beginning of both new tokens, so one check covers the failed update and the
    // failed add.
    EXPECT_FALSE(log.contains(QStringLiteral("secret-new-token")));
    EXPECT_FALSE(log.contains(QStringLiteral("old-token")));
}

TEST_F(KeychainTest, MissingItemsAreNotLogged)
{
    // Compares the whole tail before and after, since lines logged earlier may already be in it.
    const QString before = DebugLog::tail();
    Keychain::get(QStringLiteral("cloudTier"));
    Keychain::remove(QStringLiteral("cloudTier"));
    EXPECT_EQ(DebugLog::tail(), before);
}

TEST_F(KeychainTest, ReadOnceAsksEachItemOnceAndKeepsWritesCurrent)
{
    const QString token = QStringLiteral("cloudToken");
    store.plant(service, token, "a");
    {
        // Needs a name: an unnamed temporary would end with this statement, and the reads below
        // would all go to the store.
        const Keychain::ReadOnce once;
        EXPECT_EQ(Keychain::get(token), QStringLiteral("a"));
        EXPECT_EQ(Keychain::get(token), QStringLiteral("a"));
        EXPECT_EQ(store.reads.value(token), 1);

        Keychain::set(QStringLiteral("b"), token);
        EXPECT_EQ(Keychain::get(token), QStringLiteral("b"));
        // The successful write replaced the remembered value, so "b" comes back without a second
        // read.
        EXPECT_EQ(store.reads.value(token), 1);

        // After a failed write the keyring is asked again: it decides what the item holds.
        store.failUpdate = SecretStore::Status::Failed;
        Keychain::set(QStringLiteral("c"), token);
        store.failUpdate.reset();
        EXPECT_EQ(Keychain::get(token), QStringLiteral("b"));
        EXPECT_EQ(store.reads.value(token), 2);

        Keychain::remove(token);
        EXPECT_EQ(Keychain::get(token), std::nullopt);
        // A successful removal is remembered as well: the item is known to be missing, and the
        // count stays at 2.
        EXPECT_EQ(store.reads.value(token), 2);

        // A keyring that cannot answer is asked (and logged) once.
        store.failRead = SecretStore::Status::Unavailable;
        EXPECT_EQ(Keychain::get(QStringLiteral("cloudEmail")), std::nullopt);
        EXPECT_EQ(Keychain::get(QStringLiteral("cloudEmail")), std::nullopt);
        EXPECT_EQ(store.reads.value(QStringLiteral("cloudEmail")), 1);
        store.failRead.reset();
    }
    // Outside it every read goes to the keyring.
    store.plant(service, token, "z");
    EXPECT_EQ(Keychain::get(token), QStringLiteral("z"));
    EXPECT_EQ(Keychain::get(QStringLiteral("cloudEmail")), std::nullopt);
    // Read 1 was the first get, read 2 followed the failed write, and read 3 is the one just made
    // outside the scope.
    EXPECT_EQ(store.reads.value(token), 3);
    EXPECT_EQ(store.reads.value(QStringLiteral("cloudEmail")), 2);
}

// Counts the store's reads of the token through a chain of writes and failures, so the steps
// depend on their order. Whatever succeeds updates the memory; whatever fails empties it, and the
// next get raises the count by one.
TEST_F(KeychainTest, AKeptItemIsReadOnceAndAskedAgainOnlyAfterAFailure)
{
    const QString token = QStringLiteral("cloudToken");
    const QString email = QStringLiteral("cloudEmail");
    store.plant(service, token, "a");
    store.plant(service, email, "e");
    {
        const Keychain::KeepInMemory keep(token);
        EXPECT_EQ(Keychain::get(token), QStringLiteral("a"));
        EXPECT_EQ(Keychain::get(token), QStringLiteral("a"));
        EXPECT_EQ(store.reads.value(token), 1);
        // Only the kept item.
        Keychain::get(email);
        Keychain::get(email);
        EXPECT_EQ(store.reads.value(email), 2);

        Keychain::set(QStringLiteral("b"), token);
        EXPECT_EQ(Keychain::get(token), QStringLiteral("b"));
        EXPECT_EQ(store.reads.value(token), 1);

        // A failed write leaves the keyring to say what the item holds.
        store.failUpdate = SecretStore::Status::Failed;
        Keychain::set(QStringLiteral("c"), token);
        store.failUpdate.reset();
        EXPECT_EQ(Keychain::get(token), QStringLiteral("b"));
        EXPECT_EQ(store.reads.value(token), 2);

        // Signed out: the token is gone from memory too, and nothing asks the keyring for it.
        Keychain::remove(token);
        EXPECT_EQ(Keychain::get(token), std::nullopt);
        EXPECT_EQ(store.reads.value(token), 2);

        // A failed removal keeps nothing: the item may still be there.
        Keychain::set(QStringLiteral("d"), token);
        // The value "d" was written just before and is in memory. The failed removal discards it,
        // which makes the next get read number 3.
        store.failRemove = SecretStore::Status::Failed;
        Keychain::remove(token);
        store.failRemove.reset();
        EXPECT_EQ(Keychain::get(token), QStringLiteral("d"));
        EXPECT_EQ(store.reads.value(token), 3);

        // A keyring that cannot answer (locked, not started yet) is asked again next time.
        store.failUpdate = SecretStore::Status::Failed;
        // This failed write is here to empty the memory; otherwise the get below would be answered
        // with "d" and never meet the failing read.
        Keychain::set(QStringLiteral("x"), token);
        store.failUpdate.reset();
        store.failRead = SecretStore::Status::Unavailable;
        EXPECT_EQ(Keychain::get(token), std::nullopt);
        store.failRead.reset();
        EXPECT_EQ(Keychain::get(token), QStringLiteral("d"));
        EXPECT_EQ(Keychain::get(token), QStringLiteral("d"));
        // Read 4 failed and was not remembered, read 5 brought "d", and the last get came from
        // memory. ReadOnce, by contrast, remembers a failed read until its scope ends.
        EXPECT_EQ(store.reads.value(token), 5);
    }
    // Once nobody keeps it, every read goes to the keyring.
    store.plant(service, token, "z");
    EXPECT_EQ(Keychain::get(token), QStringLiteral("z"));
}
