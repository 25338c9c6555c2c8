#include "Switch.h"

#include "UI/Child.h"
#include "UI/Controls/FocusRing.h"
#include "UI/Style/Styles.h"
#include "UI/Style/Theme.h"

#include <QPainter>

Switch::Switch(Size size, QWidget *parent)
    : QAbstractButton(parent)
    , m_size(size)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    child<FocusRing>(this, this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

QSize Switch::sizeHint() const
{
    return m_size == Size::mini ? QSize(28, 16) : QSize(38, 22);
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize s = sizeHint();
    const QRectF track(0.5, (height() - s.height()) / 2.0 + 0.5, s.width() - 1, s.height() - 1);
    const qreal r = track.height() / 2;
    QColor fill = isChecked() ? Theme::accent() : Styles::primary(palette(), 0.16);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5f);
    p.setPen(FocusRing::shows(this) ? QPen(Theme::accent().lighter(150), 1.5) : QPen(Styles::primary(palette(), 0.1), 0.5));
    p.setBrush(fill);
    p.drawRoundedRect(track, r, r);
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}
