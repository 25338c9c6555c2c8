/*
 * Paints a thin line inside a one-pixel-high widget, indented on the leading side.
 */
#include "RowDivider.h"

#include "UI/Style/Styles.h"

#include <QPainter>

RowDivider::RowDivider(int leadingIndent, QWidget *parent)
    : QWidget(parent)
    , m_indent(leadingIndent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The width already leaves out the indent: at width 300 and indent 16 the line covers 16 to
    // 300, or 0 to 284 right to left.
    const QRectF line(rtl ? 0 : m_indent, 0.25, width() - m_indent, 0.5);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(line, Styles::primary(palette(), 0.08 * 2)); // a half-point line drawn as a lighter full pixel
}
