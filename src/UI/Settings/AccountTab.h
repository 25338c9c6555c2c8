#pragma once

#include <QWidget>

class CloudAccount;
class CloudSync;
class FooterNote;
class L10n;
class PillButton;
class RowDivider;
class SettingsRow;
class Switch;

// The account tab: signed out, a row that starts the browser sign-in; signed in, the account's e-mail (as
// plain text) with the sign-out button, and the settings-sync switch. It follows the account's state and the
// sync switch in place.
class AccountTab : public QWidget
{
    Q_OBJECT
public:
    AccountTab(CloudAccount &account, CloudSync &sync, L10n &l10n, QWidget *parent = nullptr);

    SettingsRow *accountRow() const { return m_accountRow; }
    PillButton *signInButton() const { return m_signIn; }
    PillButton *signOutButton() const { return m_signOut; }
    SettingsRow *syncRow() const { return m_syncRow; }
    Switch *syncSwitch() const { return m_sync; }

private:
    void refresh();

    CloudAccount &m_account;
    CloudSync &m_syncService;
    L10n &m_l10n;
    PillButton *m_signIn;
    PillButton *m_signOut;
    Switch *m_sync;
    SettingsRow *m_signedOutRow;
    SettingsRow *m_accountRow;
    RowDivider *m_divider;
    SettingsRow *m_syncRow;
    FooterNote *m_footer;
};
