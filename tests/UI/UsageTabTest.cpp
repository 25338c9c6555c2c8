#include "CloudStandin.h"
#include "UI/Settings/LocaleDates.h"
#include "UI/Settings/SettingsRouter.h"
#include "UI/Settings/SettingsRow.h"
#include "UI/Settings/UsageBar.h"
#include "UI/Settings/UsageBarRow.h"
#include "UI/Settings/UsageTab.h"
#include "UI/Style/Theme.h"
#include "UiFixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <ctime>

namespace {

QJsonObject window(qint64 requests, qint64 limit, qint64 cost, qint64 costLimit, double resetAt = 1740873600.0)
{
    return {{"requests", requests}, {"requestsLimit", limit}, {"costMicros", cost},
            {"costLimitMicros", costLimit}, {"resetAt", resetAt}};
}

TEST(UsageBar, ColourAndFillFollowTheFraction)
{
    struct Case
    {
        double fraction;
        QColor colour;
        double fill; // of 200
    };
    const Case cases[] = {
        {0.0, Theme::accent(), 6},         {0.69, Theme::accent(), 138},  {0.7, QColor(255, 149, 0), 140},
        {0.9, QColor(255, 59, 48), 180},   {1.5, QColor(255, 59, 48), 200}, {0.01, Theme::accent(), 6},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UsageBar::color(c.fraction), c.colour) << c.fraction;
        EXPECT_DOUBLE_EQ(UsageBar::fillWidth(c.fraction, 200), c.fill) << c.fraction;
    }
}

class UsageTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(standin.start(), 0);
        ui.environment.baseUrl = standin.baseUrl();
    }
    void signIn()
    {
        ui.keychain.set(standin.issueToken(email, "pro"), QStringLiteral("cloudToken"));
    }
    void setFigures(const QJsonObject &daily, const QJsonObject &monthly)
    {
        standin.usage().set(email, {{"tier", "pro"}, {"daily", daily}, {"monthly", monthly}});
    }
    std::unique_ptr<UsageTab> makeTab()
    {
        auto tab = std::make_unique<UsageTab>(UsageTab::Source::of(ui.environment), *ui.router, *ui.l10n,
                                              ui.account.get());
        tab->resize(560, 400);
        return tab;
    }
    static void waitUntilLoaded(const UsageTab &tab)
    {
        for (int i = 0; i < 500 && tab.loading(); ++i)
            QTest::qWait(10);
        ASSERT_FALSE(tab.loading());
    }

    const QString email = QStringLiteral("ada@example.com");
    CloudStandin standin;
    UiFixture ui;
};

TEST_F(UsageTabTest, SignedOutOffersTheAccountTabAndSendsNothing)
{
    const auto tab = makeTab();
    tab->show();
    EXPECT_EQ(tab->view(), UsageTab::View::signedOut);
    waitUntilLoaded(*tab);
    EXPECT_EQ(tab->view(), UsageTab::View::signedOut);
    EXPECT_TRUE(standin.requests().isEmpty());
    EXPECT_EQ(tab->signInButton()->text(), "Sign in");
    QTest::mouseClick(tab->signInButton(), Qt::LeftButton);
    EXPECT_EQ(ui.router->selectedTab(), SettingsTab::account);
}

TEST_F(UsageTabTest, ShowsTheFiguresOfTheAnswer)
{
    signIn();
    setFigures(window(45, 50, 1'000'000, 10'000'000), window(2, 3, 1'999'999, 10'000'000));
    const auto tab = makeTab();
    tab->show();
    EXPECT_EQ(tab->view(), UsageTab::View::loading) << "a spinner until the first answer";
    EXPECT_FALSE(tab->refreshButton()->isEnabled());
    waitUntilLoaded(*tab);
    ASSERT_EQ(tab->view(), UsageTab::View::figures);

    EXPECT_EQ(tab->planChip()->text(), "PRO");
    EXPECT_EQ(tab->planChip()->textFormat(), Qt::PlainText);
    EXPECT_EQ(tab->dayRow()->titleLabel()->text(), "Today");
    EXPECT_EQ(tab->dayRow()->percentLabel()->text(), "90% used");
    EXPECT_EQ(tab->dayRow()->detailLabel()->text(), "45 / 50 conversions · cost 10%");
    EXPECT_EQ(UsageBar::color(tab->dayRow()->bar()->fraction()), QColor(255, 59, 48));
    EXPECT_TRUE(tab->dayRow()->resetLabel()->text().startsWith("Resets at "));
    EXPECT_EQ(tab->monthRow()->percentLabel()->text(), "66% used");
    EXPECT_EQ(tab->monthRow()->detailLabel()->text(), "2 / 3 conversions · cost 19%");
    EXPECT_TRUE(tab->lastUpdatedLabel()->text().startsWith("Last updated: "));
    EXPECT_TRUE(tab->refreshButton()->isEnabled());
}

// The day's line shows its reset time, the month's its reset date, each from its own window.
TEST_F(UsageTabTest, EachWindowShowsItsOwnResetMoment)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    signIn();
    // 2025-03-02 12:30 UTC and 2025-04-01 00:00 UTC.
    setFigures(window(1, 50, 0, 100, 1740918600.0), window(1, 1000, 0, 100, 1743465600.0));
    const auto tab = makeTab();
    tab->show();
    waitUntilLoaded(*tab);
    ASSERT_EQ(tab->view(), UsageTab::View::figures);
    EXPECT_EQ(tab->dayRow()->resetLabel()->text(), "Resets at 12:30 PM");
    EXPECT_EQ(tab->monthRow()->resetLabel()->text(), "Resets at Apr 1, 2025") << "the medium date style";
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

TEST_F(UsageTabTest, AFirstLoadThatFailsShowsWhyAndRetryRecovers)
{
    signIn();
    struct Case
    {
        CloudStandin::Fault fault;
        const char *reasonKey;
    };
    const Case cases[] = {
        {CloudStandin::Fault::rawBody(R"({"tier":"pro","daily":{"requests":"3"},"monthly":{}})"), "usage.errUnreadable"},
        {CloudStandin::Fault::statusCode(401), "usage.errServerStatus"},
        {CloudStandin::Fault::rawBody("<html>"), "usage.errUnreadable"},
    };
    for (const Case &c : cases) {
        standin.injectFault("/api/usage/convert", c.fault);
        const auto tab = makeTab();
        tab->show();
        waitUntilLoaded(*tab);
        ASSERT_EQ(tab->view(), UsageTab::View::error) << c.fault.body.constData();
        EXPECT_EQ(tab->errorRow()->titleLabel()->text(), "Couldn't load usage");
        EXPECT_TRUE(tab->errorRow()->subtitleLabel()->text().startsWith(
            ui.l10n->string(c.reasonKey).section(u'%', 0, 0)));
        EXPECT_TRUE(ui.keychain.get("cloudToken")) << "a 401 here leaves the account signed in";

        QTest::mouseClick(tab->retryButton(), Qt::LeftButton);
        EXPECT_TRUE(tab->retryButton()->isEnabled()) << "retry is never disabled";
        waitUntilLoaded(*tab);
        EXPECT_EQ(tab->view(), UsageTab::View::figures);
    }
}

TEST_F(UsageTabTest, FiguresStayWhenARefreshFailsAndMoveWhenOneSucceeds)
{
    signIn();
    setFigures(window(1, 50, 0, 100), window(1, 1000, 0, 100));
    const auto tab = makeTab();
    tab->show();
    waitUntilLoaded(*tab);
    const QDateTime first = *tab->updatedAt();
    const QString shown = tab->lastUpdatedLabel()->text();

    ui.clock.advance(5'000);
    standin.injectFault("/api/usage/convert", CloudStandin::Fault::statusCode(503));
    QTest::mouseClick(tab->refreshButton(), Qt::LeftButton);
    EXPECT_FALSE(tab->refreshButton()->isEnabled());
    waitUntilLoaded(*tab);
    EXPECT_EQ(tab->view(), UsageTab::View::figures);
    EXPECT_EQ(tab->updatedAt(), first);
    EXPECT_EQ(tab->lastUpdatedLabel()->text(), shown);
    EXPECT_EQ(tab->dayRow()->percentLabel()->text(), "2% used");

    setFigures(window(35, 50, 0, 100), window(1, 1000, 0, 100));
    QTest::mouseClick(tab->refreshButton(), Qt::LeftButton);
    waitUntilLoaded(*tab);
    EXPECT_EQ(tab->dayRow()->percentLabel()->text(), "70% used");
    EXPECT_EQ(UsageBar::color(tab->dayRow()->bar()->fraction()), QColor(255, 149, 0));
    EXPECT_EQ(*tab->updatedAt(), first.addMSecs(5'000));

    // Signing out elsewhere turns the tab into the signed-out card without a request.
    standin.clearRequests();
    ui.account->signOut();
    EXPECT_EQ(tab->view(), UsageTab::View::signedOut);
    QTest::qWait(50);
    EXPECT_TRUE(standin.requestsTo("/api/usage/convert").isEmpty());
}

TEST_F(UsageTabTest, AnAnswerForATabThatIsGoneIsDropped)
{
    signIn();
    standin.injectFault("/api/usage/convert", CloudStandin::Fault::hangUp().times(2));
    auto tab = makeTab();
    tab->show();
    QSignalSpy received(&standin, &CloudStandin::requestReceived);
    QTest::mouseClick(tab->retryButton(), Qt::LeftButton); // a second load beside the first
    while (received.count() < 2)
        ASSERT_TRUE(received.wait(5000));
    tab.reset();
    // Both requests now time out and end with the tab destroyed.
    ui.clock.advance(ConvertUsage::timeoutMs);
    QTest::qWait(100);
    SUCCEED();
}

} // namespace

TEST(LocaleDates, TheMediumStyleOfEachLanguage)
{
    const QDate date(2026, 12, 19);
    const std::pair<const char *, const char *> cases[] = {
        {"en", "Dec 19, 2026"},  {"de", "19.12.2026"},       {"ja", "2026/12/19"},
        {"ru", "19 дек. 2026\u202Fг."}, {"pt-BR", "19 de dez. de 2026"}, {"zh-Hans", "2026年12月19日"},
    };
    for (const auto &[code, text] : cases)
        EXPECT_EQ(LocaleDates::medium(date, QString::fromLatin1(code)), QString::fromUtf8(text)) << code;
}
