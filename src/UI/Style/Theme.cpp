#include "Theme.h"

#include <QGuiApplication>

namespace Theme {

const QColor &accent()
{
    static const QColor colour = QColor::fromRgb(10, 132, 255);
    return colour;
}

const QColor &warn()
{
    static const QColor colour = QColor::fromRgb(255, 149, 0);
    return colour;
}

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool isDark()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return isDark(QGuiApplication::palette());
}

} // namespace Theme
