#pragma once

#include <QColor>
#include <QPalette>

// The shared colours and the dark-appearance test.
namespace Theme {

// sRGB 10, 132, 255.
const QColor &accent();
// sRGB 255, 149, 0.
const QColor &warn();

// Whether the application's palette is dark; false before the application object exists.
bool isDark();
// Whether a palette is dark: its window colour is darker than its text colour.
bool isDark(const QPalette &palette);

} // namespace Theme
