#include "UnderlineLineView.h"

#include "Support/Clock.h"
#include "UI/Overlays/UnderlineModel.h"
#include "UI/Style/Theme.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

} // namespace

UnderlineLineView::UnderlineLineView(UnderlineModel &model, bool compositing)
    : OverlayWindow(compositing)
    , m_model(&model)
{
}

QColor UnderlineLineView::lineColour()
{
    return Theme::isDark() ? QColor::fromRgb(74, 163, 255) : Theme::accent();
}

QPainterPath UnderlineLineView::outline() const
{
    return capsule(QRectF(0, 0, lineWidth() + 1, 4));
}

void UnderlineLineView::paintContent(QPainter &painter)
{
    if (!m_model)
        return;
    const UnderlineModel::Frame f = m_model->frameAt(Clock::shared().monotonicMs());
    const double opacity = (1 - f.quietOut) * (1 - f.gone);
    if (opacity <= 0)
        return;
    const double w = lineWidth();
    const QColor c = lineColour();

    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    // The wipe takes the line away from its start; it is measured before the stack is scaled.
    painter.setClipRect(QRectF(w * f.wipe, -1, w + 2, kHeight + 2));
    // Grows from its start while being drawn in; collapses towards its middle height when ending quietly.
    painter.translate(0, 2);
    painter.scale(0.001 + (1 - 0.001) * f.drawn, 1 - 0.5 * f.quietOut);
    painter.translate(0, -2);

    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::black, 0.12));
    painter.drawPath(capsule(QRectF(0, 0, w + 1, 4)));

    const QRectF line(0.5, 0.5, w, 3);
    painter.setClipPath(capsule(line), Qt::IntersectClip);
    const double base = f.reduceMotion ? 0.55 : 0.28;
    painter.setBrush(withAlpha(c, base * (1 - f.failed)));
    painter.drawPath(capsule(line));
    painter.setBrush(withAlpha(Theme::warn(), 0.6 * f.failed));
    painter.drawPath(capsule(line));

    const double highlightWidth = std::max(w * f.sweepWidth, 1.0);
    const QRectF highlight(line.x() + w * f.t, line.y(), highlightWidth, line.height());
    QLinearGradient gradient(highlight.topLeft(), highlight.topRight());
    gradient.setColorAt(0, withAlpha(c, 0));
    gradient.setColorAt(0.42, c);
    gradient.setColorAt(0.58, c);
    gradient.setColorAt(1, withAlpha(c, 0));
    painter.setOpacity(painter.opacity() * std::clamp(f.sweepAlpha, 0.0, 1.0));
    painter.fillRect(highlight, gradient);
    painter.restore();
}
