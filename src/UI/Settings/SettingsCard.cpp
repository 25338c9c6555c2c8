/*
 * Stacks the added widgets without gaps or margins and paints the rounded background behind them.
 */
#include "SettingsCard.h"

#include "UI/Child.h"
#include "UI/Style/Styles.h"

#include <QPainter>
#include <QVBoxLayout>

SettingsCard::SettingsCard(QWidget *parent)
    : QFrame(parent)
    , m_layout(child<QVBoxLayout>(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void SettingsCard::add(QWidget *widget)
{
    m_layout->addWidget(widget);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Styles::primary(palette(), 0.055));
    p.setPen(QPen(Styles::primary(palette(), 0.07), 0.5));
    // Inset by half the pen's width of 0.5, so the border's outer side meets the widget's edge
    // instead of being clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
}
