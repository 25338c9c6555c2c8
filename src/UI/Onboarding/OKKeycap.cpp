#include "OKKeycap.h"

#include "Support/Graphemes.h"
#include "UI/Style/Styles.h"

#include <QPainter>

OKKeycap::OKKeycap(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setFont(Styles::font(12, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize OKKeycap::sizeHint() const
{
    const int padding = Graphemes::count(m_text) > 1 ? 8 : 0;
    const int textWidth = fontMetrics().horizontalAdvance(m_text);
    return {qMax(26, textWidth + 2 * padding), 24};
}

void OKKeycap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setBrush(Styles::primary(palette(), 0.06));
    p.setPen(QPen(Styles::primary(palette(), 0.12), 0.5));
    p.drawRoundedRect(r, 6, 6);
    p.setPen(Styles::primary(palette()));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
