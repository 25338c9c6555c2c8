#pragma once

#include "Core/TriggerShortcut.h"
#include "Platform/EventTap.h"

#include <QWidget>
#include <optional>

class AppSettings;
class FooterNote;
class L10n;
class MSDropdown;
class SettingsRow;
class ShortcutRecorder;
class Switch;
class TypingTracker;

// The general tab: both trigger shortcuts, target language, quality, speed, the working capsule, the sound,
// the login item and the interface language. Every control writes straight into the settings store and
// follows it (also changes made by sync) in place.
//
// A recorded trigger is stored at once, and the keyboard watch takes it; when the desktop will not give
// the combination to this program (another one holds it), the old trigger is put back and the recorder says
// why.
class GeneralTab : public QWidget
{
    Q_OBJECT
public:
    GeneralTab(AppSettings &settings, L10n &l10n, TypingTracker &tracker, EventTap &tap, QWidget *parent = nullptr);
    ~GeneralTab() override;

    ShortcutRecorder *runRecorder() const { return m_run; }
    ShortcutRecorder *lineRecorder() const { return m_line; }
    MSDropdown *targetDropdown() const { return m_target; }
    MSDropdown *qualityDropdown() const { return m_quality; }
    MSDropdown *speedDropdown() const { return m_speed; }
    MSDropdown *languageDropdown() const { return m_language; }
    Switch *hudSwitch() const { return m_hud; }
    Switch *soundSwitch() const { return m_sound; }
    Switch *launchSwitch() const { return m_launch; }

private:
    enum class Which { run, line };
    struct Pending
    {
        Which which;
        QString previous;
        EventTap::Shortcut wanted;
    };

    void store(Which which, const TriggerShortcut &shortcut);
    void shortcutsApplied(const QList<EventTap::Shortcut> &refused);
    void readSettings();
    void retranslate();

    AppSettings &m_settings;
    L10n &m_l10n;
    EventTap &m_tap;
    std::optional<Pending> m_pending;

    ShortcutRecorder *m_run;
    ShortcutRecorder *m_line;
    MSDropdown *m_target;
    MSDropdown *m_quality;
    MSDropdown *m_speed;
    MSDropdown *m_language;
    Switch *m_hud;
    Switch *m_sound;
    Switch *m_launch;
    FooterNote *m_footer;
    struct RowTexts
    {
        SettingsRow *row;
        const char *title;
        const char *subtitle;
    };
    QList<RowTexts> m_rows;
};
