#pragma once

#include <QColor>
#include <QPalette>
#include <QRectF>

class QPainter;

// The onboarding kit's colours and the background behind its rows.
namespace OKTheme {

// sRGB 10, 132, 255.
const QColor &accent();
// sRGB 5, 150, 105.
const QColor &green();
// The palette's text colour at 0.05 and 0.07.
QColor rowFill(const QPalette &palette);
QColor rowStroke(const QPalette &palette);

// A rounded rectangle filled with rowFill, with a 0.5-point border of rowStroke drawn inside it.
void paintRowBackground(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QPalette &palette);

} // namespace OKTheme
