#include "PillButton.h"

#include "UI/Child.h"
#include "UI/Controls/FocusRing.h"
#include "PillTheme.h"
#include "UI/Style/Styles.h"
#include "UI/Style/Theme.h"

#include <QFontMetrics>
#include <QPainter>

PillButton::PillButton(const QString &title, bool filled, QWidget *parent)
    : QAbstractButton(parent)
    , m_filled(filled)
{
    setText(title);
    setFont(Styles::font(11, QFont::DemiBold));
    setFocusPolicy(Qt::StrongFocus);
    child<FocusRing>(this, this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillButton::setButtonTitle(const QString &title)
{
    if (title == text())
        return;
    setText(title);
    updateGeometry();
}

QSize PillButton::sizeHint() const
{
    // The stock button's width (title and its margins) plus 24.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    return {textWidth + 16 + 24, 30};
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = PillTheme::isDark(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_filled ? Theme::accent() : PillTheme::field(dark);
    if (isDown())
        fill = m_filled ? fill.darker(115) : PillTheme::fieldBorder(dark);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5f);
    p.setBrush(fill);
    if (FocusRing::shows(this))
        p.setPen(QPen(m_filled ? Theme::accent().lighter(140) : Theme::accent(), 1.5));
    else if (m_filled)
        p.setPen(Qt::NoPen);
    else
        p.setPen(QPen(PillTheme::fieldBorder(dark), 1.0));
    p.drawRoundedRect(box, 8, 8);

    p.setFont(font());
    p.setPen(m_filled ? QColor(Qt::white) : Styles::primary(palette(), isEnabled() ? 1.0 : 0.4));
    p.drawText(rect(), Qt::AlignCenter, text());
}
