#pragma once

class AppSettings;
class EventTap;
class L10n;
class SettingsRouter;
class SharedVocabulary;
class TesterMode;
class TypingTracker;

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
};
