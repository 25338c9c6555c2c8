/*
 * Paints a used fraction as a capsule over a faint track. The raw fraction is stored, and the
 * limits are applied when the width is worked out for painting.
 */
#include "UsageBar.h"

#include "UI/Style/Styles.h"
#include "UI/Style/Theme.h"

#include <QPainter>
#include <algorithm>

UsageBar::UsageBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UsageBar::setFraction(double fraction)
{
    m_fraction = fraction;
    update();
}

QColor UsageBar::color(double fraction)
{
    if (fraction >= 0.9)
        return QColor(255, 59, 48);
    if (fraction >= 0.7)
        return QColor(255, 149, 0);
    return Theme::accent();
}

// With 120 available, 0.5 gives 60, 1.4 is clamped to 120, and 0.02 would give 2.4 but is raised
// to 6, the bar's height, so the round ends keep their shape.
double UsageBar::fillWidth(double fraction, double available)
{
    return std::max(std::clamp(fraction, 0.0, 1.0) * available, 6.0);
}

void UsageBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    const qreal radius = track.height() / 2;
    painter.setBrush(Styles::primary(palette(), 0.1));
    painter.drawRoundedRect(track, radius, radius);
    painter.setBrush(color(m_fraction));
    painter.drawRoundedRect(QRectF(0, 0, fillWidth(m_fraction, track.width()), track.height()), radius, radius);
}
