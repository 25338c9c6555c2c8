#include "AppIconView.h"

#include "UI/Tray/MenuBarIcon.h"

#include <QPainter>

AppIconView::AppIconView(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
}

void AppIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn at size x 128/103, centred: the artwork takes exactly the frame. Painting outside the widget is
    // clipped, which only trims the transparent margin.
    const qreal drawn = m_size * 128.0 / 103.0;
    const qreal dpr = devicePixelRatioF();
    const QImage icon = MenuBarIcon::appIcon(qRound(drawn * dpr));
    p.drawImage(QRectF((m_size - drawn) / 2, (m_size - drawn) / 2, drawn, drawn), icon);
}
