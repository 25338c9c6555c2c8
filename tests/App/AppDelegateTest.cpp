/*
 * Checks how AppDelegate wires the application together, inside the test process: its entry and
 * start-up steps, menus, tray item, windows, callback URLs and ownership of shared services. A
 * test either launches the delegate in full or picks single steps from startupSequence() by name,
 * and replaces std::function hooks such as showOnboarding or handleCallback to record what the
 * delegate asks for. Much of the state is process-wide (shared settings, accessibility, reporter,
 * account, environment variables), so fakes are installed before the delegate is made and taken
 * out again before they go out of scope.
 */
#include "AppDelegate.h"
#include "UI/Tray/MenuBarIcon.h"
#include "CloudMemoryKeychain.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/AppSettings.h"
#include "FakeEventTap.h"
#include "FakeLoginItem.h"
#include "FakeSecretStore.h"
#include "BuildConfig.h"
#include "Platform/Accessibility.h"
#include "Support/UserDefaults.h"
#include "Support/DebugLog.h"
#include "Support/L10n.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Core/Bridge/BrowserBridge.h"
#include "UI/Tray/StatusItemController.h"
#include "Platform/Workspace.h"
#include "UI/Settings/SettingsRouter.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Tray/StatusItemController.h"

#include "UI/Settings/UpdaterController.h"
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Installs itself as the shared Accessibility for as long as it lives, so a test decides through
// the trusted field whether the process counts as trusted.
class TrustSwitch final : public Accessibility
{
public:
    TrustSwitch() { Accessibility::setShared(this); }
    ~TrustSwitch() override { Accessibility::setShared(nullptr); }
    bool isProcessTrusted(bool prompt) override
    {
        // Fails the test if anything asks for trust with the system prompt switched on.
        EXPECT_FALSE(prompt);
        return trusted;
    }
    bool trusted = true;
};

class AppDelegateTest : public ::testing::Test
{
protected:
    // The members are fully built when this body runs, and the destructor body clears the pointer
    // before they are destroyed, so the shared pointer never refers to a dead settings object.
    AppDelegateTest() { AppSettings::setShared(&settings); }
    ~AppDelegateTest() override { AppSettings::setShared(nullptr); }

    // The order matters: settings is constructed from defaults and loginItem, so both must be
    // declared before it and outlive it.
    UserDefaults defaults{QString()};
    FakeLoginItem loginItem;
    AppSettings settings{defaults, loginItem};
    TrustSwitch accessibility;
};

// A widget with edit slots but no key handling of its own, like a custom-drawn view.
class EditableView : public QWidget
{
    Q_OBJECT
public:
    // Without a focus policy the view could not take the keyboard focus by click or tab.
    // StrongFocus makes it behave like an ordinary input widget.
    EditableView() { setFocusPolicy(Qt::StrongFocus); }
    QStringList calls;
public slots:
    // Being slots of a Q_OBJECT class, these can be found by name through the meta-object, without
    // the caller knowing the type. Each only records that it was called.
    void selectAll() { calls << QStringLiteral("selectAll"); }
    void copy() { calls << QStringLiteral("copy"); }
};

// Reduces steps to their names, since the std::function inside a step can't be compared.
QStringList namesOf(const QList<AppDelegate::Step> &steps)
{
    QStringList names;
    for (const auto &s : steps)
        names << s.name;
    return names;
}

} // namespace

TEST_F(AppDelegateTest, EntryCopiesTheLanguageCodeIntoAppleLanguages)
{
    struct Case
    {
        const char *name;
        std::optional<QString> code;
        // No value means the AppleLanguages key must be absent, which is not the same as a list
        // holding one empty text.
        std::optional<QStringList> expected;
    };
    const Case cases[] = {
        {"nothing stored removes it", std::nullopt, std::nullopt},
        {"a code", QStringLiteral("de"), QStringList{QStringLiteral("de")}},
        {"the empty text", QString(), QStringList{QString()}},
        {"any text", QStringLiteral("xx"), QStringList{QStringLiteral("xx")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Plants a list first, so each case has to replace or remove something; a copy that did
        // nothing would fail all of them.
        defaults.setStringList(QStringLiteral("AppleLanguages"), {QStringLiteral("fr"), QStringLiteral("en")});
        if (c.code)
            defaults.setString(QStringLiteral("languageCode"), *c.code);
        else
            defaults.remove(QStringLiteral("languageCode"));
        AppDelegate::copyLanguageCodeToAppleLanguages(defaults);
        EXPECT_EQ(defaults.stringListValue(QStringLiteral("AppleLanguages")), c.expected);
        // Checked apart from the value, so that a key left behind with unreadable content doesn't
        // pass as removed.
        EXPECT_EQ(defaults.contains(QStringLiteral("AppleLanguages")), c.expected.has_value());
    }
    // A code of the wrong kind counts as none.
    defaults.setBool(QStringLiteral("languageCode"), true);
    AppDelegate::copyLanguageCodeToAppleLanguages(defaults);
    EXPECT_FALSE(defaults.contains(QStringLiteral("AppleLanguages")));

    EXPECT_EQ(namesOf(AppDelegate::entrySteps()),
              (QStringList{QStringLiteral("AppleLanguages"), QStringLiteral("FrameworkLanguage.installOnce")}));
}

TEST_F(AppDelegateTest, StartUpRunsEveryStepOnceInOrder)
{
    AppDelegate delegate;
    const QStringList expected = {
        "L10n.bootstrap",         "installEditMenu",    "statusItem",       "ConversionController.start",
        "BrowserBridge.start",    "onboarding",         "updater",          "SharedVocabulary.start",
        "CloudAccount.start",     "CloudSync.start",    "CrashReporter.subscribe", "ImproveReporter.start",
        "TesterMode.start",
    };
    ASSERT_EQ(namesOf(delegate.startupSequence()), expected);

    QStringList ran;
    // Wraps each step in place, which works because the sequence is iterated by non-const
    // reference. The original function is copied into inner first, since assigning step.run
    // replaces it.
    for (AppDelegate::Step &step : delegate.startupSequence()) {
        step.run = [&ran, name = step.name, inner = step.run] {
            ran << name;
            inner();
        };
    }
    // The menu exists by the time the status item is made; onboarding runs after the bridge and before updater.
    QStringList shown;
    // The wrapper notes the name before it runs the step, so ran.last() names the step in
    // progress. That is why the text expected below reads "after onboarding", and the 0 is the
    // false of atPermissions.
    delegate.showOnboarding = [&](bool atPermissions) {
        shown << QStringLiteral("onboarding(%1) after %2").arg(atPermissions).arg(ran.last());
    };
    int updaters = 0;
    delegate.createUpdater = [&] { ++updaters; };
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(ran, expected);
    EXPECT_NE(delegate.quitAction(), nullptr);
    EXPECT_EQ(shown, QStringList{QStringLiteral("onboarding(0) after onboarding")});
    // The build names an update feed, so the updater is made once.
    EXPECT_EQ(updaters, 1);
}

TEST_F(AppDelegateTest, EveryStartUpStepDoesItsWork)
{
    // The real steps, not stand-ins: each leaves something a user or a peer would notice.
    qputenv("VELLOQ_CLOUD_BASE_URL", "http://127.0.0.1:9");
    // This test uses the standard store rather than the fixture's defaults. Both values must be in
    // place before the launch, because the steps read them while running.
    UserDefaults &stored = UserDefaults::standard();
    stored.setString(QStringLiteral("languageCode"), QStringLiteral("de"));
    stored.setBool(QStringLiteral("testerModeEnabled"), true);
    // Starts from off, so that finding it on after the launch is the work of the TesterMode step.
    DebugLog::setQuotesUserText(false);
    AppDelegate delegate;
    delegate.showOnboarding = [](bool) {};
    delegate.applicationDidFinishLaunching();

    // L10n.bootstrap, then installEditMenu in that language.
    EXPECT_EQ(L10n::shared().language(), AppLanguage(AppLanguage::de));
    ASSERT_NE(delegate.quitAction(), nullptr);
    EXPECT_EQ(delegate.quitAction()->text(), L10n::string(AppLanguage::de, QStringLiteral("menu.quit")));
    // Rules out a pass by coincidence: were the German and English texts the same, the check above
    // could not tell whether the language was set before the menu was built.
    EXPECT_NE(delegate.quitAction()->text(), L10n::string(AppLanguage::en, QStringLiteral("menu.quit")));
    // statusItem, BrowserBridge.start (or its one line when another program holds the port).
    EXPECT_NE(delegate.statusItem(), nullptr);
    EXPECT_TRUE(delegate.browserBridge().isListening()
                || DebugLog::tail().contains(QStringLiteral("bridge: listener failed")));
    // updater: the build names a feed, so the agent checks that one.
    ASSERT_NE(delegate.updater(), nullptr);
    EXPECT_EQ(delegate.updater()->updater().feed(), QUrl(QString::fromUtf8(BuildConfig::updateFeedUrl)));
    // ImproveReporter.start queues the environment event.
    ImproveReporter::shared().waitForWorker();
    // Events are written by a worker, so the file is opened only after waitForWorker has returned.
    QFile queue(ImproveReporter::shared().queuePath());
    ASSERT_TRUE(queue.open(QIODevice::ReadOnly));
    EXPECT_TRUE(queue.readAll().contains("\"app.env\""));
    // TesterMode.start opens the log to typed text while the stored switch is on.
    EXPECT_TRUE(DebugLog::mayQuoteUserText());

    // Undoes the process-wide changes for the tests that follow. The bootstrap comes after
    // languageCode is removed, so the language is chosen again without it.
    DebugLog::setQuotesUserText(false);
    stored.remove(QStringLiteral("languageCode"));
    stored.remove(QStringLiteral("testerModeEnabled"));
    L10n::shared().bootstrap();
    qunsetenv("VELLOQ_CLOUD_BASE_URL");
}

// The settings store sits below the cloud services: the delegate is what makes turning sharing off delete the
// usage events still queued.
TEST_F(AppDelegateTest, TurningSharingOffDeletesTheQueuedUsageEvents)
{
    // Declared before the reporter, so the directory is deleted only after the reporter that
    // writes into it is gone.
    const QTemporaryDir folder;
    ImproveReporter reporter(CloudEnvironment::standard(), folder.filePath(QStringLiteral("queue.jsonl")));
    // Swapped in before the delegate is made, so the delegate finds this reporter as the shared
    // one.
    ImproveReporter::setShared(&reporter);
    AppDelegate delegate;
    reporter.record(QStringLiteral("convert.result"), {});
    reporter.waitForWorker();
    QFile queue(reporter.queuePath());
    ASSERT_TRUE(queue.open(QIODevice::ReadOnly));
    // Without proof that the event was queued, an empty file at the end would show nothing.
    ASSERT_TRUE(queue.readAll().contains("convert.result"));
    queue.close();

    // The fixture made this object the shared AppSettings, so the change is one the delegate can
    // observe. The deletion may run on the worker, hence the wait that follows.
    settings.setImproveDataSharing(false);
    reporter.waitForWorker();
    // Both outcomes count as deleted: a file that is gone or one that is left empty.
    EXPECT_TRUE(!queue.open(QIODevice::ReadOnly) || queue.readAll().isEmpty());
    ImproveReporter::setShared(nullptr);
}

TEST_F(AppDelegateTest, StartUpReadsEachKeychainItemOnce)
{
    // Every read is a round trip to the keyring on the main thread, and a locked keyring can hold each one.
    qputenv("VELLOQ_CLOUD_BASE_URL", "http://127.0.0.1:9");
    // Filled before the delegate exists, so every planted item is there for the first read.
    FakeSecretStore store;
    const QString service = QString::fromUtf8(BuildConfig::keychainService);
    store.plant(service, QStringLiteral("cloudToken"), "token-1");
    store.plant(service, QStringLiteral("cloudEmail"), "a@example.com");
    store.plant(service, QStringLiteral("cloudTier"), "pro");
    store.plant(service, QStringLiteral("cloudDeviceID"), "5F1C2C9E-0D1B-4C55-9E5E-1D1F3B8C2A77");
    AppDelegate delegate;
    delegate.showOnboarding = [](bool) {};
    delegate.applicationDidFinishLaunching();
    // With no reads at all the loop below would pass without checking anything.
    EXPECT_FALSE(store.reads.isEmpty());
    for (auto it = store.reads.cbegin(); it != store.reads.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    qunsetenv("VELLOQ_CLOUD_BASE_URL");
}

TEST_F(AppDelegateTest, OnboardingAtLaunch)
{
    struct Case
    {
        const char *name;
        bool forced;
        bool completed;
        bool trusted;
        std::optional<bool> expected; // startAtPermissions, or no window
    };
    // The table reads as a rule: a forced or never completed onboarding opens from the start
    // (false); a completed one opens at the permissions (true) only when trust is missing;
    // completed and trusted opens nothing. Force wins over both other flags, as the last two rows
    // show.
    const Case cases[] = {
        {"never completed, trusted", false, false, true, false},
        {"never completed, not trusted", false, false, false, false},
        {"completed, not trusted", false, true, false, true},
        {"completed, trusted", false, true, true, std::nullopt},
        {"forced, completed, trusted", true, true, true, false},
        {"forced, completed, not trusted", true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.setOnboardingCompleted(c.completed);
        accessibility.trusted = c.trusted;
        // A new delegate for each case, made after the settings and the trust are set, so nothing
        // carries over from the case before.
        AppDelegate delegate;
        delegate.onboardingForced = [&] { return c.forced; };
        QList<bool> shown;
        delegate.showOnboarding = [&](bool atPermissions) { shown << atPermissions; };
        for (const auto &step : delegate.startupSequence()) {
            if (step.name == QLatin1String("onboarding"))
                step.run();
        }
        // Comparing whole lists also checks the count: one expected value means exactly one call,
        // and no value means none.
        EXPECT_EQ(shown, c.expected ? QList<bool>{*c.expected} : QList<bool>{});
    }
}

TEST_F(AppDelegateTest, TheStatusItemCallbackHoldsTheDelegateWeakly)
{
    // Declared outside the block on purpose, so the callback outlives the delegate it came from.
    std::function<void()> callback;
    QList<bool> shown;
    {
        AppDelegate delegate;
        delegate.showOnboarding = [&](bool atPermissions) { shown << atPermissions; };
        callback = delegate.onShowOnboardingCallback();
        callback();
        EXPECT_EQ(shown, QList<bool>{false});
    }
    // The delegate is gone now. The call must do nothing, so the list keeps its single entry from
    // before.
    callback();
    EXPECT_EQ(shown, QList<bool>{false});
}

// The delegate owns the typing tracker: the conversion step starts its watch on the tap in place when the
// delegate was made, and the delegate's end removes the watch while that tap is still there.
TEST_F(AppDelegateTest, TheTypingTrackerWatchesTheTapInPlaceAndLetsItGoWithTheDelegate)
{
    // Lives outside the inner block, so it is in place before the delegate is made and still there
    // when the delegate is destroyed.
    FakeEventTap tap;
    {
        AppDelegate delegate;
        for (const AppDelegate::Step &step : delegate.startupSequence()) {
            if (step.name == QLatin1String("ConversionController.start"))
                step.run();
        }
        ASSERT_TRUE(tap.isStarted());
        EXPECT_TRUE(delegate.typingTracker().isTapInstalled());
        tap.keyDown(0, 0, u"a");
        EXPECT_EQ(delegate.typingTracker().bufferText(), QStringLiteral("a"));
    }
    EXPECT_FALSE(tap.isStarted()) << "the watch outlived the delegate";
    // With the watch removed, a key goes through untouched instead of reaching the destroyed
    // tracker.
    EXPECT_EQ(tap.keyDown(0, 0, u"b"), EventTap::Disposition::Pass);
}

TEST_F(AppDelegateTest, EveryWindowOfTheAgentCarriesItsIcon)
{
    // The window icon belongs to the application and may remain from an earlier delegate, so it is
    // cleared to show that this delegate sets it.
    QApplication::setWindowIcon(QIcon());
    AppDelegate delegate;
    // Windows that set none (the update window among them) show the application's.
    const QImage icon = QApplication::windowIcon().pixmap(64, 64).toImage();
    ASSERT_FALSE(icon.isNull());
    // QImage's comparison takes the pixel format into account, so both sides are converted to the
    // same one first.
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              MenuBarIcon::appIcon(64).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // A widget with no icon of its own falls back to the application's, which is how each window
    // gets it.
    QWidget plain;
    EXPECT_FALSE(plain.windowIcon().isNull());
}

TEST_F(AppDelegateTest, UrlOpenEvents)
{
    AppDelegate delegate;
    QList<QUrl> offered;
    bool accept = false;
    int windows = 0;
    // Records each URL offered and returns accept, captured by reference, so the test can switch
    // from refusing to accepting without replacing the hook.
    delegate.handleCallback = [&](const QString &url) {
        offered << QUrl(url);
        return accept;
    };
    delegate.showAccountSettings = [&] { ++windows; };

    // Ignored without a trace: no text, text that is no URL.
    delegate.handleUrlOpen(QString());
    delegate.handleUrlOpen(QStringLiteral("not a url at all"));
    // A percent sign must be followed by two hexadecimal digits; "zz" is not, so this text doesn't
    // count as a URL even though its scheme fits.
    delegate.handleUrlOpen(QStringLiteral("velloq://auth?code=%zz"));
    EXPECT_TRUE(offered.isEmpty());

    // Rejected by the account: nothing opens, and a later valid callback still works.
    delegate.handleUrlOpen(QStringLiteral("velloq://auth?code=c&state=wrong"));
    EXPECT_EQ(windows, 0);
    accept = true;
    delegate.handleUrlOpen(QStringLiteral("velloq://auth?code=c&state=s"));
    EXPECT_EQ(windows, 1);
    // Two, because the refused callback was offered as well; only the accepted one opened a
    // window.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[1].host(), QStringLiteral("auth"));
    EXPECT_EQ(offered[1].query(), QStringLiteral("code=c&state=s"));
}

TEST_F(AppDelegateTest, ACallbackReachesTheAccountAsTheTextThatArrived)
{
    // Reports success without opening anything, so signIn() goes through and no real browser
    // starts.
    struct Browser final : Workspace
    {
        Browser() { Workspace::setShared(this); }
        ~Browser() override { Workspace::setShared(nullptr); }
        bool openUrl(const QUrl &) override { return true; }
    } browser;
    // The account is given pointers to these two, so they are declared first and destroyed after
    // it.
    UserDefaults cloudDefaults{QString()};
    CloudMemoryKeychain keychain;
    // Nothing listens there: the exchange that an accepted callback starts fails at once.
    CloudAccount account(CloudEnvironment{&cloudDefaults, &keychain, QUrl(QStringLiteral("http://127.0.0.1:9"))});
    CloudAccount::setShared(&account);
    AppDelegate delegate;
    int windows = 0;
    delegate.showAccountSettings = [&] { ++windows; };

    ASSERT_TRUE(account.signIn());
    // Copied out, because an accepted callback clears the pending state and the value is needed
    // for both URLs below.
    const QString state = *account.pendingState();
    // The host must be "auth" exactly, also on the way through the delegate.
    delegate.handleUrlOpen(QStringLiteral("velloq://Auth?code=c&state=") + state);
    // QUrl lowercases hosts, so a text that had been through it would arrive as "auth" and be
    // accepted. The state still pending shows that the account saw "Auth" as typed.
    EXPECT_EQ(account.pendingState(), state);
    EXPECT_EQ(windows, 0);
    delegate.handleUrlOpen(QStringLiteral("velloq://auth?code=c&state=") + state);
    // The accepted callback uses up the state, so the same URL could not match a second time.
    EXPECT_EQ(account.pendingState(), std::nullopt);
    EXPECT_EQ(windows, 1);
    CloudAccount::setShared(nullptr);
}

TEST_F(AppDelegateTest, MainMenuHoldsQuitAndTheEditMenu)
{
    AppDelegate delegate;
    // Marks every text that goes through localization with angle brackets. Below, the quit item
    // appears as <menu.quit> while "Edit" and its entries stay bare, which tells the translated
    // texts from the fixed ones.
    delegate.localizedString = [](const QString &key) { return QStringLiteral("<%1>").arg(key); };
    for (const auto &step : delegate.startupSequence()) {
        if (step.name == QLatin1String("installEditMenu"))
            step.run();
    }
    ASSERT_NE(delegate.mainMenu(), nullptr);
    const QList<QAction *> top = delegate.mainMenu()->actions();
    ASSERT_EQ(top.size(), 2);
    EXPECT_TRUE(top[0]->text().isEmpty());
    EXPECT_EQ(top[1]->menu(), delegate.editMenu());
    EXPECT_EQ(delegate.editMenu()->title(), QStringLiteral("Edit"));

    EXPECT_EQ(delegate.quitAction()->text(), QStringLiteral("<menu.quit>"));
    EXPECT_EQ(delegate.quitAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    // The pair of empty texts stands for the separator at index 2. The positions are used again
    // below: 0 is Undo, 3 Cut, 5 Paste and 6 Select All.
    const std::pair<QString, QString> expected[] = {
        {"Undo", "Ctrl+Z"}, {"Redo", "Ctrl+Shift+Z"}, {"", ""},          {"Cut", "Ctrl+X"},
        {"Copy", "Ctrl+C"}, {"Paste", "Ctrl+V"},      {"Select All", "Ctrl+A"},
    };
    const QList<QAction *> edit = delegate.editMenu()->actions();
    ASSERT_EQ(edit.size(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(edit[i]->isSeparator(), expected[i].first.isEmpty());
        EXPECT_EQ(edit[i]->text(), expected[i].first);
        EXPECT_EQ(edit[i]->shortcut(), QKeySequence(expected[i].second));
    }

    // The actions go to the focused widget.
    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    // Focus arrives through events, so they are processed before asking who has it.
    QApplication::processEvents();
    if (QApplication::focusWidget() != &field)
        GTEST_SKIP() << "the platform gives no focus";
    // setText clears the undo history, so the steps start clean: Select All marks "hello", Cut
    // empties the field, Paste brings "hello" back, and Undo takes back only the paste, leaving it
    // empty again.
    field.setText(QStringLiteral("hello"));
    edit[6]->trigger(); // Select All
    EXPECT_EQ(field.selectedText(), QStringLiteral("hello"));
    edit[3]->trigger(); // Cut
    EXPECT_EQ(field.text(), QString());
    edit[5]->trigger(); // Paste
    EXPECT_EQ(field.text(), QStringLiteral("hello"));
    edit[0]->trigger(); // Undo
    EXPECT_EQ(field.text(), QString());
}

TEST_F(AppDelegateTest, TheTrayItemOpensTheSettingsWindowAndACallbackOpensTheAccountTab)
{
    AppDelegate delegate;
    // Runs only the two steps needed, still in the order of the sequence, so the edit menu is
    // installed before the status item.
    for (const AppDelegate::Step &step : delegate.startupSequence()) {
        if (step.name == QStringLiteral("installEditMenu") || step.name == QStringLiteral("statusItem"))
            step.run();
    }
    ASSERT_NE(delegate.statusItem(), nullptr);
    QMenu *menu = delegate.statusItem()->menu();
    // The items are looked up only after this call, and by object name, so the search doesn't
    // depend on the language of the menu texts.
    delegate.statusItem()->buildMenu();
    QAction *settingsItem = nullptr;
    for (QAction *a : menu->actions())
        if (a->objectName() == QStringLiteral("menu.settings"))
            settingsItem = a;
    ASSERT_NE(settingsItem, nullptr);
    settingsItem->trigger();
    ASSERT_NE(delegate.settingsWindow().window(), nullptr);
    EXPECT_TRUE(delegate.settingsWindow().window()->isVisible());
    EXPECT_EQ(delegate.settingsRouter().selectedTab(), SettingsTab::general);

    // Accepts any callback. showAccountSettings is left as the delegate set it, so this goes
    // through the real path to the settings window and moves the tab from general to account.
    delegate.handleCallback = [](const QString &) { return true; };
    delegate.handleUrlOpen(QStringLiteral("velloq://auth?code=c&state=s"));
    EXPECT_EQ(delegate.settingsRouter().selectedTab(), SettingsTab::account);
    delegate.settingsWindow().window()->close();
}

TEST_F(AppDelegateTest, KeyEquivalentsWorkInEveryWindowOfTheAgent)
{
    AppDelegate delegate;
    for (const auto &step : delegate.startupSequence()) {
        if (step.name == QLatin1String("installEditMenu"))
            step.run();
    }
    // Counted here instead of ending the test program.
    QObject::disconnect(delegate.quitAction(), &QAction::triggered, qApp, nullptr);
    // The disconnect above removes only connections to qApp, so the action still fires its signal
    // and the spy counts it.
    QSignalSpy quits(delegate.quitAction(), &QAction::triggered);

    // The child widgets are stack objects too, declared after their parents. They are destroyed
    // first and detach themselves, so no parent deletes them a second time.
    QWidget first;
    QVBoxLayout layout(&first);
    QLineEdit field;
    EditableView view;
    layout.addWidget(&field);
    layout.addWidget(&view);
    QWidget second;
    QLineEdit secondField(&second);

    first.show();
    QApplication::setActiveWindow(&first);
    // Shortcuts and focus depend on the active window, so nothing is typed before the window is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
    field.setFocus();
    field.setText(QStringLiteral("hello"));
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field.selectedText(), QStringLiteral("hello")) << "the field keeps its own editing keys";
    EXPECT_TRUE(view.calls.isEmpty());

    view.setFocus();
    // The view handles no keys, so Ctrl+A and Ctrl+C fall to the edit menu's actions, which call
    // the matching slots of the focused widget.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(view.calls, (QStringList{QStringLiteral("selectAll"), QStringLiteral("copy")}));
    QTest::keyClick(&view, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits.count(), 1);

    // Another window of the agent, shown later.
    second.show();
    QApplication::setActiveWindow(&second);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    secondField.setFocus();
    QTest::keyClick(&secondField, Qt::Key_Q, Qt::ControlModifier);
    // The count runs on from the first window: one Ctrl+Q there and one here make two, so each
    // press triggered the action exactly once.
    EXPECT_EQ(quits.count(), 2);
}

#include "AppDelegateTest.moc"
