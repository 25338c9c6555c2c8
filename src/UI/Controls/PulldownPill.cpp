#include "PulldownPill.h"

#include "UI/Child.h"
#include "UI/Controls/FocusRing.h"
#include "PillTheme.h"
#include "UI/Style/Styles.h"
#include "UI/Style/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int leadingPad = 10;
constexpr int gap = 5;
constexpr int chevronWidth = 9;
constexpr int trailingPad = 9;
} // namespace

PulldownPill::PulldownPill(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setFont(Styles::font(12, QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    child<FocusRing>(this, this);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int PulldownPill::titleWidth() const
{
    return qMax(0, width() - leadingPad - gap - chevronWidth - trailingPad);
}

QString PulldownPill::shownTitle() const
{
    return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, titleWidth());
}

QSize PulldownPill::sizeHint() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    return {leadingPad + textWidth + gap + chevronWidth + trailingPad, 28};
}

QSize PulldownPill::minimumSizeHint() const
{
    return {leadingPad + gap + chevronWidth + trailingPad, 22};
}

void PulldownPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = PillTheme::isDark(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(FocusRing::shows(this) ? Theme::accent() : PillTheme::fieldBorder(dark), FocusRing::shows(this) ? 1.5 : 1.0));
    p.setBrush(isDown() ? PillTheme::fieldBorder(dark) : PillTheme::field(dark));
    p.drawRoundedRect(box, 7, 7);

    p.setPen(Styles::primary(palette(), isEnabled() ? 1.0 : 0.4));
    p.setFont(font());
    const QRect textRect(leadingPad, 0, titleWidth(), height());
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, shownTitle());

    // The chevron, drawn as a small open "v".
    const qreal cx = width() - trailingPad - chevronWidth / 2.0;
    const qreal cy = height() / 2.0;
    QPainterPath chevron;
    chevron.moveTo(cx - 3.5, cy - 1.75);
    chevron.lineTo(cx, cy + 1.75);
    chevron.lineTo(cx + 3.5, cy - 1.75);
    p.setPen(QPen(Styles::tertiary(palette()), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
}
