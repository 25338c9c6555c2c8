// The settings window driven as a screen reader drives it: over the accessibility bus, each sidebar row's
// action selects its tab alone and switches the pane, and the switches, drop-downs and buttons of the tabs do
// what a click does; Esc and Ctrl+W pressed on the keyboard close it.

#include "DesktopFixture.h"

#include "CloudMemoryKeychain.h"
#include "FakeLoginItem.h"
#include "Core/AppSettings.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/CloudEnvironment.h"
#include "Core/Cloud/CloudSync.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Cloud/TesterMode.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Platform/Accessibility.h"
#include "Platform/EventTap.h"
#include "Support/L10n.h"
#include "Support/UserDefaults.h"
#include "UI/Controls/MSDropdown.h"
#include "UI/Controls/PillField.h"
#include "UI/Settings/DictionaryTab.h"
#include "UI/Settings/GeneralTab.h"
#include "UI/Settings/SettingsRouter.h"
#include "UI/Settings/SettingsSidebar.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Settings/SidebarRow.h"
#include "TrackerServices.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/keysym.h>

namespace {

// The screen reader: a helper process on the accessibility bus that acts on this program's elements.
class ScreenReader
{
public:
    ~ScreenReader()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }

    bool start()
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(VELLOQ_SOURCE_DIR "/tests/e2e/screen-reader/screen_reader.py"),
                         QString::number(QCoreApplication::applicationPid())});
        return m_process.waitForStarted(5000) && reply() == QStringLiteral("ready");
    }

    // Performs the first action of the element with this name (or description); the helper's answer.
    QString act(const QString &name) { return ask({QStringLiteral("act"), name}); }
    QString state(const QString &name) { return ask({QStringLiteral("state"), name}); }

private:
    QString ask(const QStringList &fields)
    {
        m_process.write((fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
        return reply();
    }

    // This program answers the helper's questions on its main thread, so the wait keeps it running.
    QString reply()
    {
        if (!waitUntil([this] { return m_process.canReadLine(); }))
            return QStringLiteral("no answer: ") + QString::fromUtf8(m_process.readAllStandardError());
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
};

class SettingsScreenReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP")) << "run this program through tests/e2e/with-desktop.sh";
        ASSERT_TRUE(Accessibility::shared().isProcessTrusted(false)) << "accessibility is not switched on";
        ASSERT_TRUE(reader.start());
        AppSettings::setShared(&settings);
        l10n.apply(QStringLiteral("en"));
    }

    void TearDown() override
    {
        if (controller.window())
            controller.window()->close();
        QCoreApplication::processEvents();
        AppSettings::setShared(nullptr);
    }

    SettingsServices services()
    {
        SettingsServices s{settings, l10n, router, vocabulary, tester, tracker, EventTap::shared()};
        s.account = &account;
        s.sync = &sync;
        s.cloud = &environment;
        return s;
    }

    QString title(const char *key) const { return l10n.string(QString::fromLatin1(key)); }

    int selectedRows() const
    {
        int n = 0;
        for (SidebarRow *row : controller.view()->sidebar()->rows())
            n += row->isSelected();
        return n;
    }

    ScreenReader reader;
    UserKeyboard keyboard;
    UserDefaults defaults{QString()};
    FakeLoginItem loginItem;
    AppSettings settings{defaults, loginItem};
    L10n l10n{defaults};
    CloudMemoryKeychain keychain;
    CloudEnvironment environment{&defaults, &keychain, QUrl(QStringLiteral("http://127.0.0.1:9"))};
    CloudAccount account{environment};
    CloudSync sync{environment, settings, account};
    SharedVocabulary vocabulary{environment, account};
    TesterMode tester{environment};
    TypingTracker tracker{installedTrackerServices(settings)};
    SettingsRouter router;
    SettingsWindowController controller{services()};
};

// The reader's answer to an action: "ok" and what it did, or why not.
::testing::AssertionResult pressed(const QString &answer)
{
    if (answer.startsWith(QStringLiteral("ok ")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << answer.toStdString();
}

} // namespace

TEST_F(SettingsScreenReader, TheSidebarRowsActionsSelectOneTabAndSwitchThePane)
{
    controller.show(SettingsTab::general);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window(), 10000));
    for (SettingsTab tab : {SettingsTab::dictionary, SettingsTab::about, SettingsTab::about, SettingsTab::general}) {
        const QString name = tab.title(l10n);
        EXPECT_TRUE(pressed(reader.act(name))) << name.toStdString();
        EXPECT_TRUE(waitUntil([&] { return router.selectedTab() == tab; })) << name.toStdString();
        EXPECT_EQ(selectedRows(), 1) << name.toStdString();
        EXPECT_EQ(controller.view()->headerTitle()->text(), name);
        EXPECT_TRUE(waitUntil([&] { return reader.state(name).endsWith(QStringLiteral(" 1 0")) || reader.state(name).endsWith(QStringLiteral(" 1 1")); }))
            << name.toStdString() << ": the reader hears it selected";
    }
    EXPECT_TRUE(controller.view()->tabContent()->findChild<GeneralTab *>());
}

TEST_F(SettingsScreenReader, SwitchesDropDownsAndButtonsDoWhatAClickDoes)
{
    controller.show(SettingsTab::general);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window(), 10000));

    // General: the two switches, and a drop-down whose menu item is picked by the reader too.
    const bool hud = settings.showHUD(), sound = settings.soundEnabled();
    EXPECT_TRUE(pressed(reader.act(title("gen.hud"))));
    EXPECT_TRUE(waitUntil([&] { return settings.showHUD() != hud; }));
    EXPECT_TRUE(pressed(reader.act(title("gen.sound"))));
    EXPECT_TRUE(waitUntil([&] { return settings.soundEnabled() != sound; }));
    auto *general = controller.view()->findChild<GeneralTab *>();
    EXPECT_TRUE(pressed(reader.act(title("gen.target"))));
    ASSERT_TRUE(waitUntil([&] { return general->targetDropdown()->menu() && general->targetDropdown()->menu()->isVisible(); }))
        << "the menu opens";
    // The menu is a popup the reader follows by its focus; the user picks from it with the keys.
    keyboard.press(XK_Down);
    keyboard.press(XK_Down);
    keyboard.press(XK_Return);
    EXPECT_TRUE(waitUntil([&] { return settings.targetLanguage() == QStringLiteral("en"); })) << "the second item";

    // Dictionary: the add button takes the typed term.
    router.setSelectedTab(SettingsTab::dictionary);
    auto *dictionary = controller.view()->findChild<DictionaryTab *>();
    dictionary->termInput()->setText(QStringLiteral("Velloq"));
    EXPECT_TRUE(pressed(reader.act(title("common.add"))));
    EXPECT_TRUE(waitUntil([&] { return vocabulary.terms().contains(QStringLiteral("Velloq")); }));

    // Usage, signed out: its button leads to the account tab.
    router.setSelectedTab(SettingsTab::usage);
    EXPECT_TRUE(pressed(reader.act(title("acct.signIn"))));
    EXPECT_TRUE(waitUntil([&] { return router.selectedTab() == SettingsTab::account; }));

    // About: its switches.
    router.setSelectedTab(SettingsTab::about);
    const bool crash = settings.crashReportingEnabled();
    EXPECT_TRUE(pressed(reader.act(title("gen.crashReports"))));
    EXPECT_TRUE(waitUntil([&] { return settings.crashReportingEnabled() != crash; }));
}

TEST_F(SettingsScreenReader, EscAndCtrlWFromTheKeyboardCloseTheWindow)
{
    for (const QList<unsigned long> &keys : {QList<unsigned long>{XK_Escape}, QList<unsigned long>{XK_Control_L, XK_w}}) {
        controller.show(SettingsTab::privacy);
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window(), 10000));
        keyboard.press(keys.last(), keys.mid(0, keys.size() - 1));
        EXPECT_TRUE(waitUntil([&] { return controller.window() == nullptr; })) << keys.size();
    }
}

TEST_F(SettingsScreenReader, TheSignedInAccountTabsSwitchFollowsTheReader)
{
    keychain.set(QStringLiteral("a-token"), QStringLiteral("cloudToken"));
    keychain.set(QStringLiteral("ada@example.com"), QStringLiteral("cloudEmail"));
    CloudAccount signedIn(environment);
    CloudSync signedInSync(environment, settings, signedIn);
    SettingsServices s = services();
    s.account = &signedIn;
    s.sync = &signedInSync;
    SettingsWindowController window(s);
    window.show(SettingsTab::account);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window(), 10000));
    const bool syncing = signedInSync.enabled();
    EXPECT_TRUE(pressed(reader.act(title("acct.sync"))));
    EXPECT_TRUE(waitUntil([&] { return signedInSync.enabled() != syncing; }));
    window.window()->close();
    QCoreApplication::processEvents();
}
