#include "OKPlainButton.h"

#include "UI/Style/Styles.h"
#include "UI/Style/Theme.h"

#include <QPainter>

OKPlainButton::OKPlainButton(const QString &title, Tone tone, QWidget *parent)
    : QPushButton(title, parent)
    , m_tone(tone)
{
    setFont(Styles::font(11));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OKPlainButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 4, fontMetrics().height() + 4};
}

void OKPlainButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor colour = m_tone == Tone::accent      ? Theme::accent()
                    : m_tone == Tone::tertiary ? Styles::tertiary(palette())
                                               : Styles::secondary(palette());
    if (isDown())
        colour = colour.darker(130);
    QFont f = font();
    f.setUnderline(underMouse() || hasFocus());
    p.setFont(f);
    p.setPen(colour);
    p.drawText(rect(), Qt::AlignCenter, text());
}
