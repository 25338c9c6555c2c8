/*
 * Drives a whole onboarding window through its buttons and checks which page it lands on and which
 * callback fires. The fixture builds the pages and hands them to a controller; presses go to the
 * pager's buttons, while the permission's state lives in `granted`, which counts on arrival at the
 * page and again when a test calls grantChanged. Counters in the fixture record redraws,
 * completion and closing by the user. A finished window is deleted later, so a test flushes
 * deferred deletions before it expects the widget to be gone. The last test runs the waiting dots
 * alone on a virtual clock.
 */
#include "UI/Onboarding/OKPageDots.h"
#include "UI/Onboarding/OKPlainButton.h"
#include "UI/Onboarding/OKPrimaryButton.h"
#include "UI/Onboarding/OKRootView.h"
#include "UI/Onboarding/OKWaitingDots.h"
#include "UI/Onboarding/OnboardingKitController.h"
#include "VirtualClock.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Kind = OKStep::Kind;

// A kit over simple pages of the given kinds; the permission page asks `granted`.
class OnboardingKitTest : public ::testing::Test
{
protected:
    // The kit goes first and its deferred deletions run here, while the members that the page and
    // callback lambdas reach through `this` still exist. The variable is removed so that a pin set
    // by one test can't choose the start page of the next.
    ~OnboardingKitTest() override
    {
        kit.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qunsetenv("ORVANE_ONBOARDING_PAGE");
    }

    // Builds a step whose content is one label of `lines` text lines, so the line count sets how
    // tall the page is. The label's object name carries the kind, which lets a test find out which
    // page is on show. The content lambda makes a new label on each call, because the label's
    // ownership moves into the returned parts.
    OKStep page(Kind kind, int lines = 1)
    {
        OKStep s;
        s.kind = kind;
        s.content = [this, lines, kind] {
            OKContent content;
            auto label = std::make_unique<QLabel>(QStringList(lines, QStringLiteral("line")).join(QLatin1Char('\n')));
            label->setObjectName(QStringLiteral("page-%1").arg(int(kind)));
            content.parts.push_back(std::move(label));
            content.redraw = [this] { ++redraws; };
            return content;
        };
        if (kind == Kind::permissions) {
            // Reads the member at the time of the call, so a test can change the answer while the
            // page is open.
            s.requiredGranted = [this] { return granted; };
            s.skippable = true;
        }
        return s;
    }

    // Keeps the pages in the fixture and gives the controller a lambda that returns them, along
    // with the button titles and the two callbacks that count completion and closing. Nothing is
    // shown until the test calls show, so variables can still be set after this.
    void makeKit(QList<OKStep> pages)
    {
        steps = std::move(pages);
        kit = std::make_unique<OnboardingKitController>(
            QStringList{},
            [] {
                return OKStrings{[] { return QStringLiteral("Continue"); }, [] { return QStringLiteral("Start"); },
                                 [] { return QStringLiteral("Waiting"); }, [] { return QStringLiteral("Later"); },
                                 [] { return QStringLiteral("Back"); }};
            },
            [this] { return steps; }, [this] { ++completed; }, [this] { ++closedByUser; });
    }

    // Four pages with the permission page at index 1 and the consent page last, at index 3; the
    // index checks in the tests rely on this order.
    void standardKit()
    {
        makeKit({page(Kind::welcome), page(Kind::permissions), page(Kind::tutorial), page(Kind::consent)});
    }

    // Looked up anew on each call, since a later show can bring a new pager. Valid just while a
    // window is open.
    OKRootView *pager() const { return kit->pager(); }
    int index() const { return pager()->index(); }
    void pressPrimary() const { QTest::mouseClick(pager()->primaryButton(), Qt::LeftButton); }
    // Deferred deletions run, as the event loop would run them after the press.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Declared before the kit, so it is constructed earlier and destroyed later than the kit.
    VirtualClock clock;
    QList<OKStep> steps;
    std::unique_ptr<OnboardingKitController> kit;
    bool granted = false;
    int completed = 0;
    int closedByUser = 0;
    int redraws = 0;
};

} // namespace

TEST_F(OnboardingKitTest, StartPageFollowsThePermissionRequestAndThePinnedPage)
{
    // A pin outside the pages is moved to the nearest one: with four pages "99" starts at 3 and
    // "-2" at 0. "2.0" is no whole number, so it is no pin at all and the request for the
    // permission page decides, giving 1.
    const struct
    {
        const char *name;
        bool withPermissions;
        bool startAtPermissions;
        const char *pinned;
        int start;
    } cases[] = {
        {"first page", true, false, nullptr, 0},
        {"at permissions", true, true, nullptr, 1},
        {"no permissions page", false, true, nullptr, 0},
        {"pinned past the end", true, false, "99", 3},
        {"pinned below zero", true, false, "-2", 0},
        {"pinned wins over permissions", true, true, "2", 2},
        {"malformed pin ignored", true, true, "2.0", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pinned)
            qputenv("ORVANE_ONBOARDING_PAGE", c.pinned);
        else
            qunsetenv("ORVANE_ONBOARDING_PAGE");
        if (c.withPermissions)
            standardKit();
        else
            makeKit({page(Kind::welcome), page(Kind::tutorial), page(Kind::consent), page(Kind::consent)});
        kit->show(c.startAtPermissions);
        ASSERT_TRUE(kit->window());
        EXPECT_TRUE(kit->window()->isVisible());
        EXPECT_EQ(index(), c.start);
        // A pin that had to be moved into range still counts as a pin; just the malformed one does
        // not.
        EXPECT_EQ(pager()->pinned(), c.pinned && QByteArrayView(c.pinned) != "2.0");
        // The next row needs a new kit and window, because a show on an open window would keep its
        // page.
        kit.reset();
        settle();
    }
}

TEST_F(OnboardingKitTest, PagesGoForwardAndBackWithTheirFooter)
{
    // With the permission already given, page 1 behaves like the others and can be left with the
    // primary button.
    granted = true;
    standardKit();
    kit->show(false);
    OKRootView *p = pager();
    EXPECT_EQ(p->pageDots()->count(), 4);
    // Page 0 has no back button.
    EXPECT_TRUE(p->backButton()->isHidden());
    EXPECT_EQ(p->primaryButton()->text(), QStringLiteral("Continue"));
    pressPrimary();
    EXPECT_EQ(index(), 1);
    EXPECT_FALSE(p->backButton()->isHidden());
    EXPECT_EQ(p->backButton()->text(), QStringLiteral("Back"));
    EXPECT_EQ(p->pageDots()->index(), 1);
    QTest::mouseClick(p->backButton(), Qt::LeftButton);
    EXPECT_EQ(index(), 0);
    EXPECT_TRUE(p->backButton()->isHidden());

    // Granted on arrival: the permission page shows its button and waits for the press.
    pressPrimary();
    pressPrimary();
    EXPECT_EQ(index(), 2);
    pressPrimary();
    EXPECT_EQ(index(), 3);
    // The consent page's default title.
    EXPECT_EQ(p->primaryButton()->text(), QStringLiteral("Start"));
    EXPECT_EQ(p->page()->findChild<QLabel *>(QStringLiteral("page-%1").arg(int(Kind::consent))) != nullptr, true);
    // Reaching the last page is not finishing; that takes one more press on it.
    EXPECT_EQ(completed, 0);
}

TEST_F(OnboardingKitTest, PrimaryAndSecondaryActionsDecideWhetherThePageAdvances)
{
    // Both actions return this variable by reference: false keeps the page, true lets it advance.
    // The test flips it between presses without rebuilding the kit.
    bool answer = false;
    int primaryRuns = 0, secondaryRuns = 0;
    OKStep first = page(Kind::welcome);
    first.primaryTitle = [] { return QStringLiteral("Go"); };
    first.primaryAction = [&] {
        ++primaryRuns;
        return answer;
    };
    first.secondaryTitle = [] { return QStringLiteral("Other"); };
    first.secondaryAction = [&] {
        ++secondaryRuns;
        return answer;
    };
    OKStep second = page(Kind::consent);
    second.secondaryTitle = [] { return QStringLiteral("Plain"); };
    makeKit({first, second, page(Kind::tutorial)});
    kit->show(false);
    EXPECT_EQ(pager()->primaryButton()->text(), QStringLiteral("Go"));
    EXPECT_EQ(pager()->secondaryButton()->text(), QStringLiteral("Other"));
    pressPrimary();
    QTest::mouseClick(pager()->secondaryButton(), Qt::LeftButton);
    // Both actions have run once and returned false, so the page is still the first.
    EXPECT_EQ(index(), 0);
    answer = true;
    QTest::mouseClick(pager()->secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(index(), 1);
    // The primary action ran once and the secondary one twice, since the press that advanced the
    // page was on the secondary button.
    EXPECT_EQ(primaryRuns, 1);
    EXPECT_EQ(secondaryRuns, 2);
    // Without an action of its own the secondary button just advances.
    EXPECT_FALSE(pager()->secondaryButton()->isHidden());
    QTest::mouseClick(pager()->secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(index(), 2);
    // The third page has no secondary title, so its button is hidden.
    EXPECT_TRUE(pager()->secondaryButton()->isHidden());
}

TEST_F(OnboardingKitTest, APermissionPageWaitsForTheGrantAndMovesOnOnceItIsAnnounced)
{
    standardKit();
    kit->show(true);
    OKRootView *p = pager();
    ASSERT_EQ(index(), 1);
    EXPECT_TRUE(p->waitingForGrant());
    EXPECT_FALSE(p->waitingDots()->isHidden());
    // The dots take the place of the primary button: exactly one of the two is hidden.
    EXPECT_EQ(p->waitingDots()->isHidden(), !p->primaryButton()->isHidden());
    EXPECT_FALSE(p->laterButton()->isHidden());
    EXPECT_EQ(p->laterButton()->text(), QStringLiteral("Later"));

    // Time alone moves nothing; an announced change without the grant redraws the page and stays.
    const int before = redraws;
    // Five virtual seconds pass without a redraw, so the page is not polling on this clock for the
    // grant.
    clock.advance(5000);
    EXPECT_EQ(redraws, before);
    kit->grantChanged();
    EXPECT_EQ(index(), 1);
    EXPECT_EQ(redraws, before + 1);

    // The grant alone, unannounced, moves nothing either; its announcement moves on at once.
    granted = true;
    clock.advance(5000);
    EXPECT_EQ(index(), 1);
    kit->grantChanged();
    EXPECT_EQ(index(), 2);
    // Changes announced on other pages change nothing.
    const int onTutorial = redraws;
    kit->grantChanged();
    EXPECT_EQ(index(), 2);
    EXPECT_EQ(redraws, onTutorial);

    // Back to the permission page, now granted on arrival: the button, no waiting, no advance.
    QTest::mouseClick(p->backButton(), Qt::LeftButton);
    EXPECT_EQ(index(), 1);
    // Arriving with the grant already there is kept apart from getting it while waiting. Otherwise
    // going back would throw the user forward again at the next announcement.
    EXPECT_TRUE(p->grantedOnArrival());
    EXPECT_TRUE(p->waitingDots()->isHidden());
    EXPECT_FALSE(p->primaryButton()->isHidden());
    kit->grantChanged();
    EXPECT_EQ(index(), 1);
}

TEST_F(OnboardingKitTest, SkipLeavesAWaitingPermissionPage)
{
    standardKit();
    kit->show(true);
    QTest::mouseClick(pager()->laterButton(), Qt::LeftButton);
    EXPECT_EQ(index(), 2);
    // Leaving by the later button advances without the grant; the permission stays missing.
    EXPECT_FALSE(granted);
}

TEST_F(OnboardingKitTest, APinnedPageNeverAdvancesByItself)
{
    // Must be set before show, which picks the start page. Index 1 is the permission page.
    qputenv("ORVANE_ONBOARDING_PAGE", "1");
    standardKit();
    kit->show(false);
    ASSERT_EQ(index(), 1);
    EXPECT_TRUE(pager()->waitingForGrant());
    granted = true;
    kit->grantChanged();
    // The grant shows the button instead of the waiting dots; the page stays.
    EXPECT_EQ(index(), 1);
    EXPECT_FALSE(pager()->waitingForGrant());
    EXPECT_FALSE(pager()->primaryButton()->isHidden());
    kit->grantChanged();
    EXPECT_EQ(index(), 1);
    // The pin stops the automatic advance, not the user's own press.
    pressPrimary();
    EXPECT_EQ(index(), 2);
}

TEST_F(OnboardingKitTest, APermissionPageWithoutACheckNeverWaits)
{
    OKStep unchecked = page(Kind::permissions);
    // With no function to ask, the page counts as granted on arrival, so an announcement finds
    // nothing to wait for and the page stays.
    unchecked.requiredGranted = nullptr;
    makeKit({unchecked, page(Kind::consent)});
    kit->show(true);
    EXPECT_FALSE(pager()->waitingForGrant());
    EXPECT_TRUE(pager()->grantedOnArrival());
    kit->grantChanged();
    EXPECT_EQ(index(), 0);
}

TEST_F(OnboardingKitTest, FinishingCompletesOnceAndTheNextShowStartsAnew)
{
    granted = true;
    standardKit();
    kit->show(false);
    for (int i = 0; i < 3; ++i)
        pressPrimary();
    ASSERT_EQ(index(), 3);
    // A QPointer turns null when the widget is deleted, which lets the test tell a hidden window
    // from a deleted one.
    QPointer<QWidget> window = kit->window();
    // Fetched before the first press, because the kit gives up its window while finishing. The
    // button itself lives until settle runs the deferred deletion, so the second click still has a
    // target.
    OKPrimaryButton *button = pager()->primaryButton();
    // A double press: the second one comes before the window is gone.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(closedByUser, 0);
    // The kit lets go of the window at once, while the widget is still alive but hidden.
    EXPECT_EQ(kit->window(), nullptr);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    settle();
    EXPECT_FALSE(window);

    kit->show(true);
    // Starting at the permission page is not the same as starting at the first page: the back
    // button is there, as page 0 comes before it.
    EXPECT_EQ(index(), 1);
    EXPECT_FALSE(pager()->backButton()->isHidden());
}

TEST_F(OnboardingKitTest, TheAutomaticAdvanceOnTheLastPageFinishes)
{
    // The permission page is last here, so the grant has no next page to move to and completes the
    // onboarding instead.
    makeKit({page(Kind::welcome), page(Kind::permissions)});
    kit->show(true);
    granted = true;
    kit->grantChanged();
    EXPECT_EQ(completed, 1);
    // A change announced again as the window goes changes nothing.
    kit->grantChanged();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(closedByUser, 0);
}

TEST_F(OnboardingKitTest, ClosingTheWindowIsReportedOnceAndAShowBringsTheSameWindowForward)
{
    granted = true;
    standardKit();
    kit->show(false);
    pressPrimary();
    pressPrimary();
    QWidget *window = kit->window();
    // The guide item while the window is open: same window, same page.
    kit->show(true);
    // The request to start at the permission page is ignored for an open window: the user stays on
    // page 2 instead of going back to 1.
    EXPECT_EQ(kit->window(), window);
    EXPECT_EQ(index(), 2);

    window->close();
    EXPECT_EQ(closedByUser, 1);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(kit->window(), nullptr);
    // A change announced after the close must not reach the closed pager.
    granted = !granted;
    kit->grantChanged();
    settle();
    // The sum shows that one run ends in one way: closed or completed, not both and not twice.
    EXPECT_EQ(closedByUser + completed, 1);

    kit->show(false);
    EXPECT_EQ(index(), 0);
    EXPECT_NE(kit->window(), nullptr);
}

TEST_F(OnboardingKitTest, TheWindowIsFixedWidthAndOnlyClosable)
{
    standardKit();
    kit->show(false);
    QWidget *window = kit->window();
    EXPECT_EQ(window->width(), 360);
    EXPECT_EQ(window->minimumWidth(), 360);
    EXPECT_EQ(window->maximumWidth(), 360);
    // Equal limits fix the height for the user, though the kit itself changes it from page to
    // page.
    EXPECT_EQ(window->minimumHeight(), window->maximumHeight());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // As tall as the page and the footer.
    EXPECT_EQ(window->height(), qRound(pager()->wantedHeight()));
}

TEST_F(OnboardingKitTest, GrowingPagesKeepTheTopEdgeAndTallPagesScrollAboveTheFooter)
{
    granted = true;
    const qreal cap = OnboardingKitController::heightCap();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Two, six and 400 lines: the second page is taller than the first, and the third is too tall
    // for any usual screen, which forces the cap.
    makeKit({page(Kind::welcome, 2), page(Kind::tutorial, 6), page(Kind::consent, 400)});
    kit->show(false);
    QWidget *window = kit->window();
    const int top = window->y();
    const int shortHeight = window->height();
    EXPECT_TRUE(pager()->pageFits());
    EXPECT_EQ(pager()->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    pressPrimary();
    EXPECT_GT(window->height(), shortHeight);
    // The window grows downwards. This holds while there is room below; the next page has to move
    // the top edge up to stay on the screen.
    EXPECT_EQ(window->y(), top);

    // Far taller than the screen: capped, lifted into the visible area, the page scrolls, the footer stays.
    pressPrimary();
    EXPECT_FALSE(pager()->pageFits());
    EXPECT_LE(window->height(), cap);
    EXPECT_LE(window->frameGeometry().bottom(), area.bottom());
    EXPECT_EQ(pager()->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GT(pager()->scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(pager()->primaryButton()->isHidden());
    // The button's rectangle in window coordinates, to prove that the footer lies inside the
    // capped window and is not pushed out by the page.
    const QRect footerButton(pager()->primaryButton()->mapTo(window, QPoint(0, 0)), pager()->primaryButton()->size());
    EXPECT_TRUE(window->rect().contains(footerButton));
}

TEST_F(OnboardingKitTest, RedrawAsksThePageAgain)
{
    standardKit();
    kit->show(false);
    const int before = redraws;
    kit->redraw();
    EXPECT_EQ(redraws, before + 1);
}

TEST(OnboardingKitWaitingDots, TheBrightDotStepsEveryFourTenthsOfASecond)
{
    VirtualClock clock;
    OKWaitingDots dots(QStringLiteral("Waiting"));
    dots.show();
    // Phases run 0, 1, 2 and wrap to 0. Four steps of 400 ms after the start therefore end at 1,
    // the value that the hidden dots must keep below.
    QList<int> phases{dots.phase()};
    for (int i = 0; i < 4; ++i) {
        clock.advance(400);
        phases << dots.phase();
    }
    EXPECT_EQ(phases, (QList<int>{0, 1, 2, 0, 1}));
    // Hidden, it stops; shown again, it starts from the left.
    dots.hide();
    clock.advance(400);
    EXPECT_EQ(dots.phase(), 1);
    dots.show();
    EXPECT_EQ(dots.phase(), 0);
}
