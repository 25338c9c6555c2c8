/*
 * Fills its whole area with one flat colour worked out from the palette at each paint, so no
 * colour is stored.
 */
#include "VisualEffectView.h"

#include "UI/Style/Theme.h"

#include <QPainter>

VisualEffectView::VisualEffectView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void VisualEffectView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor window = palette().color(QPalette::Window);
    p.fillRect(rect(), Theme::isDark(palette()) ? window.lighter(118) : window.darker(106));
}
