#pragma once

#include <QColor>

class QWidget;

// The greys of the pill controls, resolved for a light or a dark look: backgrounds, borders and the segmented
// control's outline, selection and dividers.
namespace PillTheme {

QColor field(bool dark);
QColor fieldBorder(bool dark);
QColor segOverlay(bool dark);

// Whether the widget is drawn with a dark palette.
bool isDark(const QWidget *widget);

} // namespace PillTheme
