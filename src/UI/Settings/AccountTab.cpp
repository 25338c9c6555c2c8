/*
 * Shows one card whose rows for the signed-in and signed-out states both exist from the start;
 * refresh() picks between them by visibility. Clicks and toggles go to the account and the sync
 * service, and the tab changes nothing itself at that point. Their change signals, like a change
 * of language, run refresh(), which rereads the whole state.
 */
#include "AccountTab.h"

#include "FooterNote.h"
#include "RowDivider.h"
#include "SettingsCard.h"
#include "SettingsRow.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/CloudSync.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Controls/PillButton.h"
#include "UI/Controls/Switch.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

// The buttons and the switch are made in the initialiser list because the rows built in the body
// take them as their controls.
AccountTab::AccountTab(CloudAccount &account, CloudSync &sync, L10n &l10n, QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_syncService(sync)
    , m_l10n(l10n)
    , m_signIn(child<PillButton>(this, QString(), false))
    , m_signOut(child<PillButton>(this, QString(), false))
    , m_sync(child<Switch>(this))
{
    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    for (PillButton *button : {m_signIn, m_signOut})
        button->setFixedHeight(30);

    auto *card = child<SettingsCard>(this);
    m_signedOutRow = child<SettingsRow>(card, m_signIn);
    m_accountRow = child<SettingsRow>(card, m_signOut, QFont::DemiBold);
    m_divider = child<RowDivider>(card);
    m_syncRow = child<SettingsRow>(card, m_sync);
    // The order in the card stays fixed, with the signed-out row first.
    for (QWidget *w : {static_cast<QWidget *>(m_signedOutRow), static_cast<QWidget *>(m_accountRow),
                       static_cast<QWidget *>(m_divider), static_cast<QWidget *>(m_syncRow)})
        card->add(w);
    stack->addWidget(card);
    m_footer = child<FooterNote>(this);
    stack->addWidget(m_footer);
    stack->addStretch(1);

    connect(m_signIn, &PillButton::clicked, &m_account, [this] { m_account.signIn(); });
    connect(m_signOut, &PillButton::clicked, &m_account, [this] { m_account.signOut(); });
    connect(m_sync, &Switch::toggled, &m_syncService, [this](bool on) { m_syncService.setEnabled(on); });
    // The outcome of a sign-in or sign-out reaches the tab through this signal, not through the
    // click handlers above.
    connect(&m_account, &CloudAccount::stateChanged, this, &AccountTab::refresh);
    connect(&m_syncService, &CloudSync::enabledChanged, this, &AccountTab::refresh);
    followLanguage(l10n, this, [this] { refresh(); });
}

void AccountTab::refresh()
{
    const auto text = [this](const char *key) { return m_l10n.string(QString::fromLatin1(key)); };
    const CloudAccount::State &state = m_account.state();
    // Buttons first: a row names a button after itself only while the button has no title.
    m_signIn->setButtonTitle(text("acct.signIn"));
    m_signOut->setButtonTitle(text("acct.signOut"));

    m_signedOutRow->setVisible(!state.signedIn);
    m_signedOutRow->setTitle(text("acct.signedOutTitle"));
    m_signedOutRow->setSubtitle(text("acct.signedOutBody"));

    // The divider is hidden along with the rows it separates, so the signed-out card shows one row
    // and no stray line.
    for (QWidget *w : {static_cast<QWidget *>(m_accountRow), static_cast<QWidget *>(m_divider),
                       static_cast<QWidget *>(m_syncRow)})
        w->setVisible(state.signedIn);
    // The e-mail comes from the service: the row's label shows it as plain text.
    m_accountRow->setTitle(state.email.isEmpty() ? text("acct.signedIn") : state.email);
    m_accountRow->setSubtitle(std::nullopt);
    m_syncRow->setTitle(text("acct.sync"));
    m_syncRow->setSubtitle(text("acct.syncBody"));
    m_sync->setAccessibleName(text("acct.sync"));
    // Shows the service's own value. Without the blocker a changed value would emit toggled and be
    // passed back to setEnabled().
    const QSignalBlocker quiet(m_sync);
    m_sync->setChecked(m_syncService.enabled());

    m_footer->setText(text("acct.footer"));
}
