#pragma once

#include <QWidget>

class AppSettings;
class L10n;
class PillButton;
class QLabel;
class QPushButton;
class SettingsRow;
class Switch;
class UpdaterController;

// The about tab: the program's icon, name, tagline, version and web page, then the switches of automatic
// update checks (only with an updater, that is when the build names a feed) with "check now", crash reports
// and usage-data sharing. The switches write straight into the settings and the updater.
class AboutTab : public QWidget
{
    Q_OBJECT
public:
    AboutTab(AppSettings &settings, L10n &l10n, UpdaterController *updater, QWidget *parent = nullptr);

    // The build's version, or "0.1.0 (dev)" when it names none.
    static QString version();

    QLabel *versionLabel() const { return m_version; }
    QPushButton *webLink() const { return m_link; }
    SettingsRow *updateRow() const { return m_updateRow; }
    PillButton *checkNowButton() const { return m_checkNow; }
    Switch *autoCheckSwitch() const { return m_autoCheck; }
    Switch *crashSwitch() const { return m_crash; }
    Switch *improveSwitch() const { return m_improve; }
    QWidget *switchCard() const { return m_switchCard; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    AppSettings &m_settings;
    L10n &m_l10n;
    UpdaterController *m_updater;
    QLabel *m_tagline;
    QLabel *m_languages;
    QLabel *m_version;
    QPushButton *m_link;
    QLabel *m_copyright;
    QWidget *m_switchCard;
    SettingsRow *m_updateRow = nullptr;
    PillButton *m_checkNow = nullptr;
    Switch *m_autoCheck = nullptr;
    SettingsRow *m_crashRow;
    Switch *m_crash;
    SettingsRow *m_improveRow;
    Switch *m_improve;
};
