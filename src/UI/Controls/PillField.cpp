#include "PillField.h"

#include "UI/Style/Styles.h"
#include "UI/Style/Theme.h"

#include <QPainter>

PillField::PillField(int height, QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setFixedHeight(height);
    setFont(Styles::font(12));
    setTextMargins(10, 0, 10, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
}

void PillField::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Styles::primary(palette(), 0.06));
        p.setPen(hasFocus() ? QPen(Theme::accent(), 1.5) : QPen(Styles::primary(palette(), 0.12), 0.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
    QLineEdit::paintEvent(event);
}
