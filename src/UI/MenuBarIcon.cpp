#include "MenuBarIcon.h"

#include "AlertBadge.h"
#include "UI/Theme.h"

#include <QLinearGradient>
#include <QPainter>

namespace MenuBarIcon {

QPainterPath glyphPath()
{
    QPainterPath path;
    // Pencil.
    path.moveTo(3, 12.25);
    path.lineTo(11.75, 3.5);
    path.cubicTo(12.4454, 2.8712, 13.5258, 2.8984, 14.1887, 3.5613);
    path.cubicTo(14.8516, 4.2242, 14.8788, 5.3046, 14.25, 6);
    path.lineTo(5.5, 14.75);
    path.lineTo(2, 15.75);
    path.lineTo(3, 12.25);
    path.closeSubpath();
    // Ferrule.
    path.moveTo(10.25, 5);
    path.lineTo(12.75, 7.5);
    // Check mark.
    path.moveTo(10.5, 14.25);
    path.lineTo(12.75, 16.5);
    path.lineTo(18, 11.25);
    return path;
}

QImage image(State state, bool badged, int size, const QColor &colour, qreal dotScale, qreal dpr)
{
    QImage img(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal k = size / 16.0;
    QColor c = colour;
    c.setAlphaF(state == State::paused ? 0.45f : 1.0f);
    p.save();
    p.scale(k * 0.8, k * 0.8);
    p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(glyphPath());
    p.restore();
    if (badged) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(9 * k, -0.9 * k, 8 * k, 8 * k));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (dotScale > 0)
            AlertBadge::draw(p, size, dotScale);
    }
    return img;
}

QIcon icon(State state, bool badged, const QColor &colour, qreal dotScale)
{
    QIcon result;
    for (int size : {16, 22, 24, 32, 48, 64})
        result.addPixmap(QPixmap::fromImage(image(state, badged, size, colour, dotScale)));
    return result;
}

QImage appIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The artwork fills 103/128 of the image, like a desktop icon with its margin.
    const qreal art = size * 103.0 / 128.0;
    const QRectF tile((size - art) / 2, (size - art) / 2, art, art);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, Theme::accent().lighter(125));
    gradient.setColorAt(1, Theme::accent().darker(110));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(tile, art * 0.225, art * 0.225);
    const qreal k = art / 16.0 * 0.62;
    p.translate(tile.center() - QPointF(8 * k, 8.5 * k));
    p.scale(k, k);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(glyphPath());
    return img;
}

} // namespace MenuBarIcon
