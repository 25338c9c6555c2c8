#pragma once

#include "Core/Keychain.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class Accessibility;
class AccessibilityStatus;
class AppSettings;
class CaretHUD;
class CaretHUDOverlay;
class BrowserBridge;
class Clock;
class ConversionController;
class EventTap;
class InputSources;
class QAction;
class QMenu;
class AboutWindow;
class OnboardingWindowController;
class SettingsRouter;
class SettingsWindowController;
class UpdaterController;
class StatusItemController;
class QWidget;
class SingleInstance;
class TargetUnderline;
class TargetUnderlineOverlay;
class TypingTracker;
class UserDefaults;
class Workspace;

// The application delegate: creates the settings store, receives URL-open events (the sign-in callback handed
// over by a second instance) and, once the main loop runs, starts every subsystem in a fixed order.
// It owns the subsystems (see "Owned subsystems" below); it lives in main() after the QApplication, so all of
// them are gone before the application object is. Main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // One named step of the entry point or of the start-up sequence.
    struct Step
    {
        QString name;
        std::function<void()> run;
    };

    // What the entry point does before the application object exists, in order.
    static QList<Step> entrySteps();
    // "languageCode" as the only entry of "AppleLanguages" (any text, the empty one too); none removes it.
    static void copyLanguageCodeToAppleLanguages(UserDefaults &defaults);

    // Takes the shared settings store (creating it) and the platform's services in place now (the desktop
    // backend is installed before the delegate is made and removed after it is gone), and listens for URL-open
    // events of the instance.
    explicit AppDelegate(SingleInstance *instance = nullptr, QObject *parent = nullptr);
    ~AppDelegate() override;

    AppSettings &settings() const { return m_settings; }
    // The view of the keyboard and mouse; started by the conversion controller's start-up step.
    TypingTracker &typingTracker() const { return *m_tracker; }
    // The conversion's on-screen feedback: the underline under the run and the capsule by the caret.
    TargetUnderline &underline() const;
    CaretHUD &caretHUD() const;
    // The loopback server of the browser extensions; listening once the start-up sequence has run.
    BrowserBridge &browserBridge() const { return *m_browserBridge; }
    // The conversion of trigger presses; made and started by the start-up sequence, absent before.
    ConversionController *conversionController() const { return m_conversion.get(); }
    // The settings window and its selected tab; the tray item, from the start-up step that makes it.
    SettingsRouter &settingsRouter() const { return *m_settingsRouter; }
    SettingsWindowController &settingsWindow();
    // Made at launch when the build names an update feed; none otherwise.
    UpdaterController *updater() const { return m_updater.get(); }
    StatusItemController *statusItem() const { return m_statusItem.get(); }
    // The first-run window, made at its first opening.
    OnboardingWindowController &onboarding();

    // The start-up sequence, in its order; runs once the main loop is running.
    QList<Step> &startupSequence() { return m_startup; }
    void applicationDidFinishLaunching();

    // A URL-open event: text that is not a URL is ignored; an accepted sign-in callback opens the account tab.
    void handleUrlOpen(const QString &text);

    // The main menu: an untitled menu holding Quit, and the Edit menu. Built by the start-up sequence.
    QMenu *mainMenu() const { return m_mainMenu.get(); }
    QMenu *editMenu() const { return m_editMenu; }
    QAction *quitAction() const { return m_quitAction; }

    // What the status item's onboarding entry calls: onboarding from its first page while the delegate lives.
    std::function<void()> onShowOnboardingCallback();

    // Calls into other subsystems; each starts as the stand-in named in AppDelegate.cpp.
    std::function<QString(const QString &key)> localizedString;
    // Gets the URL as text, as the desktop handed it over: parsing would lower the case of its host.
    std::function<bool(const QString &url)> handleCallback;
    std::function<void()> showAccountSettings;
    std::function<bool()> onboardingForced;
    std::function<void(bool startAtPermissions)> showOnboarding;
    std::function<void()> createUpdater;
    std::function<void()> checkForUpdates;

private:
    QList<Step> standardStartupSequence();
    void installEditMenu();
    void carryKeyEquivalents(QWidget *window);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showOnboardingAtLaunch();
    void startConversionController();
    void createStatusItem();
    bool makeUpdater();
    void showAbout();

    // --- Owned subsystems ---
    // The typing tracker, the conversion controller, the overlays, the status item, the settings window, the
    // browser bridge and onboarding are members here, never function-static shared() instances (a static that
    // owns a widget or a QNetworkAccessManager outlives the QApplication, and one that holds the event tap
    // outlives the desktop backend). Rules:
    //  - declare them in start-up order: members are built top to bottom and destroyed bottom to top, so a
    //    subsystem listed above another outlives it;
    //  - hand each the services it uses by reference in the constructor's initialiser list (AppSettings,
    //    the platform's services below, the cloud account, or a member above it); none looks them up on its
    //    own;
    //  - build only in the constructor; anything that starts work (timers, listening, windows shown) happens
    //    in its step of standardStartupSequence().
    // shared() stays for the platform seams, the clock and the cloud services, which are tied to the
    // application's lifetime; the delegate looks the seams up once, here.
    AppSettings &m_settings;
    Accessibility &m_accessibility;
    AccessibilityStatus &m_accessibilityStatus;
    EventTap &m_eventTap;
    InputSources &m_inputSources;
    Workspace &m_workspace;
    Clock &m_clock;
    // Every press sends the token: it is asked of the keyring once, not per press.
    Keychain::KeepInMemory m_keptToken{QStringLiteral("cloudToken")};
    // Before everything that listens to it or reads it; stops its tap when it goes, while the backend is there.
    std::unique_ptr<TypingTracker> m_tracker;
    // Before anything that draws through them, so they outlive it.
    std::unique_ptr<TargetUnderlineOverlay> m_underline;
    std::unique_ptr<CaretHUDOverlay> m_caretHUD;
    std::unique_ptr<BrowserBridge> m_browserBridge;
    // After the services it holds by reference, so it goes first.
    std::unique_ptr<ConversionController> m_conversion;
    std::unique_ptr<SettingsRouter> m_settingsRouter;
    // Before the settings window, whose about tab holds it.
    std::unique_ptr<UpdaterController> m_updater;
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
    std::unique_ptr<StatusItemController> m_statusItem;
    std::unique_ptr<OnboardingWindowController> m_onboarding;
    std::unique_ptr<AboutWindow> m_about;
    QList<Step> m_startup;
    std::unique_ptr<QMenu> m_mainMenu;
    QList<QAction *> m_keyEquivalents;
    QMenu *m_editMenu = nullptr;
    QAction *m_quitAction = nullptr;
};
