#include "OKPageDots.h"

#include "OKTheme.h"
#include "UI/Style/Styles.h"

#include <QPainter>

OKPageDots::OKPageDots(int index, int count, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
    , m_count(qMax(0, count))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OKPageDots::setPage(int index, int count)
{
    m_index = index;
    m_count = qMax(0, count);
    updateGeometry();
    update();
}

QColor OKPageDots::dotColour(int i) const
{
    return i == m_index ? OKTheme::accent() : Styles::primary(palette(), 0.2);
}

QSize OKPageDots::sizeHint() const
{
    return {m_count > 0 ? m_count * 6 + (m_count - 1) * 5 : 0, 6};
}

void OKPageDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal left = (width() - sizeHint().width()) / 2.0;
    for (int i = 0; i < m_count; ++i) {
        p.setBrush(dotColour(i));
        p.drawEllipse(QRectF(left + i * 11, (height() - 6) / 2.0, 6, 6));
    }
}
