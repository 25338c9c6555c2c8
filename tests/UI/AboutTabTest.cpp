#include "BuildConfig.h"
#include "CloudStandin.h"
#include "UI/Controls/PillButton.h"
#include "UI/Controls/Switch.h"
#include "UI/Settings/AboutTab.h"
#include "UI/Settings/RowDivider.h"
#include "UI/Settings/SettingsCard.h"
#include "UI/Settings/SettingsRow.h"
#include "UI/Settings/UpdateWindow.h"
#include "UI/Settings/UpdaterController.h"
#include "UiFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The card's rows and dividers, top to bottom, as the letters R and D.
QString shape(QWidget *card)
{
    // Items that are neither a row nor a divider add no letter, and a layout item without a widget
    // is passed over because qobject_cast accepts null. The argument must really be a
    // SettingsCard, as the cast is not checked.
    QString out;
    auto *layout = static_cast<SettingsCard *>(card)->content();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *w = layout->itemAt(i)->widget();
        if (qobject_cast<SettingsRow *>(w))
            out += u'R';
        else if (qobject_cast<RowDivider *>(w))
            out += u'D';
    }
    return out;
}

class AboutTabTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(standin.start(), 0); }
    std::unique_ptr<UpdaterController> makeUpdater()
    {
        return std::make_unique<UpdaterController>(*ui.defaults, QUrl(standin.baseUrl().toString() + "/updates/feed.xml"),
                                                   QStringLiteral("1.0.0"), *ui.l10n, Updater::Options{true});
    }

    CloudStandin standin;
    UiFixture ui;
};

TEST_F(AboutTabTest, WithoutAFeedThereIsNoUpdateRow)
{
    // With no updater the update row is left out together with its divider, giving RDR instead of
    // the RDRDR seen in the next test.
    AboutTab tab(*ui.settings, *ui.l10n, nullptr);
    tab.show();
    EXPECT_EQ(shape(tab.switchCard()), "RDR");
    EXPECT_EQ(tab.updateRow(), nullptr);
    EXPECT_EQ(tab.versionLabel()->text(), "Version " + AboutTab::version());
    EXPECT_EQ(AboutTab::version(), QString::fromUtf8(BuildConfig::version));

    // The cast relies on the shared workspace being the fake one, which records the URLs it is
    // asked to open.
    auto &workspace = static_cast<FakeDesktop::FakeWorkspace &>(Workspace::shared());
    // The link shows a readable name without its scheme, so the target can only be checked through
    // the click.
    EXPECT_FALSE(tab.webLink()->text().startsWith("http"));
    QTest::mouseClick(tab.webLink(), Qt::LeftButton);
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_EQ(workspace.opened[0], QUrl(QString::fromUtf8(BuildConfig::productPage)));
}

TEST_F(AboutTabTest, TheSwitchesWriteThroughToTheSettingsAndTheUpdater)
{
    const auto updater = makeUpdater();
    updater->setAutomaticallyChecks(false);
    AboutTab tab(*ui.settings, *ui.l10n, updater.get());
    EXPECT_EQ(shape(tab.switchCard()), "RDRDR");
    EXPECT_FALSE(tab.autoCheckSwitch()->isChecked());
    // Changed while the tab is still hidden, so the switch can only be right afterwards if showing
    // the tab reads the value again.
    updater->setAutomaticallyChecks(true);
    tab.show();
    EXPECT_TRUE(tab.autoCheckSwitch()->isChecked()) << "loaded when the card comes on screen";

    QTest::mouseClick(tab.autoCheckSwitch(), Qt::LeftButton);
    EXPECT_FALSE(updater->automaticallyChecks());
    EXPECT_EQ(ui.defaults->boolValue("updateAutomaticChecks"), false);

    // One click turns the setting off, so it must have been on by default. The same goes for the
    // next switch.
    QTest::mouseClick(tab.crashSwitch(), Qt::LeftButton);
    EXPECT_FALSE(ui.settings->crashReportingEnabled());
    EXPECT_EQ(ui.defaults->boolValue("crashReportingEnabled"), false);
    QTest::mouseClick(tab.improveSwitch(), Qt::LeftButton);
    EXPECT_FALSE(ui.settings->improveDataSharing());
    EXPECT_EQ(ui.defaults->boolValue("improveDataSharing"), false);
    // Changed in the store while the tab is visible: the switch has to follow without being shown
    // again.
    ui.settings->setCrashReportingEnabled(true);
    EXPECT_TRUE(tab.crashSwitch()->isChecked()) << "follows the store";
    ui.settings->setImproveDataSharing(true);
    EXPECT_TRUE(tab.improveSwitch()->isChecked()) << "follows the store";
}

TEST_F(AboutTabTest, CheckNowShowsProgressThenTheNewerReleaseWithItsPage)
{
    standin.updateFeed().setReleases({{"1.4.0", "https://velloq.app/releases/1.4.0"}});
    const auto updater = makeUpdater();
    AboutTab tab(*ui.settings, *ui.l10n, updater.get());
    tab.show();
    // Connected before the click, so the result cannot arrive unseen.
    QSignalSpy finished(&updater->updater(), &Updater::checkFinished);
    QTest::mouseClick(tab.checkNowButton(), Qt::LeftButton);
    UpdateWindow *window = updater->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Read before the wait below, while the answer is still outstanding.
    EXPECT_EQ(window->headline()->text(), ui.l10n->string("update.checking"));
    // isVisibleTo asks whether the button itself is hidden, whether or not the window is on
    // screen.
    EXPECT_FALSE(window->openPageButton()->isVisibleTo(window));

    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(window->headline()->text(), "Velloq 1.4.0 is available");
    EXPECT_TRUE(window->body()->text().contains("1.0.0"));
    ASSERT_TRUE(window->openPageButton()->isVisibleTo(window));
    auto &workspace = static_cast<FakeDesktop::FakeWorkspace &>(Workspace::shared());
    QTest::mouseClick(window->openPageButton(), Qt::LeftButton);
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_EQ(workspace.opened[0], QUrl("https://velloq.app/releases/1.4.0"));
    // Opening the page also closes the window.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(AboutTabTest, TheWindowSaysWhatACheckFound)
{
    const auto updater = makeUpdater();
    QSignalSpy finished(&updater->updater(), &Updater::checkFinished);
    struct Case
    {
        std::optional<CloudStandin::Fault> fault;
        QList<UpdateFeed::Release> releases;
        const char *headline;
    };
    const Case cases[] = {
        {std::nullopt, {{"1.0.0", "https://velloq.app/r/1.0.0"}}, "update.upToDate"},
        {CloudStandin::Fault::rawBody("<rss><channel><item>"), {}, "update.failed"},
        {CloudStandin::Fault::statusCode(500), {}, "update.failed"},
    };
    for (const Case &c : cases) {
        standin.updateFeed().setReleases(c.releases);
        if (c.fault)
            standin.injectFault("/updates/feed.xml", *c.fault);
        updater->checkForUpdates();
        // wait() returns only for a signal that comes after the call, so each round waits for its
        // own result.
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(updater->window()->headline()->text(), ui.l10n->string(c.headline));
        EXPECT_FALSE(updater->window()->openPageButton()->isVisibleTo(updater->window()));
    }

    // A plain-http feed is refused and the window says why.
    UpdaterController plain(*ui.defaults, QUrl("http://velloq.app/feed.xml"), "1.0.0", *ui.l10n);
    QSignalSpy refused(&plain.updater(), &Updater::checkFinished);
    plain.checkForUpdates();
    // A refusal needs no network and may be signalled inside checkForUpdates(). Waiting without
    // looking at the count first would then time out.
    ASSERT_TRUE(refused.count() == 1 || refused.wait(5000));
    EXPECT_EQ(plain.window()->body()->text(), ui.l10n->string("update.refusedBody"));
}

TEST_F(AboutTabTest, AnAutomaticCheckShowsAWindowOnlyForNews)
{
    standin.updateFeed().setReleases({{"1.0.0", "https://velloq.app/r/1.0.0"}});
    const auto updater = makeUpdater();
    QSignalSpy finished(&updater->updater(), &Updater::checkFinished);
    // Nothing here starts the schedule, so the controller must have done so when it was built.
    // Moving the fixture's clock is enough to set off the first check.
    ui.clock.advance(Updater::firstCheckDelayMs);
    ASSERT_TRUE(finished.wait(5000));
    // Without news no window is even created, so the pointer is still null and not just hidden.
    EXPECT_EQ(updater->window(), nullptr);

    standin.updateFeed().setReleases({{"2.0.0", "https://velloq.app/r/2.0.0"}});
    // The same controller finds the new release at its next regular check, and this time the
    // window comes up without a click.
    ui.clock.advance(Updater::checkIntervalMs);
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_NE(updater->window(), nullptr);
    EXPECT_TRUE(updater->window()->isVisible());
    EXPECT_EQ(updater->window()->headline()->text(), "Velloq 2.0.0 is available");
    EXPECT_TRUE(static_cast<FakeDesktop::FakeWorkspace &>(Workspace::shared()).opened.isEmpty())
        << "the release page opens only when the user asks";
}

} // namespace
