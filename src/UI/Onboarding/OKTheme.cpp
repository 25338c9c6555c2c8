#include "OKTheme.h"

#include "UI/Style/Styles.h"

#include <QPainter>

namespace OKTheme {

const QColor &accent()
{
    static const QColor colour(10, 132, 255);
    return colour;
}

const QColor &green()
{
    static const QColor colour(5, 150, 105);
    return colour;
}

QColor rowFill(const QPalette &palette)
{
    return Styles::primary(palette, 0.05);
}

QColor rowStroke(const QPalette &palette)
{
    return Styles::primary(palette, 0.07);
}

void paintRowBackground(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(rowFill(palette));
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    // Inside the shape: a quarter point in from the edge for a half-point line.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rowStroke(palette), 0.5));
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius - 0.25, cornerRadius - 0.25);
    painter.restore();
}

} // namespace OKTheme
