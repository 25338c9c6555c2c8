/*
 * Checks the tray controller, the icon it draws and the alert dot, using a fixture whose desktop
 * trust, settings and language the tests change by hand. The controller tests hand it callbacks
 * that log into a list, drive it through the menu, key events or the settings, then read back its
 * state, menu keys and icon pixels. Menu entries are read after buildMenu, while the state and the
 * icon are expected to follow a change without it. The icon and dot tests call the drawing
 * functions directly, with no controller.
 */
#include "UiFixture.h"
#include "UI/Tray/AlertBadge.h"
#include "UI/Tray/MenuBarIcon.h"
#include "UI/Settings/ShortcutRecorder.h"
#include "UI/Tray/StatusItemController.h"
#include "Platform/Workspace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Logs which callbacks ran, in order. The lambdas capture this, so a Calls object has to outlive
// the controller holding its actions; the tests get that by declaring it first.
struct Calls
{
    QStringList made;
    // With updates false, checkForUpdates stays unset, which stands for a build without an update
    // feed.
    StatusItemController::Actions actions(bool updates = true)
    {
        StatusItemController::Actions a;
        a.showSettings = [this] { made << QStringLiteral("settings"); };
        a.showOnboarding = [this] { made << QStringLiteral("guide"); };
        if (updates)
            a.checkForUpdates = [this] { made << QStringLiteral("updates"); };
        a.showAbout = [this] { made << QStringLiteral("about"); };
        a.quit = [this] { made << QStringLiteral("quit"); };
        return a;
    }
};

// What the menu shows: the key of each item (its object name), "-" for a separator.
QStringList entries(QMenu &menu)
{
    QStringList list;
    for (QAction *a : menu.actions())
        list << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return list;
}

// Gives null when no item has the key, which is how tests prove an item absent. The menu is
// searched afresh on each call, so after a rebuild the lookup is repeated rather than an old
// pointer kept.
QAction *entry(QMenu &menu, const QString &key)
{
    for (QAction *a : menu.actions()) {
        if (a->objectName() == key)
            return a;
    }
    return nullptr;
}

} // namespace

// Covers all four combinations of trust and pause. Missing trust outranks the pause for the icon's
// state, yet the first item still offers pause or resume by the setting alone.
TEST(StatusItem, MenuFollowsTrustAndPauseState)
{
    struct Case
    {
        bool trusted;
        bool enabled;
        MenuBarIcon::State state;
        QStringList items;
    };
    // These seven entries end every menu, whatever the state. An untrusted, enabled desktop thus
    // gives nine: pause, the permission item, then the tail.
    const QStringList tail{QStringLiteral("-"), QStringLiteral("menu.settings"), QStringLiteral("menu.guide"),
                           QStringLiteral("menu.check_updates"), QStringLiteral("menu.about"), QStringLiteral("-"),
                           QStringLiteral("menu.quit")};
    const QList<Case> cases{
        {true, true, MenuBarIcon::State::active, QStringList{QStringLiteral("menu.pause")} + tail},
        {true, false, MenuBarIcon::State::paused, QStringList{QStringLiteral("menu.resume")} + tail},
        {false, true, MenuBarIcon::State::permissionWarning,
         QStringList{QStringLiteral("menu.pause"), QStringLiteral("menu.permissionNeeded")} + tail},
        {false, false, MenuBarIcon::State::permissionWarning,
         QStringList{QStringLiteral("menu.resume"), QStringLiteral("menu.permissionNeeded")} + tail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "trusted " << c.trusted << " enabled " << c.enabled);
        // Each case gets its own fixture, and trust and setting are put in place before the
        // controller exists, so this checks what it reads at construction, not how it reacts to
        // changes.
        UiFixture f;
        f.desktop.setTrusted(c.trusted);
        f.settings->setConversionEnabled(c.enabled);
        Calls calls;
        StatusItemController item(*f.settings, *f.l10n, calls.actions());
        item.buildMenu();
        EXPECT_EQ(entries(*item.menu()), c.items);
        EXPECT_EQ(item.state(), c.state);
        // Badge and polling depend on trust alone: a paused but trusted desktop has neither.
        EXPECT_EQ(item.isBadged(), !c.trusted);
        EXPECT_EQ(item.isPolling(), !c.trusted);
        EXPECT_EQ(item.trayIcon()->toolTip(), QStringLiteral("Velloq"));
        // Titles are the interface texts of the moment.
        EXPECT_EQ(item.menu()->actions().first()->text(),
                  f.l10n->string(c.enabled ? QStringLiteral("menu.pause") : QStringLiteral("menu.resume")));
    }
}

TEST(StatusItem, TheAlertDotFollowsTheDesktopsAccessibilityWithTheMenuClosed)
{
    UiFixture f;
    Calls calls;
    StatusItemController item(*f.settings, *f.l10n, calls.actions());
    // Both the position and the sampled pixmap use a 32-pixel square. If one size changes, the
    // other must too, or the probe misses the dot.
    const QPoint dot = AlertBadge::position(32).toPoint();
    const auto dotShown = [&] {
        return item.trayIcon()->icon().pixmap(32, 32).toImage().pixelColor(dot) == QColor(255, 59, 48);
    };
    // The fixture is left as it comes, so this also pins its defaults: trusted and not paused.
    // Without that start the changes below would prove nothing.
    ASSERT_EQ(item.state(), MenuBarIcon::State::active);
    EXPECT_FALSE(dotShown());

    // The desktop switches accessibility off: the dot shows at once, nobody opening the menu.
    f.desktop.setTrusted(false);
    // The test neither runs the event loop nor waits for a poll in between, so the controller has
    // to react while the trust change is being announced.
    EXPECT_EQ(item.state(), MenuBarIcon::State::permissionWarning);
    EXPECT_TRUE(dotShown());
    EXPECT_TRUE(item.isPolling());
    EXPECT_FALSE(item.menu()->isVisible());

    // And on again: the dot and the polling go.
    f.desktop.setTrusted(true);
    EXPECT_EQ(item.state(), MenuBarIcon::State::active);
    EXPECT_FALSE(dotShown());
    EXPECT_FALSE(item.isPolling());
    // Entries are only looked at after a rebuild, even though state and icon have already caught
    // up.
    item.buildMenu();
    EXPECT_EQ(entry(*item.menu(), QStringLiteral("menu.permissionNeeded")), nullptr);
}

TEST(StatusItem, EntriesCallWhatTheyName)
{
    UiFixture f;
    Calls calls;
    StatusItemController item(*f.settings, *f.l10n, calls.actions());
    item.buildMenu();
    // The keys are triggered in the same order as the expected log below, so a swapped callback
    // shows up as well as a missing one.
    for (const char *key : {"menu.settings", "menu.guide", "menu.check_updates", "menu.about", "menu.quit"})
        entry(*item.menu(), QString::fromLatin1(key))->trigger();
    EXPECT_EQ(calls.made, (QStringList{QStringLiteral("settings"), QStringLiteral("guide"), QStringLiteral("updates"),
                                       QStringLiteral("about"), QStringLiteral("quit")}));
    EXPECT_EQ(entry(*item.menu(), QStringLiteral("menu.settings"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(entry(*item.menu(), QStringLiteral("menu.quit"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Pause and resume flip the setting, which is stored, and the glyph follows.
    entry(*item.menu(), QStringLiteral("menu.pause"))->trigger();
    // One click has to reach three places: the live setting, the stored default and the icon's
    // state.
    EXPECT_FALSE(f.settings->conversionEnabled());
    EXPECT_EQ(f.defaults->boolValue(QStringLiteral("conversionEnabled")), false);
    EXPECT_EQ(item.state(), MenuBarIcon::State::paused);
    // The menu built earlier offered pause, so it is rebuilt before resume is looked up.
    item.buildMenu();
    entry(*item.menu(), QStringLiteral("menu.resume"))->trigger();
    EXPECT_TRUE(f.settings->conversionEnabled());
    EXPECT_EQ(item.state(), MenuBarIcon::State::active);

    // A pause made elsewhere shows at once.
    f.settings->setConversionEnabled(false);
    // No menu action is involved here: the controller has to listen to the setting itself, not
    // just update after its own clicks.
    EXPECT_EQ(item.state(), MenuBarIcon::State::paused);
}

// The menu is never built or opened here and the window has no link to the controller, so the
// shortcuts must work from construction on, in any window of the application.
TEST(StatusItem, TheMenusKeysWorkInTheAgentsWindows)
{
    UiFixture f;
    Calls calls;
    StatusItemController item(*f.settings, *f.l10n, calls.actions());
    QWidget window;
    auto *field = new QLineEdit(&window);
    window.show();
    field->setFocus();

    QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(calls.made, QStringList{QStringLiteral("settings")});
    // Other keys, the comma among them, reach the window as before.
    QTest::keyClick(field, Qt::Key_Comma);
    // Ctrl+W belongs to no menu item and must not be logged. The field ends up with a single
    // comma, from the plain key press, which shows that Ctrl+Comma typed nothing.
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral(","));
    EXPECT_EQ(calls.made, QStringList{QStringLiteral("settings")});
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(calls.made, (QStringList{QStringLiteral("settings"), QStringLiteral("quit")}));
    // A held key opens the window once.
    QTest::keyEvent(QTest::KeyAction::Press, field, Qt::Key_Comma, Qt::ControlModifier);
    // The last argument marks the event as an auto-repeat, as a held key would send it.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(field, &repeat);
    // Two in total: one from the first Ctrl+Comma click and one from the press just above. The
    // repeat adds none.
    EXPECT_EQ(calls.made.count(QStringLiteral("settings")), 2);
}

// The recorder and the controller both want these keys. While a recording runs the recorder must
// win, or choosing Ctrl+Q as a shortcut would quit the application.
TEST(StatusItem, AShortcutBeingRecordedTakesTheMenusKeysForItself)
{
    UiFixture f;
    Calls calls;
    StatusItemController item(*f.settings, *f.l10n, calls.actions());
    ShortcutRecorder recorder(*f.tracker, *f.l10n);
    recorder.show();
    for (const Qt::Key key : {Qt::Key_Comma, Qt::Key_Q}) {
        // Each press ends the recording, so every key needs a new click to start one.
        QTest::mouseClick(&recorder, Qt::LeftButton);
        ASSERT_TRUE(recorder.isRecording());
        QTest::keyClick(&recorder, key, Qt::ControlModifier);
        EXPECT_FALSE(recorder.isRecording()) << "the press ends the recording";
    }
    EXPECT_TRUE(calls.made.isEmpty()) << calls.made.join(QLatin1Char(' ')).toStdString();
}

// The two missing callbacks are treated differently: without an update callback the item is left
// out, while without a guide callback the item stays and triggering it is harmless.
TEST(StatusItem, NoUpdateFeedMeansNoUpdateItemAndAMissingGuideDoesNothing)
{
    UiFixture f;
    Calls calls;
    StatusItemController::Actions actions = calls.actions(false);
    actions.showOnboarding = nullptr;
    StatusItemController item(*f.settings, *f.l10n, actions);
    item.buildMenu();
    EXPECT_EQ(entry(*item.menu(), QStringLiteral("menu.check_updates")), nullptr);
    entry(*item.menu(), QStringLiteral("menu.guide"))->trigger();
    EXPECT_TRUE(calls.made.isEmpty());
}

TEST(StatusItem, MenuTitlesFollowTheLanguageAtTheNextOpening)
{
    UiFixture f;
    Calls calls;
    StatusItemController item(*f.settings, *f.l10n, calls.actions());
    // The first build uses the starting language, so the second one has to replace titles that
    // already exist.
    item.buildMenu();
    f.l10n->apply(QStringLiteral("de"));
    item.buildMenu();
    // The expected text is fetched for German explicitly, so it doesn't depend on which language
    // the fixture's object currently holds.
    EXPECT_EQ(entry(*item.menu(), QStringLiteral("menu.quit"))->text(), L10n::string(AppLanguage::de, QStringLiteral("menu.quit")));
}

TEST(MenuBarIcon, ReadsOnDarkAndLightPanelsAndTellsItsStatesApart)
{
    using State = MenuBarIcon::State;
    // The share of the icon's square that stands out from the panel it sits on.
    const auto standsOut = [](const QImage &icon, const QColor &panel) {
        QImage shown(icon.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(panel);
        // The painter is a temporary that ends with this statement, so the image is free to be
        // read in the loops below.
        QPainter(&shown).drawImage(0, 0, icon);
        int visible = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
            {
                const QColor c = shown.pixelColor(x, y);
                // Sums the differences of the three channels, from 0 to 765. On the dark panel
                // (32, 32, 32) a grey of 60 gives 84 and doesn't count, while a grey of 80 gives
                // 144 and does.
                const int d = qAbs(c.red() - panel.red()) + qAbs(c.green() - panel.green()) + qAbs(c.blue() - panel.blue());
                visible += d > 120 ? 1 : 0;
            }
        return double(visible) / (shown.width() * shown.height());
    };
    for (const QColor panel : {QColor(0x20, 0x20, 0x20), QColor(0xf2, 0xf2, 0xf2)}) {
        for (State state : {State::active, State::paused, State::permissionWarning}) {
            SCOPED_TRACE(testing::Message() << "panel " << panel.name().toStdString() << " state " << int(state));
            // Only the warning state is drawn with its badge. For an icon of 22 x 22, or 484
            // pixels, a share above 0.4 means at least 194 of them must stand out.
            EXPECT_GT(standsOut(MenuBarIcon::image(state, state == State::permissionWarning, 22, 1.0), panel), 0.4);
        }
    }
    // Paused is a grey tile where active is the accent's.
    const QPoint aboveTheGlyph(16, 3);
    const QColor active = MenuBarIcon::image(State::active, false, 32).pixelColor(aboveTheGlyph);
    const QColor paused = MenuBarIcon::image(State::paused, false, 32).pixelColor(aboveTheGlyph);
    // Saturation runs from 0 to 255. The wide gap between the two limits leaves room to adjust
    // either colour while keeping them clearly apart.
    EXPECT_GT(active.hsvSaturation(), 150);
    EXPECT_LT(paused.hsvSaturation(), 40);

    // A badge clears the top right and puts the red dot there.
    const QPoint dot = AlertBadge::position(32).toPoint();
    // Without a fourth argument the badge is only a transparent hole; passing 1.0 draws the dot
    // into it at full scale.
    const QImage hole = MenuBarIcon::image(State::permissionWarning, true, 32);
    const QImage withDot = MenuBarIcon::image(State::permissionWarning, true, 32, 1.0);
    EXPECT_EQ(qAlpha(hole.pixel(dot)), 0);
    EXPECT_EQ(withDot.pixelColor(dot), QColor(255, 59, 48));
    EXPECT_DOUBLE_EQ(AlertBadge::diameter(16), 5.8);
}

TEST(MenuBarIcon, TheWindowIconIsTheAppIconAtEverySizeItOffers)
{
    const QIcon icon = MenuBarIcon::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_EQ(sizes, (QList<QSize>{QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64),
                                   QSize(128, 128), QSize(256, 256)}));
    // Image equality also compares the pixel format, so both sides are converted to the same one
    // first.
    const auto pixels = [](const QImage &image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    for (const QSize &size : sizes) {
        SCOPED_TRACE(size.width());
        EXPECT_EQ(pixels(icon.pixmap(size).toImage()), pixels(MenuBarIcon::appIcon(size.width())));
    }
    // A disabled look is the style's, not the normal pixels.
    const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    // Checked first because images of different sizes are unequal anyway, which would let the next
    // check pass for the wrong reason.
    ASSERT_EQ(disabled.size(), QSize(32, 32));
    EXPECT_NE(pixels(disabled), pixels(MenuBarIcon::appIcon(32)));

    // The tray's images keep their pixel ratio.
    const QImage sharp = MenuBarIcon::image(MenuBarIcon::State::active, false, 22, 0, 2);
    // A size of 22 at ratio 2 yields 22 * 2 = 44 pixels a side, and the image carries the ratio so
    // that it still paints 22 units wide.
    EXPECT_EQ(sharp.size(), QSize(44, 44));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
}

// One cycle lasts 1600 ms. The dot shrinks to 0.74 at 192 ms, is back at full size at 448 ms, dips
// less deeply to 0.82 at 672 ms, and is at rest by 1200 ms.
TEST(AlertBadge, HeartbeatIsADoubleBeatThenRest)
{
    EXPECT_DOUBLE_EQ(AlertBadge::scaleAt(0), 1.0);
    EXPECT_NEAR(AlertBadge::scaleAt(qint64(0.12 * 1600)), 0.74, 1e-9);
    EXPECT_NEAR(AlertBadge::scaleAt(qint64(0.28 * 1600)), 1.0, 1e-9);
    EXPECT_NEAR(AlertBadge::scaleAt(qint64(0.42 * 1600)), 0.82, 1e-3);
    EXPECT_DOUBLE_EQ(AlertBadge::scaleAt(1200), 1.0);
    // 1792 ms is 192 ms into the second cycle, so it must match the first dip.
    EXPECT_DOUBLE_EQ(AlertBadge::scaleAt(1600 + 192), AlertBadge::scaleAt(192));
}

TEST(StatusItem, TheAlertDotBeatsUnlessTheDesktopAsksForLessMotion)
{
    // Stands in for the real workspace: the motion preference is a plain flag, and opening a URL
    // does nothing but report success.
    struct StillDesktop final : Workspace
    {
        bool openUrl(const QUrl &) override { return true; }
        bool reduceMotion() const override { return still; }
        bool still = false;
    };
    UiFixture f;
    // The shared workspace outlives this test while the replacement is a local, so the old one is
    // kept to be put back at the end.
    Workspace *previous = &Workspace::shared();
    StillDesktop desktop;
    Workspace::setShared(&desktop);
    f.desktop.setTrusted(false);
    Calls calls;
    {
        StatusItemController item(*f.settings, *f.l10n, calls.actions());
        // Trust was withdrawn before construction, so the beat has to start without any change
        // being announced.
        EXPECT_TRUE(item.isBeating());
        // Refreshes while the permission is missing keep the one beat going.
        item.refreshIcon();
        item.buildMenu();
        EXPECT_TRUE(item.isBeating());
        f.desktop.setTrusted(true);
        item.refreshIcon();
        EXPECT_FALSE(item.isBeating());
    }
    // The flag is set before the second controller is built, and the first is already gone by the
    // end of its block.
    desktop.still = true;
    f.desktop.setTrusted(false);
    {
        StatusItemController item(*f.settings, *f.l10n, calls.actions());
        EXPECT_TRUE(item.isBadged());
        EXPECT_FALSE(item.isBeating());
        // The dot is still drawn, at its full size.
        const QImage icon = item.trayIcon()->icon().pixmap(32, 32).toImage();
        EXPECT_EQ(icon.pixelColor(AlertBadge::position(32).toPoint()), QColor(255, 59, 48));
    }
    // Both controllers are destroyed by now, so neither sees the workspace change under it.
    Workspace::setShared(previous);
}
