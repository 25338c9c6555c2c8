/*
 * Drives the permissions and privacy tabs over a fake desktop and a clock moved by hand, so that
 * no test waits in real time. A test changes the desktop or the settings and then reads what the
 * tab shows. The permissions tab learns of a change only at its next recheck, so the clock has to
 * be advanced before looking; the privacy tab answers a settings change at once.
 */
#include "UI/Controls/PillButton.h"
#include "UI/Settings/FooterNote.h"
#include "UI/Settings/KeyComboChips.h"
#include "UI/Settings/PermissionStatusBadge.h"
#include "UI/Settings/PermissionsTab.h"
#include "UI/Settings/PrivacyTab.h"
#include "UI/Settings/SettingsRow.h"
#include "UiFixture.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(PermissionsTab, FollowsThePermissionWithinASecondWhileShown)
{
    UiFixture ui;
    PermissionsTab tab(ui.desktop, *ui.l10n);
    tab.show();
    // isVisibleTo leaves the state of the window itself out of the answer and tells only whether
    // the tab hides the part.
    EXPECT_TRUE(tab.badge()->isVisibleTo(&tab));
    EXPECT_FALSE(tab.grantButton()->isVisibleTo(&tab));
    EXPECT_FALSE(tab.footer()->isVisibleTo(&tab)) << "no note while the permission is held";

    // The change alone moves nothing: at recheckMs - 1 the old badge still stands, and one
    // millisecond more reaches the recheck that swaps it for the button and the note.
    ui.desktop.setTrusted(false);
    ui.clock.advance(PermissionsTab::recheckMs - 1);
    EXPECT_TRUE(tab.badge()->isVisibleTo(&tab));
    ui.clock.advance(1);
    EXPECT_FALSE(tab.badge()->isVisibleTo(&tab));
    EXPECT_TRUE(tab.grantButton()->isVisibleTo(&tab));
    EXPECT_TRUE(tab.grantButton()->isFilled());
    EXPECT_EQ(tab.grantButton()->text(), "Allow");
    EXPECT_TRUE(tab.footer()->isVisibleTo(&tab));
    EXPECT_EQ(tab.footer()->text(), ui.l10n->string("gen.axNote"));

    // Hidden, it stops looking; shown again, it catches up.
    tab.hide();
    ui.desktop.setTrusted(true);
    // Five whole periods pass, so an unchanged answer means that no recheck runs while hidden, not
    // that one is late.
    ui.clock.advance(5 * PermissionsTab::recheckMs);
    EXPECT_FALSE(tab.granted());
    tab.show();
    ui.clock.advance(PermissionsTab::recheckMs);
    EXPECT_TRUE(tab.granted());
    EXPECT_TRUE(tab.badge()->isVisibleTo(&tab));
}

TEST(PermissionsTab, EveryPressOfTheButtonSwitchesAccessibilityOn)
{
    UiFixture ui;
    // The standard defaults are shared by the whole process, so the key is removed before the test
    // and again at its end.
    UserDefaults::standard().remove("didPromptAccessibility");
    ui.desktop.setTrusted(false);
    PermissionsTab tab(ui.desktop, *ui.l10n);
    tab.show();
    // The cast is unchecked: the shared workspace has to be the fake one at this point.
    auto &workspace = static_cast<FakeDesktop::FakeWorkspace &>(Workspace::shared());

    QTest::mouseClick(tab.grantButton(), Qt::LeftButton);
    EXPECT_EQ(UserDefaults::standard().boolValue("didPromptAccessibility"), true);
    // The flag is already set at this second press, yet the count reaches 2, and no address is
    // opened in place of the prompt.
    QTest::mouseClick(tab.grantButton(), Qt::LeftButton);
    EXPECT_EQ(ui.desktop.promptCount(), 2);
    EXPECT_TRUE(workspace.opened.isEmpty());
    UserDefaults::standard().remove("didPromptAccessibility");
}

TEST(PrivacyTab, ThePromiseNamesTheStoredTrigger)
{
    UiFixture ui;
    PrivacyTab tab(*ui.settings, *ui.l10n);
    EXPECT_EQ(tab.triggerChips()->parts(), (QStringList{"Alt", "Space"}));
    EXPECT_EQ(tab.rows().size(), 3);
    EXPECT_EQ(tab.rows()[2]->titleLabel()->text(), ui.l10n->string("priv.trigger"));
    const auto badges = tab.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(badges.begin(), badges.end(), [](QLabel *l) { return l->text() == "Always"; }));

    struct Case
    {
        const char *stored;
        QStringList chips;
    };
    // The part before the colon stays 49, as the Space chip does, while the number after it picks
    // the modifier chips. The unreadable text comes last, after Ctrl, so Alt and Space can only be
    // the fallback and not chips left standing.
    for (const Case &c : {Case{"49:655360", {"Alt", "Shift", "Space"}}, Case{"49:262144", {"Ctrl", "Space"}},
                          Case{"not a shortcut", {"Alt", "Space"}}}) {
        ui.settings->setTriggerKey(QString::fromUtf8(c.stored));
        EXPECT_EQ(tab.triggerChips()->parts(), c.chips) << c.stored;
    }
}

} // namespace
