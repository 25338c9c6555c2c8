/*
 * Shows the accessibility permission as one row whose control is either a badge or a grant button,
 * with a footer note while it is not granted. The state is read once at construction and then by a
 * timer that is started on show and stopped on hide. recheck compares the fresh answer with the
 * stored one and calls refresh only when they differ. refresh sets the texts and the visibility
 * from the stored flag, and also serves language changes.
 */
#include "PermissionsTab.h"

#include "FooterNote.h"
#include "PermissionStatusBadge.h"
#include "SettingsCard.h"
#include "SettingsRow.h"
#include "Core/Permissions.h"
#include "Platform/Accessibility.h"
#include "Support/Clock.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Controls/PillButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

PermissionsTab::PermissionsTab(Accessibility &accessibility, L10n &l10n, QWidget *parent)
    : QWidget(parent)
    , m_accessibility(accessibility)
    , m_l10n(l10n)
    , m_granted(accessibility.isProcessTrusted(false))
    , m_timer(std::make_unique<ClockTimer>(this, [this] { recheck(); }))
{
    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    auto *card = child<SettingsCard>(this);
    // The row's control is either the badge or the button; both sit in one holder.
    auto *control = child<QWidget>(card);
    auto *controls = child<QHBoxLayout>(control);
    controls->setContentsMargins(0, 0, 0, 0);
    // Built as granted, and refresh keeps it so: the badge is visible only while the permission is
    // held, and the button stands in for the other state.
    m_badge = child<PermissionStatusBadge>(control, l10n, true);
    m_grant = child<PillButton>(control, QString(), true);
    m_grant->setFixedHeight(30);
    controls->addWidget(m_badge);
    controls->addWidget(m_grant);
    m_row = child<SettingsRow>(card, control);
    card->add(m_row);
    stack->addWidget(card);
    m_footer = child<FooterNote>(this);
    stack->addWidget(m_footer);
    stack->addStretch(1);

    // The tab does not wait: the next re-check shows what the user decided.
    connect(m_grant, &PillButton::clicked, this, [] { Permissions::requestAccessibility(); });
    // refresh uses the row, the badge, the button and the footer, so it is hooked up only after
    // all four exist.
    followLanguage(l10n, this, [this] { refresh(); });
}

// Defined here because the header only forward-declares ClockTimer, and unique_ptr needs the full
// type to destroy it.
PermissionsTab::~PermissionsTab() = default;

void PermissionsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start(recheckMs, true);
}

void PermissionsTab::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void PermissionsTab::recheck()
{
    const bool granted = m_accessibility.isProcessTrusted(false);
    if (granted == m_granted)
        return;
    m_granted = granted;
    refresh();
}

void PermissionsTab::refresh()
{
    const auto text = [this](const char *key) { return m_l10n.string(QString::fromLatin1(key)); };
    m_row->setTitle(text("perm.ax"));
    m_row->setSubtitle(text("perm.axWhy"));
    m_badge->setGranted(true);
    m_badge->setVisible(m_granted);
    m_grant->setVisible(!m_granted);
    m_grant->setButtonTitle(text("common.grant"));
    m_footer->setText(text("gen.axNote"));
    m_footer->setVisible(!m_granted);
}
