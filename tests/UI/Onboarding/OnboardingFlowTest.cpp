#include "../UiFixture.h"
#include "ScriptedOpener.h"
#include "UI/Tray/MenuBarIcon.h"
#include "UI/Onboarding/BeforeAfterDemo.h"
#include "UI/Onboarding/OKConsentRow.h"
#include "UI/Onboarding/OKHintRow.h"
#include "UI/Onboarding/OKKeycap.h"
#include "UI/Onboarding/OKPermissionRow.h"
#include "UI/Onboarding/OKPlainButton.h"
#include "UI/Onboarding/OKPrimaryButton.h"
#include "UI/Onboarding/OKProminentButton.h"
#include "UI/Onboarding/OKRootView.h"
#include "UI/Onboarding/OKSymbolView.h"
#include "UI/Onboarding/OKWaitingDots.h"
#include "UI/Onboarding/OKWelcomeHeader.h"
#include "UI/Onboarding/OnboardingKitController.h"
#include "UI/Onboarding/OnboardingWindowController.h"
#include "UI/Settings/KeyComboChips.h"
#include "UI/Controls/Switch.h"
#include "Platform/Workspace.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class OnboardingFlowTest : public ::testing::Test
{
protected:
    OnboardingFlowTest() { f.desktop.setTrusted(false); }
    ~OnboardingFlowTest() override
    {
        onboarding.reset();
        settle();
    }

    void SetUp() override { onboarding = std::make_unique<OnboardingWindowController>(*f.settings, *f.l10n, f.desktop); }

    OKRootView *pager() const { return onboarding->kit() ? onboarding->kit()->pager() : nullptr; }
    QWidget *window() const { return onboarding->kit() ? onboarding->kit()->window() : nullptr; }
    void pressPrimary() const { QTest::mouseClick(pager()->primaryButton(), Qt::LeftButton); }
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    template <typename T> T *part() const { return pager()->page()->findChild<T *>(); }
    template <typename T> QList<T *> parts() const { return pager()->page()->findChildren<T *>(); }

    UiFixture f;
    std::unique_ptr<OnboardingWindowController> onboarding;
};

} // namespace

TEST_F(OnboardingFlowTest, FirstRunGoesThroughFourPagesAndFinishingMarksItCompleted)
{
    onboarding->show(false);
    ASSERT_TRUE(pager());
    EXPECT_EQ(pager()->pageCount(), 4);
    EXPECT_EQ(part<OKWelcomeHeader>()->titleLabel()->text(), QStringLiteral("Velloq"));
    EXPECT_TRUE(part<OKWelcomeHeader>()->bodyLabel()->text().startsWith(QStringLiteral("Keep typing")));
    EXPECT_EQ(pager()->primaryButton()->text(), QStringLiteral("Continue"));

    // The permission is missing: the page waits, offers to skip, and moves on as the desktop switches it on.
    pressPrimary();
    ASSERT_EQ(pager()->index(), 1);
    EXPECT_TRUE(pager()->waitingForGrant());
    EXPECT_EQ(pager()->waitingDots()->label()->text(),
              QStringLiteral("Waiting for permission — continues automatically once granted"));
    EXPECT_EQ(pager()->laterButton()->text(), QStringLiteral("Skip for now"));
    OKPermissionRow *row = part<OKPermissionRow>();
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Accessibility"));
    EXPECT_FALSE(row->granted());
    EXPECT_EQ(row->grantButton()->text(), QStringLiteral("Allow"));
    EXPECT_EQ(row->symbol()->name(), QStringLiteral("keyboard"));
    f.clock.advance(2000);
    EXPECT_EQ(pager()->index(), 1);
    f.desktop.setTrusted(true);
    ASSERT_EQ(pager()->index(), 2);

    pressPrimary();
    ASSERT_EQ(pager()->index(), 3);
    EXPECT_EQ(pager()->primaryButton()->text(), QStringLiteral("Get Started"));
    EXPECT_FALSE(f.settings->onboardingCompleted());
    pressPrimary();
    EXPECT_TRUE(f.settings->onboardingCompleted());
    EXPECT_EQ(f.defaults->boolValue(QStringLiteral("onboardingCompleted")), std::optional<bool>(true));
    EXPECT_EQ(onboarding->kit(), nullptr);
    settle();

    // The guide item after the end: a new window from the start.
    onboarding->show(false);
    EXPECT_EQ(pager()->index(), 0);
}

TEST_F(OnboardingFlowTest, ClosingTheWindowCountsAsCompletedAndTheGuideItemStartsAnew)
{
    onboarding->show(false);
    // The agent's own icon, not the generic one.
    EXPECT_EQ(window()->windowIcon().pixmap(32, 32).toImage().pixelColor(16, 3),
              MenuBarIcon::appIcon(32).pixelColor(16, 3));
    window()->close();
    EXPECT_TRUE(f.settings->onboardingCompleted());
    EXPECT_EQ(onboarding->kit(), nullptr);
    settle();

    onboarding->show(true);
    ASSERT_EQ(pager()->index(), 1);
    // The guide item while the window is open only fronts it.
    QWidget *open = window();
    onboarding->show(false);
    EXPECT_EQ(window(), open);
    EXPECT_EQ(pager()->index(), 1);
    // Back from the permission page leads to the welcome page.
    QTest::mouseClick(pager()->backButton(), Qt::LeftButton);
    EXPECT_EQ(pager()->index(), 0);
}

TEST_F(OnboardingFlowTest, ThePermissionRowAsksForThePermissionAndTurnsGreenOnceGranted)
{
    onboarding->show(true);
    OKPermissionRow *row = part<OKPermissionRow>();
    const QColor waitingTile = row->tileColour();
    // Every request prompts; the link under the row opens the help on switching accessibility on.
    QTest::mouseClick(row->grantButton(), Qt::LeftButton);
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("didPromptAccessibility")), std::optional<bool>(true));
    auto *workspace = static_cast<FakeDesktop::FakeWorkspace *>(&Workspace::shared());
    const qsizetype opened = workspace->opened.size();
    QTest::mouseClick(row->grantButton(), Qt::LeftButton);
    EXPECT_EQ(f.desktop.promptCount(), 2);
    EXPECT_EQ(workspace->opened.size(), opened);
    QTest::mouseClick(part<OKPlainButton>(), Qt::LeftButton);
    EXPECT_EQ(workspace->opened.size(), opened + 1);
    EXPECT_EQ(part<OKPlainButton>()->text(), QStringLiteral("No prompt? How to switch on accessibility"));

    qputenv("ORVANE_ONBOARDING_PAGE", "1");
    onboarding->kit()->window()->close();
    settle();
    onboarding->show(false);
    qunsetenv("ORVANE_ONBOARDING_PAGE");
    row = part<OKPermissionRow>();
    f.desktop.setTrusted(true);
    // Pinned: the page stays and redraws with the grant.
    EXPECT_EQ(pager()->index(), 1);
    EXPECT_TRUE(row->granted());
    EXPECT_TRUE(row->grantButton()->isHidden());
    EXPECT_FALSE(row->grantedLabel()->isHidden());
    EXPECT_EQ(row->grantedLabel()->text(), QStringLiteral("Allowed"));
    EXPECT_EQ(row->symbol()->name(), QStringLiteral("checkmark"));
    EXPECT_NE(row->tileColour(), waitingTile);
    EXPECT_EQ(row->tileColour().green(), 150);
}

TEST_F(OnboardingFlowTest, TheLinkSaysWhereTheSwitchIsOnlyWhenNothingCouldBeOpened)
{
    ScriptedOpener opener;

    onboarding->show(true);
    window()->show();
    const auto note = [this] {
        for (QLabel *label : parts<QLabel>())
            if (label->text().startsWith(QStringLiteral("No settings panel opened")))
                return label;
        return static_cast<QLabel *>(nullptr);
    };
    ASSERT_TRUE(note());
    EXPECT_FALSE(note()->isVisibleTo(pager()->page()));
    OKPlainButton *link = part<OKPlainButton>();
    const int linkTop = link->mapTo(pager()->page(), QPoint()).y();

    struct Case
    {
        bool hasPanel;
        bool opensUrls;
        bool noteShown;
    };
    for (const Case &c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true},
                          Case{true, true, false}}) {
        SCOPED_TRACE(testing::Message() << "panel " << c.hasPanel << ", url " << c.opensUrls);
        opener.hasPanel = c.hasPanel;
        opener.opensUrls = c.opensUrls;
        QTest::mouseClick(link, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(note()->isVisibleTo(pager()->page()), c.noteShown);
        if (c.noteShown) {
            EXPECT_TRUE(note()->text().contains(
                QStringLiteral("gsettings set org.gnome.desktop.interface toolkit-accessibility true")));
            // The note hangs under the link: what is above it stays in place, and the page makes room for it.
            EXPECT_EQ(link->mapTo(pager()->page(), QPoint()).y(), linkTop);
            EXPECT_GE(note()->mapTo(pager()->page(), QPoint()).y(), linkTop + link->height());
            EXPECT_GE(pager()->page()->height(), note()->mapTo(pager()->page(), QPoint()).y() + note()->height());
        }
    }

    // The window goes before the desktop it was shown on.
    window()->close();
    onboarding.reset();
    settle();
}

TEST_F(OnboardingFlowTest, AllowSwitchesAccessibilityOnAgainOnceItWasSwitchedOff)
{
    f.desktop.promptGrants = true;
    qputenv("ORVANE_ONBOARDING_PAGE", "1");
    onboarding->show(true);
    qunsetenv("ORVANE_ONBOARDING_PAGE");
    OKPermissionRow *row = part<OKPermissionRow>();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_FALSE(row->granted());
        QTest::mouseClick(row->grantButton(), Qt::LeftButton);
        EXPECT_TRUE(f.desktop.isProcessTrusted(false));
        EXPECT_TRUE(row->granted());
        // The desktop's accessibility is switched off again behind the window.
        f.desktop.setTrusted(false);
        EXPECT_FALSE(row->granted());
    }
    EXPECT_EQ(f.desktop.promptCount(), 3);
}

TEST_F(OnboardingFlowTest, TheTutorialShowsTheStoredTriggerOrOptionSpace)
{
    const struct
    {
        const char *stored;
        QStringList chips;
    } cases[] = {
        {"40:393216", {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("K")}},
        {"not a trigger", {QStringLiteral("Alt"), QStringLiteral("Space")}},
    };
    qputenv("ORVANE_ONBOARDING_PAGE", "2");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        f.settings->setTriggerKey(QString::fromLatin1(c.stored));
        onboarding->show(false);
        ASSERT_EQ(pager()->index(), 2);
        const QList<OKHintRow *> hints = parts<OKHintRow>();
        ASSERT_EQ(hints.size(), 4);
        const auto keys = [](OKHintRow *row) {
            QStringList texts;
            for (OKKeycap *cap : row->keycaps())
                texts << cap->text();
            return texts;
        };
        EXPECT_EQ(keys(hints[0]), QStringList{});
        EXPECT_TRUE(hints[0]->symbol());
        EXPECT_EQ(keys(hints[1]), c.chips);
        EXPECT_EQ(keys(hints[2]), c.chips);
        EXPECT_EQ(keys(hints[3]), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Z")}));
        EXPECT_FALSE(hints[1]->symbol());
        EXPECT_EQ(part<BeforeAfterDemo>()->chips()->parts(), c.chips);
        EXPECT_EQ(part<BeforeAfterDemo>()->beforeLabel()->text(), QStringLiteral("teh quikc brwon fox"));
        window()->close();
        settle();
    }

    // A trigger recorded while the page shows appears at once.
    onboarding->show(false);
    qunsetenv("ORVANE_ONBOARDING_PAGE");
    ASSERT_EQ(pager()->index(), 2);
    f.settings->setTriggerKey(QStringLiteral("40:393216"));
    EXPECT_EQ(part<BeforeAfterDemo>()->chips()->parts(), cases[0].chips);
    EXPECT_EQ(parts<OKHintRow>()[1]->keycaps().size(), 3);
}

TEST_F(OnboardingFlowTest, KeycapsAreSquareForOneCharacterAndPaddedForWords)
{
    const struct
    {
        QString text;
        bool wide;
    } cases[] = {{QStringLiteral("\u2325"), false}, {QStringLiteral("K"), false}, {QStringLiteral("space"), true}};
    for (const auto &c : cases) {
        OKKeycap cap(c.text);
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(cap.sizeHint().height(), 24);
        if (c.wide)
            EXPECT_EQ(cap.sizeHint().width(), qMax(26, cap.fontMetrics().horizontalAdvance(c.text) + 16));
        else
            EXPECT_EQ(cap.sizeHint().width(), 26);
    }
}

TEST_F(OnboardingFlowTest, TheConsentSwitchesWriteThroughAtOnceAndFollowTheSettings)
{
    int queueCleared = 0;
    f.settings->clearUsageQueue = [&] { ++queueCleared; };
    qputenv("ORVANE_ONBOARDING_PAGE", "3");
    onboarding->show(false);
    qunsetenv("ORVANE_ONBOARDING_PAGE");
    const QList<OKConsentRow *> rows = parts<OKConsentRow>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->titleLabel()->text(), QStringLiteral("Help improve Velloq"));
    EXPECT_EQ(rows[1]->titleLabel()->text(), QStringLiteral("Send crash reports"));
    EXPECT_TRUE(rows[0]->toggle()->isChecked());
    EXPECT_TRUE(rows[1]->toggle()->isChecked());

    QTest::mouseClick(rows[0]->toggle(), Qt::LeftButton);
    QTest::mouseClick(rows[1]->toggle(), Qt::LeftButton);
    EXPECT_FALSE(f.settings->improveDataSharing());
    EXPECT_EQ(queueCleared, 1);
    EXPECT_FALSE(f.settings->crashReportingEnabled());
    // The crash reporter reads the stored value.
    EXPECT_EQ(f.defaults->boolValue(QStringLiteral("crashReportingEnabled")), std::optional<bool>(false));
    EXPECT_EQ(f.defaults->boolValue(QStringLiteral("improveDataSharing")), std::optional<bool>(false));

    // A change from elsewhere (sync) shows in the switch.
    f.settings->setCrashReportingEnabled(true);
    EXPECT_TRUE(rows[1]->toggle()->isChecked());

    // Closing instead of finishing keeps what was switched.
    window()->close();
    EXPECT_FALSE(f.settings->improveDataSharing());
    EXPECT_TRUE(f.settings->onboardingCompleted());
}

TEST_F(OnboardingFlowTest, TextsFollowTheInterfaceLanguageWhileTheWindowIsOpen)
{
    onboarding->show(false);
    QWidget *open = window();
    f.l10n->apply(QStringLiteral("de"));
    EXPECT_EQ(window(), open);
    EXPECT_EQ(pager()->primaryButton()->text(), L10n::string(AppLanguage::de, QStringLiteral("onb.continue")));
    EXPECT_EQ(part<OKWelcomeHeader>()->bodyLabel()->text(), L10n::string(AppLanguage::de, QStringLiteral("onb.welcomeBody")));
    pressPrimary();
    EXPECT_EQ(pager()->backButton()->text(), L10n::string(AppLanguage::de, QStringLiteral("common.back")));
    EXPECT_EQ(pager()->waitingDots()->label()->text(), L10n::string(AppLanguage::de, QStringLiteral("onb.waiting")));
    f.l10n->apply(QStringLiteral("ja"));
    EXPECT_EQ(part<OKPermissionRow>()->bodyLabel()->text(), L10n::string(AppLanguage::ja, QStringLiteral("perm.axWhy")));
    EXPECT_EQ(pager()->laterButton()->text(), L10n::string(AppLanguage::ja, QStringLiteral("onb.skipPerm")));
}
