/*
 * Draws a trash can as stroked lines, in a colour chosen afresh at each paint from the pressed and
 * focused states; clicks, keys and signals come from the Qt button base.
 */
#include "TrashButton.h"

#include "UI/Child.h"
#include "UI/Controls/FocusRing.h"
#include "UI/Style/Styles.h"

#include <QPainter>
#include <QPainterPath>

TrashButton::TrashButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFixedSize(26, 22);
    setFocusPolicy(Qt::StrongFocus);
    child<FocusRing>(this, this);
    setCursor(Qt::PointingHandCursor);
}

void TrashButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = isDown() ? Styles::primary(palette(), 0.8) : Styles::tertiary(palette());
    // Focus is tested last, so it wins over the pressed colour.
    if (FocusRing::shows(this))
        c = Styles::primary(palette());
    p.setPen(QPen(c, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Centres a glyph 10 wide and about 12 high: in the 26 x 22 box the origin is (8, 5). All the
    // points below are offsets from it.
    const QPointF o(width() / 2.0 - 5, height() / 2.0 - 6);
    QPainterPath can;
    can.moveTo(o + QPointF(0, 2.5));
    can.lineTo(o + QPointF(10, 2.5));
    can.moveTo(o + QPointF(3.5, 2.5));
    can.lineTo(o + QPointF(3.5, 0.8));
    can.lineTo(o + QPointF(6.5, 0.8));
    can.lineTo(o + QPointF(6.5, 2.5));
    can.moveTo(o + QPointF(1.2, 2.5));
    can.lineTo(o + QPointF(2, 11.5));
    can.lineTo(o + QPointF(8, 11.5));
    can.lineTo(o + QPointF(8.8, 2.5));
    can.moveTo(o + QPointF(4, 5));
    can.lineTo(o + QPointF(4, 9.5));
    can.moveTo(o + QPointF(6, 5));
    can.lineTo(o + QPointF(6, 9.5));
    p.drawPath(can);
}
