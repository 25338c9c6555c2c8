#include "AlertBadge.h"

#include <QColor>
#include <QEasingCurve>
#include <QPainter>
#include <array>

namespace AlertBadge {

QPointF position(qreal s)
{
    return {13 * s / 16, 3.1 * s / 16};
}

qreal diameter(qreal s)
{
    return 5.8 * s / 16;
}

qreal scaleAt(qint64 ms)
{
    static constexpr std::array<qreal, 6> values{1, 0.74, 1, 0.82, 1, 1};
    static constexpr std::array<qreal, 6> times{0, 0.12, 0.28, 0.42, 0.6, 1};
    const qreal t = qreal(((ms % periodMs) + periodMs) % periodMs) / periodMs;
    static const QEasingCurve ease(QEasingCurve::InOutQuad);
    for (size_t i = 0; i + 1 < times.size(); ++i) {
        if (t <= times[i + 1]) {
            const qreal f = (t - times[i]) / (times[i + 1] - times[i]);
            return values[i] + (values[i + 1] - values[i]) * ease.valueForProgress(f);
        }
    }
    return 1;
}

void draw(QPainter &painter, qreal s, qreal scale)
{
    const qreal d = diameter(s) * scale;
    const QPointF c = position(s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 59, 48));
    painter.drawEllipse(c, d / 2, d / 2);
    painter.restore();
}

} // namespace AlertBadge
