#include "CloudStandin.h"
#include "Core/Cloud/CloudSync.h"
#include "UI/Controls/PillButton.h"
#include "UI/Settings/AccountTab.h"
#include "UI/Settings/SettingsRow.h"
#include "UI/Controls/Switch.h"
#include "TaskRunner.h"
#include "UiFixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A tab is bound to the account and sync objects that exist when it is made, so a test that calls
// signIn() again makes a new tab afterwards. The members are destroyed in reverse order, which
// takes sync away before the account it was built on.
class AccountTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(standin.start(), 0);
        // The address has to be in the environment before signIn() builds the account and sync
        // objects from it.
        ui.environment.baseUrl = standin.baseUrl();
        signIn(QStringLiteral("ada@example.com"));
    }

    // A fresh account object over the keychain, as a launch restores it.
    void signIn(const QString &email)
    {
        ui.keychain.set(standin.issueToken(email.isEmpty() ? QStringLiteral("anon@example.com") : email),
                        QStringLiteral("cloudToken"));
        ui.keychain.set(email, QStringLiteral("cloudEmail"));
        ui.keychain.set(QStringLiteral("pro"), QStringLiteral("cloudTier"));
        // The old sync object goes first, since it was built on the account that the next line
        // replaces.
        sync.reset();
        account = std::make_unique<CloudAccount>(ui.environment);
        sync = std::make_unique<CloudSync>(ui.environment, *ui.settings, *account);
    }

    std::unique_ptr<AccountTab> makeTab()
    {
        auto tab = std::make_unique<AccountTab>(*account, *sync, *ui.l10n);
        tab->resize(560, 300);
        tab->show();
        return tab;
    }

    CloudStandin standin;
    UiFixture ui;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<CloudSync> sync;
};

TEST_F(AccountTabTest, SignedInShowsTheEmailAsPlainTextAndTheSyncSwitch)
{
    // Markup in the address would turn bold if the label guessed its format, so both the text and
    // the format are checked.
    signIn(QStringLiteral("<b>ada</b>@example.com"));
    const auto tab = makeTab();
    EXPECT_FALSE(tab->signInButton()->isVisibleTo(tab.get()));
    EXPECT_TRUE(tab->signOutButton()->isVisibleTo(tab.get()));
    EXPECT_EQ(tab->accountRow()->titleLabel()->text(), "<b>ada</b>@example.com");
    EXPECT_EQ(tab->accountRow()->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(tab->accountRow()->titleLabel()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(tab->signOutButton()->text(), "Sign out");
    EXPECT_TRUE(tab->syncSwitch()->isVisibleTo(tab.get()));
    EXPECT_TRUE(tab->syncSwitch()->isChecked());

    // The switch writes through, and follows the store when it changes elsewhere.
    QTest::mouseClick(tab->syncSwitch(), Qt::LeftButton);
    EXPECT_FALSE(sync->enabled());
    EXPECT_EQ(ui.defaults->boolValue("cloudSyncEnabled"), false);
    sync->setEnabled(true);
    EXPECT_TRUE(tab->syncSwitch()->isChecked());

    signIn(QString());
    const auto anonymous = makeTab();
    EXPECT_EQ(anonymous->accountRow()->titleLabel()->text(), "Signed in") << "an empty e-mail";
}

TEST_F(AccountTabTest, SignOutTellsTheServiceAndForgetsTheAccountButNotTheDevice)
{
    ui.keychain.set(QStringLiteral("DEVICE-1"), QStringLiteral("cloudDeviceID"));
    // Copied now, because signing out removes the token from the keychain.
    const QString token = *ui.keychain.get("cloudToken");
    const auto tab = makeTab();
    // The spy must exist before the click, or a quick request could arrive unseen.
    QSignalSpy logout(&standin, &CloudStandin::requestReceived);

    QTest::mouseClick(tab->signOutButton(), Qt::LeftButton);
    // No waiting up to here: the account is forgotten locally before the service has received
    // anything.
    EXPECT_FALSE(account->state().signedIn);
    for (const char *item : {"cloudToken", "cloudEmail", "cloudTier"})
        EXPECT_FALSE(ui.keychain.get(item)) << item;
    EXPECT_EQ(ui.keychain.get("cloudDeviceID"), "DEVICE-1");
    EXPECT_TRUE(tab->signInButton()->isVisibleTo(tab.get())) << "the card switches at once";
    EXPECT_FALSE(tab->syncSwitch()->isVisibleTo(tab.get()));

    ASSERT_TRUE(logout.wait(5000));
    const auto sent = standin.requestsTo("/api/app/logout");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].authorization, "Bearer " + token.toUtf8()) << "the token read before it was removed";

    // Without a token nothing is sent, and the tab still ends signed out.
    signIn(QStringLiteral("ben@example.com"));
    ui.keychain.remove("cloudToken");
    const auto second = makeTab();
    // Drops the logout recorded earlier in this test, which would otherwise be counted below.
    standin.clearRequests();
    QTest::mouseClick(second->signOutButton(), Qt::LeftButton);
    // There is no signal for a request that never comes, so a short fixed wait gives a wrongly
    // sent one time to arrive.
    QTest::qWait(100);
    EXPECT_TRUE(standin.requestsTo("/api/app/logout").isEmpty());
    EXPECT_FALSE(ui.keychain.get("cloudEmail"));
    EXPECT_TRUE(second->signInButton()->isVisibleTo(second.get()));
}

TEST_F(AccountTabTest, SignInOpensTheBrowserAndTheSwitchKeepsItsValueWhileSignedOut)
{
    const auto tab = makeTab();
    // Turned off before signing out, so that the last check can tell a kept value from the
    // default.
    QTest::mouseClick(tab->syncSwitch(), Qt::LeftButton);
    QTest::mouseClick(tab->signOutButton(), Qt::LeftButton);
    EXPECT_EQ(tab->accountRow()->isVisibleTo(tab.get()), false);
    EXPECT_EQ(tab->signInButton()->text(), "Sign in");

    auto &workspace = static_cast<FakeDesktop::FakeWorkspace &>(Workspace::shared());
    workspace.opened.clear();
    QTest::mouseClick(tab->signInButton(), Qt::LeftButton);
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_EQ(workspace.opened[0].path(), "/app/connect");
    EXPECT_FALSE(account->state().signedIn) << "only the callback signs in";

    // A later sign-in shows the switch as the user left it.
    ui.keychain.set(standin.issueToken("ada@example.com"), QStringLiteral("cloudToken"));
    ui.keychain.set(QStringLiteral("ada@example.com"), QStringLiteral("cloudEmail"));
    // The keychain items written above take the place of the browser's callback; refresh() picks
    // them up, and the tab already open has to follow.
    runTask(account->refresh());
    EXPECT_TRUE(tab->signOutButton()->isVisibleTo(tab.get()));
    EXPECT_FALSE(tab->syncSwitch()->isChecked());
}

TEST_F(AccountTabTest, TextsFollowTheInterfaceLanguage)
{
    // With no address to show, the title is a translated text, so it has to change with the
    // language as well.
    signIn(QString());
    const auto tab = makeTab();
    ui.l10n->apply(QStringLiteral("de"));
    EXPECT_EQ(tab->accountRow()->titleLabel()->text(), ui.l10n->string("acct.signedIn"));
    EXPECT_EQ(tab->syncRow()->titleLabel()->text(), ui.l10n->string("acct.sync"));
    // Comparing with the current table alone would also pass if German fell back to English.
    EXPECT_NE(tab->syncRow()->titleLabel()->text(), "Sync settings");
}

} // namespace
