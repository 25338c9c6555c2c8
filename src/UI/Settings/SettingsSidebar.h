#pragma once

#include "SettingsTab.h"

#include <QList>
#include <QWidget>

class L10n;
class QLabel;
class SettingsRouter;
class SidebarRow;
class TesterMode;
class TesterModeIcon;

// The settings window's left column: its title, one row per tab (a divider between usage and permissions),
// and at the bottom the application icon with its hidden tester switch, the product name and version. When
// the window is too short, rows and footer scroll together.
class SettingsSidebar : public QWidget
{
    Q_OBJECT
public:
    SettingsSidebar(SettingsRouter &router, L10n &l10n, TesterMode &tester, QWidget *parent = nullptr);

    // The version shown in the footer.
    static QString appVersion();

    const QList<SidebarRow *> &rows() const { return m_rows; }
    QLabel *titleLabel() const { return m_title; }
    TesterModeIcon *testerIcon() const { return m_testerIcon; }

private:
    void select(SettingsTab tab);

    SettingsRouter &m_router;
    QLabel *m_title;
    QList<SidebarRow *> m_rows;
    TesterModeIcon *m_testerIcon;
};
