#include "OKProminentButton.h"

#include "OKTheme.h"
#include "UI/Style/Styles.h"

#include <QPainter>

OKProminentButton::OKProminentButton(const QString &title, qreal pixelSize, QFont::Weight weight, int height,
                                     QWidget *parent)
    : QPushButton(title, parent)
    , m_height(height)
{
    setFont(Styles::font(pixelSize, weight));
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(height);
}

QSize OKProminentButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 2 * qMax(8, m_height / 3), m_height};
}

QSize OKProminentButton::minimumSizeHint() const
{
    return sizeHint();
}

void OKProminentButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = OKTheme::accent();
    if (isDown())
        fill = fill.darker(115);
    if (!isEnabled())
        fill.setAlphaF(0.4f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const qreal radius = m_height >= 30 ? 8 : 5;
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    if (hasFocus()) {
        QColor ring = OKTheme::accent();
        ring.setAlphaF(0.5f);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        p.setPen(QPen(Qt::white, 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), radius - 2.5, radius - 2.5);
    }
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}
