#pragma once

#include <QWidget>

class AppSettings;
class FooterNote;
class KeyComboChips;
class L10n;
class SettingsRow;

// The privacy tab: three fixed promises, each marked as always on; the third shows the trigger that sends
// text, as the settings hold it.
class PrivacyTab : public QWidget
{
    Q_OBJECT
public:
    PrivacyTab(AppSettings &settings, L10n &l10n, QWidget *parent = nullptr);

    KeyComboChips *triggerChips() const { return m_chips; }
    QList<SettingsRow *> rows() const { return m_rows; }

private:
    void refresh();

    AppSettings &m_settings;
    L10n &m_l10n;
    KeyComboChips *m_chips;
    QList<SettingsRow *> m_rows;
    QList<QWidget *> m_badges;
    FooterNote *m_footer;
};
