/*
 * Draws a small status dot with a translated word beside it, both chosen from one granted flag. A
 * change of the flag or of the language rewrites the word through retext, while the dot takes its
 * colour from the flag at each paint.
 */
#include "PermissionStatusBadge.h"

#include "Support/L10n.h"
#include "UI/Style/Theme.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Style/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

PermissionStatusBadge::PermissionStatusBadge(L10n &l10n, bool granted, QWidget *parent)
    : QWidget(parent)
    , m_l10n(l10n)
    , m_granted(granted)
    , m_label(Styles::label(this, 11, QFont::Normal, false))
{
    auto *row = child<QHBoxLayout>(this);
    // The left margin is the dot's 7 pixels plus a gap of 5, so the word never runs under the dot.
    row->setContentsMargins(7 + 5, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_label);
    Styles::setSecondary(m_label);
    followLanguage(l10n, this, [this] { retext(); });
}

void PermissionStatusBadge::setGranted(bool granted)
{
    if (granted == m_granted)
        return;
    m_granted = granted;
    retext();
    // The dot is painted rather than being a child widget, so it needs its own repaint.
    update();
}

void PermissionStatusBadge::retext()
{
    m_label->setText(m_l10n.string(m_granted ? QStringLiteral("perm.granted") : QStringLiteral("perm.notGranted")));
}

void PermissionStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_granted ? QColor(52, 199, 89) : Theme::warn());
    p.drawEllipse(QRectF(0, height() / 2.0 - 3.5, 7, 7));
}
