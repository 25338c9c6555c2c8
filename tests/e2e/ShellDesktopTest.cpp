// The tray item and the settings window on a real desktop: a tray host (trayer) embeds the icon, its menu
// opens from a click and its entries work; a trigger recorded with real key presses in the general tab is
// taken by the keyboard watch at once, the old one let go, and one another program holds is refused.

#include "DesktopFixture.h"

#include "../UI/AppearanceScope.h"
#include "../UI/CutTexts.h"

#include "CloudMemoryKeychain.h"
#include "Core/AppSettings.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Conversion/ConversionController.h"
#include "FakeCaretHUD.h"
#include "FakeTargetUnderline.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Cloud/TesterMode.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Platform/Accessibility.h"
#include "Platform/EventTap.h"
#include "Platform/Workspace.h"
#include "Support/L10n.h"
#include "Support/UserDefaults.h"
#include "UI/Settings/GeneralTab.h"
#include "UI/Settings/SettingsRouter.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Settings/ShortcutRecorder.h"
#include "UI/Tray/StatusItemController.h"
#include "TrackerServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QGuiApplication>
#include <gtest/gtest.h>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// The user's mouse, on a connection of the test's own.
class UserPointer
{
public:
    // XOpenDisplay(nullptr) takes the display named by DISPLAY and gives null when there is none.
    // The destructor checks for that, because XCloseDisplay needs a real connection.
    UserPointer() : m_display(XOpenDisplay(nullptr)) {}
    ~UserPointer()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    // Coordinates are root window pixels, so Qt's global positions fit as long as no scale factor
    // is in play. Button 1 is the left one and 3 the right one. The connection must be open.
    void clickAt(QPoint global, unsigned button = 1)
    {
        XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), CurrentTime);
        // XSync returns once the server has handled the motion. The pause after it gives the
        // window now under the pointer time to hear of it before the button goes down.
        XSync(m_display, False);
        QThread::msleep(30);
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display *m_display;
};

// A tray host along the top edge of the screen.
class TrayHost
{
public:
    // A tray host owns the screen's one tray selection until it exits, so the destructor waits for
    // the end of the process. A host left running would stand in the way of the one the next test
    // or loop pass starts.
    ~TrayHost()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
    }
    // A panel of that colour (0 opaque, 255 clear).
    bool start(const QString &tint = QStringLiteral("0xdddddd"), int alpha = 40)
    {
        // The position is relied on elsewhere: a 32 pixel panel in the top right corner puts a
        // lone icon's centre about 16 pixels from both edges, where TheAgentsTrayMenuQuitsIt
        // clicks without being able to ask for the icon's place.
        m_process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                   QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                                   QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--SetDockType"),
                                                   QStringLiteral("true"), QStringLiteral("--tint"), tint,
                                                   QStringLiteral("--transparent"), QStringLiteral("true"), QStringLiteral("--alpha"),
                                                   QString::number(alpha)});
        // A started process is not a tray yet: the host still has to take the tray selection,
        // which is what isSystemTrayAvailable reports.
        return m_process.waitForStarted(5000) && waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
    }

private:
    QProcess m_process;
};

// Switches the session's accessibility as a desktop's settings panel does.
bool setDesktopAccessibility(bool enabled)
{
    // The setting belongs to the whole session, not to this process. A test that switches it off
    // has to switch it on again, since SetUp refuses to run without it.
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Properties.Set takes two strings and a variant, so the bool is wrapped in a QDBusVariant; a
    // bare bool would give the message another signature.
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    // True means that the bus service took the value within two seconds. Listeners hear of it
    // later, so callers wait for the effect they need.
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

// Actions are found by object name, not by their text, so the lookup works in whatever language
// the menu shows. Null means the menu has no such entry, which the permission check uses as an
// answer too.
QAction *entry(QMenu &menu, const char *key)
{
    for (QAction *a : menu.actions()) {
        if (a->objectName() == QLatin1String(key))
            return a;
    }
    return nullptr;
}

QString screenshotFolder()
{
    const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder;
}

// Fixture for the tests below. The keyboard, pointer and texts are made anew for each test, but
// AppSettings::shared() lives as long as the process, so conversion and both triggers are put back
// before and after each test.
class ShellDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP")) << "run this program through tests/e2e/with-desktop.sh";
        ASSERT_TRUE(Accessibility::shared().isProcessTrusted(false)) << "accessibility is not switched on";
        ASSERT_TRUE(keyboard.isOpen()) << "no X display";
        AppSettings &settings = AppSettings::shared();
        settings.setConversionEnabled(true);
        settings.setTriggerKey(AppSettings::defaultTriggerKey());
        settings.setLineTriggerKey(AppSettings::defaultLineTriggerKey());
    }

    void TearDown() override
    {
        // A settings window that was closed goes later; it must go while the texts it reads still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppSettings &settings = AppSettings::shared();
        settings.setConversionEnabled(true);
        settings.setTriggerKey(AppSettings::defaultTriggerKey());
        settings.setLineTriggerKey(AppSettings::defaultLineTriggerKey());
    }

    UserKeyboard keyboard;
    UserPointer pointer;
    // l10n is built from languageDefaults, so the defaults must be declared first; members are
    // also destroyed in reverse order, which lets the texts go before them.
    UserDefaults languageDefaults{QString()};
    L10n l10n{languageDefaults};
};

} // namespace

TEST_F(ShellDesktop, TheTrayIconIsEmbeddedAndItsMenuPausesResumesAndQuits)
{
    TrayHost tray;
    ASSERT_TRUE(tray.start()) << "the tray host did not come up";
    AppSettings &settings = AppSettings::shared();
    int quits = 0;
    StatusItemController::Actions actions;
    // Quit only counts here. An action that really quit would end the test program.
    actions.quit = [&] { ++quits; };
    StatusItemController item(settings, l10n, actions);
    QSystemTrayIcon *icon = item.trayIcon();
    // The icon exists before the host has taken it in; a width above zero is the sign that it has
    // a place on the panel and can be clicked.
    ASSERT_TRUE(waitUntil([&] { return icon->geometry().width() > 0; }, 10000)) << "the icon was never embedded";
    const QRect place = icon->geometry();
    EXPECT_LT(place.top(), 40) << "the icon sits in the tray along the top edge";

    // After a long run of other desktop tests the first click on the dock is sometimes lost; a user clicks
    // again, and so does the test, a few times at most.
    const auto openMenu = [&](unsigned button) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            // The target alternates by one pixel: attempts 0 and 2 click the centre, 1 and 3 one
            // pixel below it. Each retry thus moves the pointer as well as pressing the button.
            pointer.clickAt(icon->geometry().center() + QPoint(0, attempt % 2), button);
            if (waitUntil([&] { return item.menu()->isVisible(); }, 1500))
                return true;
        }
        return false;
    };
    // Clicks an entry of the menu, which must be open already. True means that the menu closed,
    // not that the action has had its effect, so callers wait for that separately. A missing entry
    // gives false without a click.
    const auto pick = [&](const char *key) {
        QAction *action = entry(*item.menu(), key);
        if (!action)
            return false;
        // actionGeometry is relative to the menu, so the centre is mapped to the screen before the
        // click.
        const QRect r = item.menu()->actionGeometry(action);
        pointer.clickAt(item.menu()->mapToGlobal(r.center()));
        return waitUntil([&] { return !item.menu()->isVisible(); }, 5000);
    };

    const bool opened = openMenu(1);
    // The picture is taken before the assertion because a failed ASSERT leaves the test at once.
    if (!opened)
        QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotFolder() + QStringLiteral("/tray-menu-failed.png"));
    ASSERT_TRUE(opened) << "a left click opens the menu; icon at " << icon->geometry().x() << "," << icon->geometry().y() << " "
                        << icon->geometry().width() << "x" << icon->geometry().height();
    QTest::qWait(150);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    // Keeps the top right corner, where the panel and its menu are: on a screen 1920 pixels wide
    // the cut starts at x = 1500.
    EXPECT_TRUE(shot.copy(QRect(shot.width() - 420, 0, 420, 320)).save(screenshotFolder() + QStringLiteral("/tray-menu-open.png")));
    ASSERT_TRUE(pick("menu.pause"));
    EXPECT_TRUE(waitUntil([&] { return !settings.conversionEnabled(); }));
    EXPECT_EQ(item.state(), MenuBarIcon::State::paused);

    ASSERT_TRUE(openMenu(3)) << "a right click opens the same menu";
    // Looked up once before the pick, so that a missing entry and a click that did not work fail
    // on different lines.
    ASSERT_TRUE(entry(*item.menu(), "menu.resume"));
    ASSERT_TRUE(pick("menu.resume"));
    EXPECT_TRUE(waitUntil([&] { return settings.conversionEnabled(); }));
    EXPECT_EQ(item.state(), MenuBarIcon::State::active);

    ASSERT_TRUE(openMenu(1));
    ASSERT_TRUE(pick("menu.quit"));
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
}

TEST_F(ShellDesktop, TheTrayMenuShowsWholeInFourLanguagesLightAndDark)
{
    TrayHost tray;
    ASSERT_TRUE(tray.start()) << "the tray host did not come up";
    StatusItemController::Actions actions;
    actions.showSettings = [] {};
    actions.showOnboarding = [] {};
    actions.checkForUpdates = [] {};
    actions.quit = [] {};
    StatusItemController item(AppSettings::shared(), l10n, actions);
    QSystemTrayIcon *icon = item.trayIcon();
    ASSERT_TRUE(waitUntil([&] { return icon->geometry().width() > 0; }, 10000)) << "the icon was never embedded";

    for (const bool dark : {false, true}) {
        // Lives for one pass of the outer loop, so the light appearance is gone before the dark
        // one is made.
        AppearanceScope appearance(dark);
        for (const char *code : {"en", "de", "ja", "ru"}) {
            SCOPED_TRACE(testing::Message() << code << (dark ? " dark" : " light"));
            // The same tray item stays alive through all passes, so its menu has to follow each
            // change of language and appearance rather than be built in it.
            l10n.apply(QString::fromLatin1(code));
            QList<QImage> shots;
            // As it usually is, and with the permission item the missing accessibility adds.
            for (const bool trusted : {true, false}) {
                ASSERT_TRUE(setDesktopAccessibility(trusted));
                // The badge is the opposite of trust: with accessibility on this waits for it to
                // go, with accessibility off for it to appear. Opening the menu earlier could show
                // the entries of the previous state.
                ASSERT_TRUE(waitUntil([&] { return item.isBadged() != trusted; }, 5000));
                bool opened = false;
                for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
                    pointer.clickAt(icon->geometry().center() + QPoint(0, attempt % 2));
                    opened = waitUntil([&] { return item.menu()->isVisible(); }, 1500);
                }
                ASSERT_TRUE(opened) << "the menu did not open";
                QTest::qWait(150);
                // Measured while the menu is on screen, after the pause that lets it be laid out
                // and painted.
                const QStringList cut = cutMenuEntries(item.menu());
                EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
                // Checks both directions: the permission entry must be there without accessibility
                // and must be absent with it.
                EXPECT_EQ(entry(*item.menu(), "menu.permissionNeeded") != nullptr, !trusted);
                const QRect menu = item.menu()->geometry();
                const QRect around = menu.united(icon->geometry()).adjusted(-12, -12, 12, 12);
                shots << QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(around);
                // The menu has to be gone before the next pass, or its wait for a visible menu
                // would succeed at once on the old one.
                item.menu()->hide();
                ASSERT_TRUE(waitUntil([&] { return !item.menu()->isVisible(); }, 2000));
            }
            ASSERT_TRUE(setDesktopAccessibility(true));
            // Both pictures side by side with 16 pixels around and between them. For widths 200
            // and 230 the sheet is 478 wide: the second starts at 232, ends at 462 and leaves 16.
            QImage sheet(shots[0].width() + shots[1].width() + 48, qMax(shots[0].height(), shots[1].height()) + 32,
                         QImage::Format_RGB32);
            sheet.fill(QColor(200, 200, 205));
            QPainter p(&sheet);
            p.drawImage(16, 16, shots[0]);
            p.drawImage(shots[0].width() + 32, 16, shots[1]);
            // Ends the painting explicitly, since the painter would otherwise still be active on
            // the sheet when it is saved.
            p.end();
            // Gives for example tray-menu-de.png for light and tray-menu-de-dark.png for dark.
            const QString path = screenshotFolder() +
                                 QStringLiteral("/tray-menu-%1%2.png").arg(QLatin1String(code), dark ? QStringLiteral("-dark") : QString());
            EXPECT_TRUE(sheet.save(path)) << path.toStdString();
        }
    }
    l10n.apply(QStringLiteral("en"));
    // The next test starts once this process has heard that accessibility is on again.
    EXPECT_TRUE(waitUntil([] { return Accessibility::shared().isProcessTrusted(false); }, 5000));
}

TEST_F(ShellDesktop, TheAgentsTrayMenuQuitsIt)
{
    TrayHost tray;
    ASSERT_TRUE(tray.start());
    // Declared before the process, so it is destroyed after it: the agent is gone when its home is
    // deleted.
    QTemporaryDir home;
    // Starts from the test's own environment, because the agent needs the same display and session
    // bus; only the places for its files and the Qt platform are replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Onboarding stays closed: its window would take the keyboard.
    QDir().mkpath(home.path() + QStringLiteral("/data"));
    QProcess agent;
    agent.setProcessEnvironment(environment);
    // The agent's error output appears in the test's own, which helps when it does not start.
    agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    agent.start(QStringLiteral(VELLOQ_BINARY_DIR "/src/velloq"), {});
    ASSERT_TRUE(agent.waitForStarted(5000));

    // The tray host grows by one icon when the agent's is embedded; it is the only one, at the right end.
    const auto logHas = [&](const QString &line) {
        // Opens and reads the whole log on each call, as the agent is still writing to it. Until
        // the file exists the answer is simply false.
        QFile log(QDir(home.path() + QStringLiteral("/data")).filePath(QStringLiteral("app.velloq.agent/tester.log")));
        return log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(line);
    };
    ASSERT_TRUE(waitUntil([&] { return logHas(QStringLiteral("app: started")); }, 15000));
    // The icon belongs to another process, so its geometry cannot be asked for here as in the
    // other tests; a fixed pause stands in for that wait.
    QTest::qWait(800);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is the last column inside the screen: at a width of 1920 it is 1919, and the
    // click lands at (1903, 16), halfway down the 32 pixel panel.
    pointer.clickAt(QPoint(screen.right() - 16, 16));
    QTest::qWait(500);
    // In the open menu, Up wraps to the last item, Quit.
    keyboard.press(XK_Up);
    keyboard.press(XK_Return);
    ASSERT_TRUE(agent.waitForFinished(10000)) << "the agent did not quit from its menu";
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0);
    // Needs no wait: the process has ended, so whatever it logged is in the file.
    EXPECT_TRUE(logHas(QStringLiteral("app: quit")));
}

TEST_F(ShellDesktop, ATriggerRecordedWithRealKeysIsGrabbedAndTheOldOneReleased)
{
    AppSettings &settings = AppSettings::shared();
    TypingTracker tracker(installedTrackerServices(settings));
    SettingsRouter router;
    SettingsWindowController window(SettingsServices{settings, l10n, router, SharedVocabulary::shared(), TesterMode::shared(),
                                                     tracker, EventTap::shared()});
    QList<std::pair<qint64, quint64>> triggers;
    // The mask keeps only bits 0x20000 to 0x100000 of the flags. The values compared below,
    // 0x40000 for Control and 0x80000 for Alt, pass through it, while other bits cannot spoil the
    // comparison.
    QObject::connect(&tracker, &TypingTracker::trigger,
                     [&](qint64 keyCode, quint64 flags, TextRun::Scope) { triggers.append({keyCode, flags & 0x1E0000}); });
    // The conversion controller starts the watch and takes its triggers, as in the agent.
    UserDefaults cloudDefaults{QString()};
    CloudMemoryKeychain keychain;
    // The cloud address is on the local machine, so a conversion run by this test sends nothing
    // beyond it.
    CloudEnvironment environment{&cloudDefaults, &keychain, QUrl(QStringLiteral("http://127.0.0.1:9"))};
    CloudAccount account(environment);
    SharedVocabulary vocabulary(environment, account);
    QTemporaryDir queue;
    ImproveReporter reporter(environment, queue.filePath(QStringLiteral("queue.jsonl")));
    BrowserBridge bridge{0};
    FakeTargetUnderline underline;
    FakeCaretHUD hud;
    // Declared after the services it is given, so it is destroyed before them.
    ConversionController controller(ConversionController::Services{tracker, bridge, underline, hud, account, vocabulary,
                                                                   reporter, settings, environment,
                                                                   Accessibility::shared(), Workspace::shared(),
                                                                   Clock::shared(), L10n::shared()});
    int entries = 0;
    QObject::connect(&controller, &ConversionController::finished, [&] { ++entries; });
    controller.start();
    ASSERT_TRUE(tracker.isTapInstalled());
    ASSERT_TRUE(waitUntil([] { return !grabIsFree(XK_space, Mod1Mask); })) << "the watch holds Alt+Space";

    window.show(SettingsTab::general);
    // The recorder gets key presses only while its window is active, so nothing is pressed before
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window(), 10000));
    auto *general = window.view()->findChild<GeneralTab *>();
    ASSERT_TRUE(general);
    // Clicks a recorder, waits until it listens, then presses the combination. True only says that
    // recording began and ended: a refused combination gives true as well, so callers check the
    // setting or isUnavailable().
    const auto record = [&](ShortcutRecorder *recorder, unsigned long keysym, const QList<unsigned long> &modifiers) {
        pointer.clickAt(recorder->mapToGlobal(QPoint(recorder->width() / 2, 12)));
        if (!waitUntil([&] { return recorder->isRecording(); }))
            return false;
        keyboard.press(keysym, modifiers);
        return waitUntil([&] { return !recorder->isRecording(); });
    };

    // Control+J through real key presses: stored, grabbed, and reported by the watch; Alt+Space is let go.
    ASSERT_TRUE(record(general->runRecorder(), XK_j, {XK_Control_L}));
    // Stored as key code, colon and modifier flags in decimal: 262144 is 0x40000, so this is the
    // same pair {38, 0x40000} that the watch has to report below.
    EXPECT_EQ(settings.triggerKey(), QStringLiteral("38:262144"));
    EXPECT_TRUE(waitUntil([] { return !grabIsFree(XK_j, ControlMask); })) << "the new trigger is grabbed";
    EXPECT_TRUE(waitUntil([] { return grabIsFree(XK_space, Mod1Mask); })) << "the old trigger is released";
    QTest::qWait(100);
    keyboard.press(XK_j, {XK_Control_L});
    EXPECT_TRUE(waitUntil([&] { return triggers.contains({38, 0x40000}); })) << "the watch reports the new trigger";
    EXPECT_TRUE(waitUntil([&] { return entries == 1; }, 8000)) << "the conversion controller ran its trigger entry";
    keyboard.press(XK_space, {XK_Alt_L});
    // Nothing will happen if all is well, so there is no condition to wait for; the pause gives a
    // wrong trigger time to arrive before the two checks.
    QTest::qWait(300);
    EXPECT_FALSE(triggers.contains({49, 0x80000})) << "the old trigger no longer converts";
    EXPECT_EQ(entries, 1);

    // A combination another program holds keeps the old line trigger and says why.
    Display *other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    XGrabKey(other, XKeysymToKeycode(other, XK_k), ControlMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    // Makes sure that the server holds the grab before the recorder tries the same combination; an
    // unsent request would let the recorder win.
    XSync(other, False);
    ASSERT_TRUE(record(general->lineRecorder(), XK_k, {XK_Control_L}));
    EXPECT_TRUE(waitUntil([&] { return general->lineRecorder()->isUnavailable(); })) << "the refusal is shown";
    // The refused Control+K must not reach the settings, and the next check wants the previous
    // combination grabbed again, not just still stored.
    EXPECT_EQ(settings.lineTriggerKey(), AppSettings::defaultLineTriggerKey());
    EXPECT_TRUE(waitUntil([] { return !grabIsFree(XK_space, Mod1Mask | ShiftMask); })) << "the old line trigger is held again";
    QTest::qWait(150);
    EXPECT_TRUE(window.window()->grab().save(screenshotFolder() + QStringLiteral("/desktop-recorder-refused.png")));
    // Closing the connection also releases its grab on Control+K.
    XCloseDisplay(other);

    window.window()->close();
}

TEST_F(ShellDesktop, TheTrayIconReadsOnDarkAndLightPanelsAndItsDotFollowsTheDesktop)
{
    struct Panel
    {
        const char *name;
        QColor colour;
    };
    for (const Panel &panel : {Panel{"dark", QColor(0x20, 0x20, 0x20)}, Panel{"light", QColor(0xf0, 0xf0, 0xf0)}}) {
        SCOPED_TRACE(panel.name);
        // Made before the tray item in each pass, so the icon is taken down while its host is
        // still running.
        TrayHost tray;
        // QColor::name() gives "#202020"; without the "#" and with "0x" in front it becomes the
        // tint "0x202020". Alpha 0 makes the panel opaque, so its pixels can be compared with that
        // colour.
        ASSERT_TRUE(tray.start(QStringLiteral("0x") + panel.colour.name().mid(1), 0)) << "the tray host did not come up";
        StatusItemController item(AppSettings::shared(), l10n, StatusItemController::Actions{});
        QSystemTrayIcon *icon = item.trayIcon();
        ASSERT_TRUE(waitUntil([&] { return icon->geometry().width() > 0; }, 10000)) << "the icon was never embedded";
        ASSERT_EQ(item.state(), MenuBarIcon::State::active);

        // The desktop switches accessibility off: the dot shows with the menu never opened.
        ASSERT_TRUE(setDesktopAccessibility(false));
        // Kept in a variable and asserted only after accessibility is back on. An ASSERT here
        // would leave the test on failure with the desktop still switched off, and the following
        // tests would fail in SetUp.
        const bool badged = waitUntil([&] { return item.isBadged(); }, 5000);
        QTest::qWait(300); // the tray host repaints the embedded icon
        const QRect place = icon->geometry();
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        ASSERT_TRUE(setDesktopAccessibility(true));
        ASSERT_TRUE(badged) << "the alert dot did not follow the desktop";
        EXPECT_TRUE(waitUntil([&] { return !item.isBadged(); }, 5000));

        // The panel and the icon, whole, as a user sees them.
        const QRect around = place.adjusted(-40, -place.top(), 40, 8).intersected(shot.rect());
        const QImage seen = shot.copy(around);
        EXPECT_TRUE(seen.scaled(seen.size() * 4).save(screenshotFolder() + QStringLiteral("/tray-%1-alert.png").arg(QLatin1String(panel.name))));
        const QImage glyph = shot.copy(place);
        int standsOut = 0;
        int red = 0;
        for (int y = 0; y < glyph.height(); ++y) {
            for (int x = 0; x < glyph.width(); ++x) {
                const QColor c = glyph.pixelColor(x, y);
                // Counts pixels whose grey value is more than 48 from the panel's. On the dark
                // panel (grey 32) that means above 80, on the light one (grey 240) below 192.
                standsOut += qAbs(qGray(c.rgb()) - qGray(panel.colour.rgb())) > 48 ? 1 : 0;
                // Red must be strong and both other channels weak, so a white or grey part of the
                // icon does not count as the dot.
                red += c.red() > 200 && c.green() < 110 && c.blue() < 110 ? 1 : 0;
            }
        }
        // More than a quarter of the icon's area has to differ: for 24 by 24 pixels, at least 145
        // of 576. The dot itself needs at least five red pixels.
        EXPECT_GT(standsOut, glyph.width() * glyph.height() / 4) << "the icon does not stand out from the panel";
        EXPECT_GT(red, 4) << "no red dot on the icon";
    }
}
