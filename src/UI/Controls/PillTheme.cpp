#include "PillTheme.h"

#include "UI/Style/Theme.h"

#include <QWidget>

namespace PillTheme {

namespace {
QColor grey(bool white, qreal alpha)
{
    QColor c = white ? QColor(255, 255, 255) : QColor(0, 0, 0);
    c.setAlphaF(float(alpha));
    return c;
}
} // namespace

QColor field(bool dark)
{
    return dark ? grey(true, 0.06) : grey(false, 0.05);
}

QColor fieldBorder(bool dark)
{
    return grey(dark, 0.12);
}

QColor segOverlay(bool dark)
{
    return dark ? grey(true, 0.052) : grey(false, 0.075);
}

bool isDark(const QWidget *widget)
{
    return widget ? Theme::isDark(widget->palette()) : Theme::isDark();
}

} // namespace PillTheme
