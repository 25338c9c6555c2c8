#pragma once

#include <QWidget>
#include <memory>

class Accessibility;
class ClockTimer;
class FooterNote;
class L10n;
class PermissionStatusBadge;
class PillButton;
class SettingsRow;

// The permissions tab: whether the desktop's accessibility bus is on for this program, a button that asks
// for it while it is off, and a re-check every second while the tab is on screen.
class PermissionsTab : public QWidget
{
    Q_OBJECT
public:
    PermissionsTab(Accessibility &accessibility, L10n &l10n, QWidget *parent = nullptr);
    ~PermissionsTab() override;

    bool granted() const { return m_granted; }
    PermissionStatusBadge *badge() const { return m_badge; }
    PillButton *grantButton() const { return m_grant; }
    FooterNote *footer() const { return m_footer; }

    static constexpr qint64 recheckMs = 1'000;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void recheck();
    void refresh();

    Accessibility &m_accessibility;
    L10n &m_l10n;
    bool m_granted;
    std::unique_ptr<ClockTimer> m_timer;
    SettingsRow *m_row;
    PermissionStatusBadge *m_badge;
    PillButton *m_grant;
    FooterNote *m_footer;
};
