#include "OKAppIcon.h"

#include "UI/Tray/MenuBarIcon.h"

#include <QPainter>

OKAppIcon::OKAppIcon(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(sizeHint());
}

QSize OKAppIcon::sizeHint() const
{
    return QSize(qRound(m_size), qRound(m_size));
}

void OKAppIcon::paintEvent(QPaintEvent *)
{
    const qreal drawn = m_size * 1024.0 / 824.0;
    const qreal ratio = devicePixelRatioF();
    QImage image = MenuBarIcon::appIcon(qRound(drawn * ratio));
    image.setDevicePixelRatio(ratio);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal offset = (m_size - drawn) / 2;
    p.drawImage(QRectF(offset, offset, drawn, drawn), image);
}
