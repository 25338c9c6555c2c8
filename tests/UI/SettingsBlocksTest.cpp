/*
 * Checks the small parts that the settings window is put together from, each by itself and without
 * that window. A test sets a state or sends clicks, then reads the part's own answers and counts
 * its signals with a spy. Two rules recur: setting what is already set signals nothing, and a
 * control reports a pick but leaves its owner to decide what follows. Expected sizes are worked
 * out from the widget's font or from fixed measures given to it.
 */
#include "UiFixture.h"
#include "UI/Controls/CapsuleSegmentedControl.h"
#include "UI/Controls/MSDropdown.h"
#include "UI/Controls/PillButton.h"
#include "UI/Settings/KeyComboChips.h"
#include "UI/Settings/SettingsTab.h"
#include "UI/Settings/TesterModeIcon.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(SettingsTab, RawValuesOrderAndTitlesThatFollowTheLanguage)
{
    QStringList raw;
    for (SettingsTab tab : SettingsTab::allCases())
        raw << tab.rawValue();
    // The order counts as well as the names. The raw values also complete the keys of the titles
    // and subtitles, so a renamed one has to be renamed in the string table too.
    EXPECT_EQ(raw, (QStringList{"general", "dictionary", "privacy", "usage", "permissions", "account", "about"}));
    EXPECT_EQ(SettingsTab::fromRawValue(u"account"), SettingsTab(SettingsTab::account));
    // The match is exact: a capital letter or an empty text gives no tab, not a default one.
    EXPECT_EQ(SettingsTab::fromRawValue(u"Account"), std::nullopt);
    EXPECT_EQ(SettingsTab::fromRawValue(u""), std::nullopt);
    EXPECT_EQ(SettingsTab(SettingsTab::dictionary).iconColors(), SettingsTab(SettingsTab::permissions).iconColors());
    EXPECT_EQ(SettingsTab(SettingsTab::usage).iconColors()[1], QColor(0, 122, 255));

    UserDefaults defaults{QString()};
    L10n l10n(defaults);
    l10n.apply(QStringLiteral("ko"));
    for (SettingsTab tab : SettingsTab::allCases()) {
        // The expected text is read from the string table for the same language, so a new wording
        // does not break the test but a tab that ignores the language does.
        EXPECT_EQ(tab.title(l10n), L10n::string(AppLanguage::ko, QStringLiteral("tab.") + tab.rawValue()));
        EXPECT_EQ(tab.subtitle(l10n), L10n::string(AppLanguage::ko, QStringLiteral("sub.") + tab.rawValue()));
    }
}

TEST(SettingsRouter, StartsAtGeneralAndNotifiesOnlyChanges)
{
    SettingsRouter router;
    EXPECT_EQ(router.selectedTab(), SettingsTab::general);
    QSignalSpy changed(&router, &SettingsRouter::selectedTabChanged);
    router.setSelectedTab(SettingsTab::usage);
    // The second call sets the tab already selected and must stay silent, which keeps the count at
    // 1.
    router.setSelectedTab(SettingsTab::usage);
    EXPECT_EQ(changed.count(), 1);
}

TEST(MSDropdown, TitleMenuAndStaleItems)
{
    MSDropdown dropdown;
    dropdown.resize(180, 28);
    dropdown.show();
    // The key "a" stands twice on purpose. The title takes the first match, Alpha, while the menu
    // marks both items whose key equals the selection.
    dropdown.setOptions({{"a", "Alpha"}, {"b", "Beta"}, {"a", "Again"}});
    dropdown.setSelection(QStringLiteral("a"));
    EXPECT_EQ(dropdown.title(), QStringLiteral("Alpha")); // the first equal option names it
    QSignalSpy picked(&dropdown, &MSDropdown::picked);
    dropdown.openMenu();
    const QList<QAction *> items = dropdown.menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[2]->isChecked());
    // An item that is not the current one carries no mark, not even an empty box.
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_FALSE(items[1]->isCheckable());
    items[1]->trigger();
    // takeFirst also empties the spy, so the check for the stale item below sees only signals sent
    // after this one.
    EXPECT_EQ(picked.takeFirst().at(0).toString(), QStringLiteral("b"));
    // The pill's title changes through the owner's answer, not the pick itself.
    EXPECT_EQ(dropdown.title(), QStringLiteral("Alpha"));

    // Options that shrank while the menu was open: the stale item does nothing.
    dropdown.openMenu();
    // This is the third item, with the key "a". That key is still offered after the options shrink
    // to one, and even so the old item must not report a pick.
    QAction *stale = dropdown.menu()->actions().at(2);
    dropdown.setOptions({{"a", "Alpha"}});
    stale->trigger();
    EXPECT_TRUE(picked.isEmpty());
    // A selection that no option carries is accepted and leaves the title empty.
    dropdown.setSelection(QStringLiteral("zzz"));
    EXPECT_EQ(dropdown.title(), QString());

    // A title longer than the pill is cut at the tail.
    dropdown.setOptions({{"x", QString(60, QLatin1Char('W'))}});
    // Sixty wide letters cannot fit into 180 pixels, and 0x2026 is the ellipsis that the shortened
    // title ends with.
    dropdown.setSelection(QStringLiteral("x"));
    EXPECT_TRUE(dropdown.shownTitle().endsWith(QChar(0x2026)));
}

TEST(PillButton, WidthFollowsTheTitleAndAnEqualTitleChangesNothing)
{
    PillButton button(QStringLiteral("Add"), true);
    const QSize before = button.sizeHint();
    button.setButtonTitle(QStringLiteral("Add"));
    EXPECT_EQ(button.sizeHint(), before);
    button.setButtonTitle(QStringLiteral("Add one more"));
    EXPECT_GT(button.sizeHint().width(), before.width());
    // The width is the title's advance in the button's own font plus a fixed 40 pixels, so the
    // check holds with whatever font the machine has.
    EXPECT_EQ(button.sizeHint().width(), QFontMetrics(button.font()).horizontalAdvance(QStringLiteral("Add one more")) + 16 + 24);
}

TEST(CapsuleSegmentedControl, SelectionDividersAndClamping)
{
    const QList<QIcon> icons{QIcon(), QIcon(), QIcon()};
    // The icons set the number of segments, not the texts: three icons and one text give three
    // segments of 90 / 3 = 30 pixels, with possible dividers at 30 and 60.
    CapsuleSegmentedControl control(icons, {QStringLiteral("one")}, 90, 24, std::nullopt);
    control.show();
    EXPECT_EQ(control.dividerPositions(), QList<int>{60}); // index 0 selected: only the one between 1 and 2
    QSignalSpy selected(&control, &CapsuleSegmentedControl::selected);
    // x = 45 lies in the second segment, 30 to 60. With the middle one selected both dividers
    // touch the selection, so none is left.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(45, 12));
    EXPECT_EQ(control.selectedIndex(), 1);
    EXPECT_TRUE(control.dividerPositions().isEmpty());
    // A click on the segment already selected sends no second signal.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(45, 12));
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.first().at(0).toInt(), 1);

    control.setSelectedIndex(5);
    // An index past the end is brought back to the last segment, here from 5 to 2.
    EXPECT_EQ(control.selectedIndex(), 2);
    control.setEnabled(false);
    // x = 5 would pick segment 0 if the control were enabled.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(5, 12));
    EXPECT_EQ(control.selectedIndex(), 2);

    CapsuleSegmentedControl empty({}, {}, 40, 20, 6.0);
    // Without icons the control still counts one segment, so the count never falls to zero here.
    EXPECT_EQ(empty.segmentCount(), 1);
}

TEST(KeyComboChips, OneChipPerPartThreePointsApart)
{
    KeyComboChips none;
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));
    KeyComboChips chips({QStringLiteral("⌥"), QStringLiteral("space"), QStringLiteral("space")});
    chips.resize(chips.sizeHint());
    const QList<QRect> rects = chips.chipRects();
    ASSERT_EQ(rects.size(), 3);
    // QRect::right() is the last column inside the rectangle, hence the - 1. A chip from 0 to 19
    // followed by one starting at 23 gives 23 - 19 - 1 = 3.
    EXPECT_EQ(rects[1].left() - rects[0].right() - 1, 3);
    EXPECT_GE(rects[0].width(), 20);
    EXPECT_EQ(rects[0].height(), 22);
    EXPECT_EQ(rects[1].width(), rects[2].width());
}

TEST(TesterModeIcon, EightQuickClicksToggleTesterMode)
{
    struct Case
    {
        const char *name;
        QList<qint64> gapsMs; // before each click after the first
        bool toggled;
        int countAfter;
    };
    // A gap of up to 2000 ms carries the count on, and a longer one starts again at 1. Six gaps of
    // 100 ms make seven clicks, so the click after 3000 ms counts as 1 and not as 8. The eighth
    // click toggles and sets the count to 0, so a ninth leaves 1, and the sixteenth toggles back
    // to the state at the start.
    const QList<Case> cases{
        {"eight clicks 1.5 s apart", QList<qint64>(7, 1500), true, 0},
        {"a gap of exactly 2 s keeps the count", QList<qint64>(7, 2000), true, 0},
        {"seven, a pause, one more", QList<qint64>{100, 100, 100, 100, 100, 100, 3000}, false, 1},
        {"nine clicks: the ninth starts a new series", QList<qint64>(8, 100), true, 1},
        {"sixteen clicks toggle twice", QList<qint64>(15, 100), false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the clock and the tester state of one case out of the
        // next.
        UiFixture f;
        // The state is compared with the one before the clicks, so the case does not depend on how
        // tester mode starts.
        const bool before = f.tester->enabled();
        TesterModeIcon icon(*f.tester, 52);
        icon.click();
        for (qint64 gap : c.gapsMs) {
            f.clock.advance(gap);
            icon.click();
        }
        EXPECT_EQ(f.tester->enabled() != before, c.toggled);
        EXPECT_EQ(icon.clicks(), c.countAfter);
        EXPECT_EQ(icon.ringShown(), f.tester->enabled());
        // The ring stands outside the icon and never changes its size in the layout.
        EXPECT_EQ(icon.size(), QSize(60, 60));
    }
}
