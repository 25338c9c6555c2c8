#include "MenuBarIcon.h"

#include "AlertBadge.h"
#include "UI/Style/Theme.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>

#include <memory>

namespace MenuBarIcon {

namespace {

// A rounded tile shaded from top to bottom.
void drawTile(QPainter &p, const QRectF &tile, const QColor &top, const QColor &bottom)
{
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(tile, tile.width() * 0.225, tile.height() * 0.225);
}

// The glyph in white across `share` of the tile's width.
void drawGlyph(QPainter &p, const QRectF &tile, qreal share, qreal penWidth)
{
    const qreal k = tile.width() / 16.0 * share;
    p.save();
    p.translate(tile.center() - QPointF(8 * k, 8.5 * k));
    p.scale(k, k);
    p.setPen(QPen(Qt::white, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(glyphPath());
    p.restore();
}

// An image keeps the paint engine it was drawn with, and the engine its path buffers (tens of KiB), for as long
// as the image lives: a copy made after painting carries only the pixels.
QImage withoutPainter(QPainter &painter, const QImage &drawn)
{
    painter.end();
    return drawn.copy();
}

// The application's icon drawn at the size asked for, when it is asked for: at idle no window is open, and the
// seven sizes would hold 350 KiB of pixels from the start.
class AppIconEngine final : public QIconEngine
{
public:
    static inline const QList<QSize> sizes = {QSize(16, 16),   QSize(24, 24),   QSize(32, 32),  QSize(48, 48),
                                              QSize(64, 64),   QSize(128, 128), QSize(256, 256)};

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const int side = qMin(size.width(), size.height());
        if (side <= 0)
            return {};
        QPixmap drawn = QPixmap::fromImage(appIcon(side));
        // Disabled and selected looks come from the style, as for an icon made of pixmaps.
        if (mode == QIcon::Normal)
            return drawn;
        return QIcon(drawn).pixmap(QSize(side, side), mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes; }
    QString key() const override { return QStringLiteral("velloq-app-icon"); }
    QIconEngine *clone() const override { return std::make_unique<AppIconEngine>().release(); }
};

} // namespace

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

QImage image(State state, bool badged, int size, qreal dotScale, qreal dpr)
{
    QImage img(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal k = size / 16.0;
    // Half a design point of margin keeps the tile's edge off the panel's neighbours.
    const QRectF tile(0.5 * k, 0.5 * k, 15 * k, 15 * k);
    if (state == State::paused)
        drawTile(p, tile, QColor(152, 152, 158), QColor(108, 108, 114));
    else
        drawTile(p, tile, Theme::accent().lighter(125), Theme::accent().darker(110));
    drawGlyph(p, tile, 0.8, 1.7);
    if (badged) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(9 * k, -0.9 * k, 8 * k, 8 * k));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (dotScale > 0)
            AlertBadge::draw(p, size, dotScale);
    }
    return withoutPainter(p, img);
}

QIcon icon(State state, bool badged, qreal dotScale)
{
    QIcon result;
    for (int size : {16, 22, 24, 32, 48, 64})
        result.addPixmap(QPixmap::fromImage(image(state, badged, size, dotScale)));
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
    drawTile(p, tile, Theme::accent().lighter(125), Theme::accent().darker(110));
    drawGlyph(p, tile, 0.62, 1.6);
    return withoutPainter(p, img);
}

QIcon windowIcon()
{
    // The icon owns its engine.
    return QIcon(std::make_unique<AppIconEngine>().release());
}

} // namespace MenuBarIcon
