#include "IconChip.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Simple drawings of the tabs' symbols, in a 14 x 14 box.
void drawSymbol(QPainter &p, const QString &name)
{
    const QColor white(Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    if (name.startsWith(QLatin1String("gearshape"))) {
        QPainterPath gear;
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(7, 7);
            p.rotate(i * 45);
            p.drawRoundedRect(QRectF(-1.3, -7, 2.6, 3.2), 0.6, 0.6);
            p.restore();
        }
        gear.addEllipse(QPointF(7, 7), 5, 5);
        gear.addEllipse(QPointF(7, 7), 2, 2);
        gear.setFillRule(Qt::OddEvenFill);
        p.drawPath(gear);
    } else if (name.startsWith(QLatin1String("character.book"))) {
        QPainterPath book;
        book.addRoundedRect(QRectF(2, 1, 10, 12), 1.5, 1.5);
        book.addRect(QRectF(4, 10, 8, 1.2));
        book.setFillRule(Qt::OddEvenFill);
        p.drawPath(book);
        p.setPen(QPen(QColor(0, 0, 0, 90), 1.1));
        p.drawText(QRectF(3, 1.5, 9, 8.5), Qt::AlignCenter, QStringLiteral("A"));
    } else if (name.startsWith(QLatin1String("hand"))) {
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(3 + i * 2.3, 1.5 + (i == 0 || i == 3 ? 1.2 : 0), 1.9, 7), 0.95, 0.95);
        p.drawRoundedRect(QRectF(3, 6, 9.2, 6.5), 2.6, 2.6);
        p.save();
        p.translate(3.2, 8.2);
        p.rotate(-40);
        p.drawRoundedRect(QRectF(-1, -4.6, 2, 4.8), 1, 1);
        p.restore();
    } else if (name.startsWith(QLatin1String("chart.bar"))) {
        p.drawRoundedRect(QRectF(2, 7, 2.6, 5.5), 0.6, 0.6);
        p.drawRoundedRect(QRectF(5.7, 4, 2.6, 8.5), 0.6, 0.6);
        p.drawRoundedRect(QRectF(9.4, 1.5, 2.6, 11), 0.6, 0.6);
    } else if (name.startsWith(QLatin1String("lock.shield"))) {
        QPainterPath shield;
        shield.moveTo(7, 1);
        shield.cubicTo(9, 2.2, 11, 2.6, 12.5, 2.6);
        shield.cubicTo(12.5, 8, 10.5, 11.5, 7, 13.2);
        shield.cubicTo(3.5, 11.5, 1.5, 8, 1.5, 2.6);
        shield.cubicTo(3, 2.6, 5, 2.2, 7, 1);
        shield.addRoundedRect(QRectF(4.9, 6.4, 4.2, 3.4), 0.6, 0.6);
        shield.setFillRule(Qt::OddEvenFill);
        p.drawPath(shield);
    } else if (name.startsWith(QLatin1String("person"))) {
        QPainterPath person;
        person.addEllipse(QPointF(7, 7), 6.3, 6.3);
        QPainterPath inner;
        inner.addEllipse(QPointF(7, 5.3), 2.2, 2.2);
        inner.addEllipse(QRectF(3.2, 8.6, 7.6, 6));
        p.drawPath(person.subtracted(inner));
    } else {
        QPainterPath info;
        info.addEllipse(QPointF(7, 7), 6.3, 6.3);
        QPainterPath mark;
        mark.addEllipse(QPointF(7, 4.2), 1.05, 1.05);
        mark.addRoundedRect(QRectF(6.1, 6.1, 1.8, 4.8), 0.8, 0.8);
        p.drawPath(info.subtracted(mark));
    }
}

} // namespace

IconChip::IconChip(const QString &symbolName, const std::array<QColor, 2> &colors, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbolName)
    , m_colors(colors)
{
    setFixedSize(26, 26);
}

void IconChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, 26, 26);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, m_colors[0]);
    gradient.setColorAt(1, m_colors[1]);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(tile, 6, 6);
    p.save();
    p.translate(6, 6);
    drawSymbol(p, m_symbol);
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 46), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(tile.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
}
