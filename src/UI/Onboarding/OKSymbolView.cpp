#include "OKSymbolView.h"

#include <QPainter>
#include <QPainterPath>

OKSymbolView::OKSymbolView(const QString &name, qreal pointSize, const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_pointSize(pointSize)
    , m_colour(colour)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OKSymbolView::setSymbol(const QString &name, const QColor &colour)
{
    if (name == m_name && colour == m_colour)
        return;
    m_name = name;
    m_colour = colour;
    update();
}

QSize OKSymbolView::sizeHint() const
{
    const int side = qRound(m_pointSize * 1.2);
    return {side, side};
}

void OKSymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(width(), height());
    const QRectF box((width() - s) / 2, (height() - s) / 2, s, s);
    const qreal line = qMax(1.2, s / 11);
    p.setPen(QPen(m_colour, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    if (m_name == QLatin1String("checkmark")) {
        path.moveTo(box.left() + s * 0.18, box.top() + s * 0.52);
        path.lineTo(box.left() + s * 0.42, box.top() + s * 0.76);
        path.lineTo(box.left() + s * 0.84, box.top() + s * 0.26);
        p.drawPath(path);
    } else if (m_name == QLatin1String("arrow.down")) {
        const qreal x = box.center().x();
        path.moveTo(x, box.top() + s * 0.12);
        path.lineTo(x, box.bottom() - s * 0.12);
        path.moveTo(x - s * 0.3, box.bottom() - s * 0.42);
        path.lineTo(x, box.bottom() - s * 0.12);
        path.lineTo(x + s * 0.3, box.bottom() - s * 0.42);
        p.drawPath(path);
    } else {
        // "keyboard": a rounded body with two rows of keys and a space bar.
        const QRectF body = box.adjusted(s * 0.04, s * 0.22, -s * 0.04, -s * 0.22);
        p.drawRoundedRect(body, s * 0.1, s * 0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        const qreal key = s * 0.1;
        for (int row = 0; row < 2; ++row) {
            for (int i = 0; i < 5; ++i) {
                const QPointF c(body.left() + body.width() * (i + 0.75) / 5.5, body.top() + body.height() * (0.28 + row * 0.24));
                p.drawRect(QRectF(c.x() - key / 2, c.y() - key / 2, key, key));
            }
        }
        p.drawRect(QRectF(body.left() + body.width() * 0.28, body.top() + body.height() * 0.7, body.width() * 0.44, key));
    }
}
