/*
 * Assembles the desktop agent and brings it up through a list of named steps that
 * applicationDidFinishLaunching runs in order. The constructor gathers the shared platform
 * services and builds the tracker, overlays and browser bridge around them, while the windows, the
 * updater and the conversion controller are made when first needed and then kept. Steps and menu
 * actions reach some of their work through replaceable callables, which are checked for being
 * empty before each call. Incoming URLs go to the cloud account and, once accepted, open the
 * account settings. The edit and quit shortcuts live in a menu that is never shown and are
 * attached to the agent's windows instead.
 */
#include "AppDelegate.h"

#include "BuildConfig.h"
#include "Core/AppSettings.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/CloudSync.h"
#include "Core/Cloud/CrashReporter.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Cloud/TesterMode.h"
#include "Core/Conversion/ConversionController.h"
#include "Core/Keychain.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Support/DebugLog.h"
#include "Platform/Accessibility.h"
#include "Platform/AccessibilityStatus.h"
#include "Support/UserDefaults.h"
#include "Support/FrameworkLanguage.h"
#include "Support/L10n.h"
#include "Support/SingleInstance.h"
#include "Platform/EventTap.h"
#include "Platform/InputSources.h"
#include "Platform/Workspace.h"
#include "UI/Tray/AboutWindow.h"
#include "UI/Overlays/CaretHUDOverlay.h"
#include "UI/Tray/MenuBarIcon.h"
#include "UI/Onboarding/OnboardingKitEnv.h"
#include "UI/Onboarding/OnboardingWindowController.h"
#include "UI/Settings/SettingsRouter.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Settings/UpdaterController.h"
#include "UI/Tray/StatusItemController.h"
#include "UI/Overlays/TargetUnderlineOverlay.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace {
// The services each start-up step calls.
namespace Services {
void installFrameworkLanguageOnce() { FrameworkLanguage::installOnce(); }
void bootstrapInterfaceLanguage() { L10n::shared().bootstrap(); }
QString localizedString(const QString &key) { return L10n::shared().string(key); }
void startSharedVocabulary() { SharedVocabulary::shared().start(); }
void startCloudAccount() { CloudAccount::shared().start(); }
void startSettingsSync() { CloudSync::shared().start(); }
void subscribeCrashReporter() { CrashReporter::shared().start(); }
// The token provider is in place before start, so the reporter can ask for a token from its first
// moment.
void startUsageReporter(const InputSources &sources, const AppSettings &settings)
{
    ImproveReporter &reporter = ImproveReporter::shared();
    // The provider asks Keychain again at each call instead of keeping a copy, so it holds no
    // token of its own that could become outdated.
    reporter.setTokenProvider([] { return Keychain::get(QStringLiteral("cloudToken")); });
    reporter.start();
    // Queued with the first flush or the first event, so an idle agent starts no usage thread for it.
    reporter.recordWithoutWaking(QStringLiteral("app.env"),
                                 ConversionController::environmentProps(sources, settings, SharedVocabulary::shared()));
}
void startTesterMode() { TesterMode::shared().start(); }
bool onboardingForced() { return OnboardingKitEnv::forced({}); }
// The text form: a host spelled in capitals is refused, which a parsed QUrl (and its text) would hide.
bool handleCallback(const QString &url) { return CloudAccount::shared().handleCallback(url); }
} // namespace Services
} // namespace

// These steps capture nothing and so need no delegate object. The language list is written before
// FrameworkLanguage::installOnce is called.
QList<AppDelegate::Step> AppDelegate::entrySteps()
{
    return {
        {QStringLiteral("AppleLanguages"), [] { copyLanguageCodeToAppleLanguages(UserDefaults::standard()); }},
        {QStringLiteral("FrameworkLanguage.installOnce"), [] { Services::installFrameworkLanguageOnce(); }},
    };
}

// A stored code of "de" makes the list hold just "de". With no stored code the key is removed, so
// a list written for an earlier choice does not linger.
void AppDelegate::copyLanguageCodeToAppleLanguages(UserDefaults &defaults)
{
    const std::optional<QString> code = defaults.stringValue(QStringLiteral("languageCode"));
    if (code)
        defaults.setStringList(QStringLiteral("AppleLanguages"), {*code});
    else
        defaults.remove(QStringLiteral("AppleLanguages"));
}

// The default callables only capture this; their bodies run when called, so they may name members
// that are initialised later. Passing a null instance is allowed and leaves the delegate without a
// source of incoming URLs.
AppDelegate::AppDelegate(SingleInstance *instance, QObject *parent)
    : QObject(parent)
    , localizedString(Services::localizedString)
    , handleCallback(Services::handleCallback)
    , showAccountSettings([this] { settingsWindow().show(SettingsTab::account); })
    , onboardingForced(Services::onboardingForced)
    , showOnboarding([this](bool startAtPermissions) { onboarding().show(startAtPermissions); })
    , createUpdater([this] { makeUpdater(); })
    , checkForUpdates([this] {
        // Using the updater makes it, as at launch.
        if (makeUpdater())
            m_updater->checkForUpdates();
    })
    , m_settings(AppSettings::shared())
    , m_accessibility(Accessibility::shared())
    , m_accessibilityStatus(AccessibilityStatus::shared())
    , m_eventTap(EventTap::shared())
    , m_inputSources(InputSources::shared())
    , m_workspace(Workspace::shared())
    , m_clock(Clock::shared())
    , m_tracker(std::make_unique<TypingTracker>(TypingTracker::Services{
          m_eventTap, m_accessibility, m_accessibilityStatus, m_settings, m_workspace, m_inputSources, m_clock}))
    , m_underline(std::make_unique<TargetUnderlineOverlay>())
    , m_caretHUD(std::make_unique<CaretHUDOverlay>([this] { return m_tracker->recentClickPoint(); }))
    , m_browserBridge(std::make_unique<BrowserBridge>())
    , m_settingsRouter(std::make_unique<SettingsRouter>())
{
    // This only stores the steps. They look up the delegate's callables when they run, so a
    // callable replaced between construction and launch takes effect.
    m_startup = standardStartupSequence();
    // The shared reporter is looked up when the queue is to be cleared, not while the delegate is
    // being built.
    m_settings.clearUsageQueue = [] { ImproveReporter::shared().clearQueue(); };
    // Every window of the agent (onboarding, settings, About, updates) shows its icon, not the generic one.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setWindowIcon(MenuBarIcon::windowIcon());
    // With this as the receiver, Qt drops the connection when the delegate is destroyed.
    if (instance)
        connect(instance, &SingleInstance::urlReceived, this, &AppDelegate::handleUrlOpen);
}

// Defined here because deleting what the unique_ptr members hold needs the complete types, which
// this file includes.
AppDelegate::~AppDelegate() = default;

TargetUnderline &AppDelegate::underline() const
{
    return *m_underline;
}

CaretHUD &AppDelegate::caretHUD() const
{
    return *m_caretHUD;
}

// The updater pointer is read once, when the window is made, so it is null unless makeUpdater has
// succeeded by then. The delegate keeps ownership of the updater.
SettingsWindowController &AppDelegate::settingsWindow()
{
    // Made at its first opening: the vocabulary and tester mode it shows are running by then.
    if (!m_settingsWindow)
        m_settingsWindow = std::make_unique<SettingsWindowController>(
            SettingsServices{m_settings, L10n::shared(), *m_settingsRouter, SharedVocabulary::shared(),
                             TesterMode::shared(), *m_tracker, m_eventTap, nullptr, nullptr,
                             m_updater.get()});
    return *m_settingsWindow;
}

// Can be called repeatedly: it creates an updater only when none exists and a feed is configured.
// The result says whether an updater exists now, not whether this call made it, so launch and a
// later manual check can share it.
bool AppDelegate::makeUpdater()
{
    const std::optional<QUrl> feed = Updater::configuredFeed();
    if (!m_updater && feed)
        m_updater = std::make_unique<UpdaterController>(UserDefaults::standard(), *feed,
                                                        QString::fromUtf8(BuildConfig::version), L10n::shared());
    return m_updater != nullptr;
}

OnboardingWindowController &AppDelegate::onboarding()
{
    if (!m_onboarding)
        m_onboarding = std::make_unique<OnboardingWindowController>(m_settings, L10n::shared(), m_accessibility);
    return *m_onboarding;
}

// The actions are filled in completely before they are moved into the controller. Their lambdas
// read the delegate's members when clicked, so windows they open need not exist yet.
void AppDelegate::createStatusItem()
{
    StatusItemController::Actions actions;
    actions.showSettings = [this] { settingsWindow().show(); };
    actions.showOnboarding = onShowOnboardingCallback();
    // Without a feed URL the checkForUpdates action stays an empty function.
    if (qstrlen(BuildConfig::updateFeedUrl) > 0)
        actions.checkForUpdates = [this] {
            if (checkForUpdates)
                checkForUpdates();
        };
    actions.showAbout = [this] { showAbout(); };
    // Triggering the menu action sends both ways of quitting through the same queued connection.
    // The direct call covers a delegate whose edit menu was not installed.
    actions.quit = [this] {
        if (m_quitAction)
            m_quitAction->trigger();
        else
            QCoreApplication::quit();
    };
    m_statusItem = std::make_unique<StatusItemController>(m_settings, L10n::shared(), std::move(actions));
}

// The window is kept after its first use. Raising and activating it brings it forward when it is
// already open behind others.
void AppDelegate::showAbout()
{
    if (!m_about)
        m_about = std::make_unique<AboutWindow>(L10n::shared());
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

// The order matters: the interface language is loaded before installEditMenu looks up "menu.quit"
// and before the status item receives L10n. The steps capture this, so the list must not be run
// after the delegate is gone.
QList<AppDelegate::Step> AppDelegate::standardStartupSequence()
{
    return {
        {QStringLiteral("L10n.bootstrap"), [] { Services::bootstrapInterfaceLanguage(); }},
        {QStringLiteral("installEditMenu"), [this] { installEditMenu(); }},
        {QStringLiteral("statusItem"), [this] { createStatusItem(); }},
        {QStringLiteral("ConversionController.start"), [this] { startConversionController(); }},
        {QStringLiteral("BrowserBridge.start"), [this] { m_browserBridge->start(); }},
        {QStringLiteral("onboarding"), [this] { showOnboardingAtLaunch(); }},
        {QStringLiteral("updater"),
         [this] {
             // The feed URL is tested here as well as in makeUpdater, so a replaced createUpdater
             // is not called in a build without one.
             if (qstrlen(BuildConfig::updateFeedUrl) > 0 && createUpdater)
                 createUpdater();
         }},
        {QStringLiteral("SharedVocabulary.start"), [] { Services::startSharedVocabulary(); }},
        {QStringLiteral("CloudAccount.start"), [] { Services::startCloudAccount(); }},
        {QStringLiteral("CloudSync.start"), [] { Services::startSettingsSync(); }},
        {QStringLiteral("CrashReporter.subscribe"), [] { Services::subscribeCrashReporter(); }},
        {QStringLiteral("ImproveReporter.start"), [this] { Services::startUsageReporter(m_inputSources, m_settings); }},
        {QStringLiteral("TesterMode.start"), [] { Services::startTesterMode(); }},
    };
}

void AppDelegate::startConversionController()
{
    // A second call returns here, so an existing controller is neither replaced nor started again.
    if (m_conversion)
        return;
    // In the standard sequence the vocabulary, cloud account and usage reporter are handed over
    // here before their own start steps have run. A change to the controller's start must allow
    // for that.
    m_conversion = std::make_unique<ConversionController>(ConversionController::Services{
        *m_tracker, *m_browserBridge, *m_underline, *m_caretHUD, CloudAccount::shared(), SharedVocabulary::shared(),
        ImproveReporter::shared(), m_settings, CloudEnvironment::standard(), m_accessibility, m_workspace, m_clock,
        L10n::shared()});
    m_conversion->start();
}

void AppDelegate::applicationDidFinishLaunching()
{
    DebugLog::log(QStringLiteral("app: launching %1 (%2)")
                      .arg(QString::fromUtf8(BuildConfig::version), QString::fromUtf8(BuildConfig::buildNumber)));
    // Several services look at the same keyring items while they start; ask the keyring once.
    const Keychain::ReadOnce keychainReadOnce;
    // The steps run one after another on the calling thread and report no result, so a step cannot
    // stop those after it by returning. The keychainReadOnce object lives until the function ends
    // and so spans the whole loop. The const view keeps the range loop from detaching the list.
    for (const Step &step : std::as_const(m_startup))
        step.run();
    DebugLog::log(QStringLiteral("app: started"));
}

// There are three outcomes. Forced or uncompleted onboarding opens with startAtPermissions false;
// completed onboarding without accessibility trust opens with it true; completed and trusted opens
// nothing. The trust check is reached only in the last two cases.
void AppDelegate::showOnboardingAtLaunch()
{
    if (!showOnboarding)
        return;
    // The environment first: the stored flag is read only when it does not force onboarding.
    if ((onboardingForced && onboardingForced()) || !m_settings.onboardingCompleted())
        showOnboarding(false);
    else if (!m_accessibility.isProcessTrusted(false))
        showOnboarding(true);
}

// The QPointer turns null when the delegate is destroyed, so a copy of this callback that outlives
// it does nothing. The callback passes false even when onboarding was completed earlier.
std::function<void()> AppDelegate::onShowOnboardingCallback()
{
    return [self = QPointer<AppDelegate>(this)] {
        if (self && self->showOnboarding)
            self->showOnboarding(false);
    };
}

void AppDelegate::handleUrlOpen(const QString &text)
{
    if (text.isEmpty())
        return;
    // The parsed URL serves only as a filter: malformed text, or text with no scheme such as
    // "callback?x=1", stops here. The handler below receives the original string.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    // The settings open only after the handler has accepted the URL; a refused one changes nothing
    // on screen here.
    if (handleCallback && handleCallback(text) && showAccountSettings)
        showAccountSettings();
}

// Adding an action to a widget does not transfer ownership. The actions still belong to the hidden
// menu, and many windows can carry the same ones.
void AppDelegate::carryKeyEquivalents(QWidget *window)
{
    if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
        return;
    // A widget holds each action once, however often it is added.
    window->addActions(m_keyEquivalents);
}

// Installed on the application object, so it sees events for widgets created after installEditMenu
// ran. It only observes: the base class call returns false, and the event goes on to its receiver.
bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The isWidgetType test is what makes the static_cast below valid. Child widgets also get Show
    // events, so the isWindow test limits the work to top-level ones.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow())
            carryKeyEquivalents(widget);
    }
    return QObject::eventFilter(watched, event);
}

// Builds the menu, then collects its actions, then attaches them to windows. The list has to be
// complete before the last part, because carryKeyEquivalents hands out whatever it holds at that
// moment.
void AppDelegate::installEditMenu()
{
    auto menu = std::make_unique<QMenu>();

    QMenu *appMenu = menu->addMenu(QString());
    // With no localizedString callable, the key itself becomes the title.
    m_quitAction = appMenu->addAction(localizedString ? localizedString(QStringLiteral("menu.quit"))
                                                      : QStringLiteral("menu.quit"));
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setShortcutContext(Qt::ApplicationShortcut);
    // Queued, so quit runs from the event loop after the click or key handler that triggered it
    // has returned.
    connect(m_quitAction, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // The edit actions go to whatever widget has the keyboard focus, as a first responder would.
    m_editMenu = menu->addMenu(QStringLiteral("Edit"));
    // The slot name is kept as a bare pointer inside the connection, so callers must pass text
    // that outlives the action, as the string literals below do.
    const auto addEdit = [this](const QString &title, const QKeySequence &keys, const char *slot) {
        QAction *action = m_editMenu->addAction(title);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [slot] {
            // Focus is looked up at the moment of triggering, so one action serves whichever field
            // is active then.
            QWidget *target = QApplication::focusWidget();
            // The method is looked up by its full signature: "copy" becomes "copy()". A focused
            // widget without such a method, a plain button for example, is left alone instead of
            // causing a failed invoke.
            if (target && target->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0)
                QMetaObject::invokeMethod(target, slot);
        });
    };
    addEdit(QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
    addEdit(QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    m_editMenu->addSeparator();
    addEdit(QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
    addEdit(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
    addEdit(QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
    addEdit(QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");

    // An action answers its keys only while it belongs to a visible widget, and a menu that is never shown
    // does not count. So every window of the agent carries the actions, application-wide: the keys work in
    // whichever window is active, and a text field still handles its own editing keys first.
    m_keyEquivalents = {m_quitAction};
    for (QAction *action : m_editMenu->actions()) {
        // A separator is an action too and would otherwise be attached to each window. Skipping it
        // leaves seven entries: quit and the six edit actions.
        if (action->isSeparator())
            continue;
        action->setShortcutContext(Qt::ApplicationShortcut);
        m_keyEquivalents.append(action);
    }
    // Windows that already exist get the actions here, and later ones get them from the event
    // filter when shown. The menus built above are top-level widgets as well, but their popup type
    // makes carryKeyEquivalents pass over them.
    for (QWidget *window : QApplication::topLevelWidgets())
        carryKeyEquivalents(window);
    qApp->installEventFilter(this);

    // The menu owns the submenus and their actions. Keeping it in the member is what keeps
    // m_quitAction, m_editMenu and the entries of m_keyEquivalents alive after this function
    // returns.
    m_mainMenu = std::move(menu);
}
