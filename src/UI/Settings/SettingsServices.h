#pragma once

class AppSettings;
class CloudAccount;
struct CloudEnvironment;
class CloudSync;
class EventTap;
class L10n;
class SettingsRouter;
class SharedVocabulary;
class TesterMode;
class TypingTracker;
class UpdaterController;

// What the settings window and its tabs work on, handed over by the application that owns them all.
struct SettingsServices
{
    AppSettings &settings;
    L10n &l10n;
    SettingsRouter &router;
    SharedVocabulary &vocabulary;
    TesterMode &tester;
    TypingTracker &tracker;
    EventTap &tap;
    // The account and sync the account and usage tabs show (the shared ones when not given), and the
    // updater, which exists only when the build names an update feed.
    CloudAccount *account = nullptr;
    CloudSync *sync = nullptr;
    UpdaterController *updater = nullptr;
    // The keychain and service the usage tab reads (the standard ones when not given).
    const CloudEnvironment *cloud = nullptr;
};
