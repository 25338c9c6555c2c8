#include "CaretHUDPlacement.h"

#include <algorithm>

namespace CaretHUDPlacement {

namespace {

constexpr double kMargin = 8;

const Screen *screenAt(const QPointF &point, const Desktop &desktop)
{
    for (const Screen &screen : desktop.screens) {
        if (screen.frame.contains(point))
            return &screen;
    }
    if (desktop.mainScreen >= 0 && desktop.mainScreen < desktop.screens.size())
        return &desktop.screens[desktop.mainScreen];
    return desktop.screens.isEmpty() ? nullptr : &desktop.screens.first();
}

double clampX(double x, double width, const QRectF &visible)
{
    x = std::max(x, visible.left() + kMargin);
    return std::min(x, visible.right() - width - kMargin);
}

// Keeps p inside the visible area of the screen that holds `anchor`.
QPointF clamped(QPointF p, const QSizeF &size, const Desktop &desktop, const QPointF &anchor)
{
    const Screen *screen = screenAt(anchor, desktop);
    if (!screen)
        return p;
    const QRectF &v = screen->visible;
    p.setX(clampX(p.x(), size.width(), v));
    // Where the screen is too small for both margins, the capsule keeps to the top.
    p.setY(std::min(p.y(), v.bottom() - size.height() - kMargin));
    p.setY(std::max(p.y(), v.top() + kMargin));
    return p;
}

QPointF nearPoint(const QPointF &point, const QSizeF &size, const Desktop &desktop)
{
    // Right of and under the point, or above it where the screen ends.
    QPointF p(point.x() + 14, point.y() + 14);
    if (const Screen *screen = screenAt(point, desktop)) {
        if (p.y() + size.height() > screen->visible.bottom() - kMargin)
            p.setY(point.y() - 14 - size.height());
    }
    // The point's own screen: near a screen's edge the offset origin may already lie on the next one.
    return clamped(p, size, desktop, point);
}

QPointF fallbackOrigin(const QSizeF &size, const std::optional<QRectF> &windowRect, const Desktop &desktop)
{
    const std::optional<QRectF> window = desktop.screens.isEmpty() ? std::nullopt : windowRect;
    const std::optional<QRectF> grown =
        window ? std::optional<QRectF>(window->adjusted(-4, -4, 4, 4)) : std::nullopt;
    if (desktop.recentClick && (!grown || grown->contains(*desktop.recentClick)))
        return nearPoint(*desktop.recentClick, size, desktop);
    if (grown && !grown->contains(desktop.mouse)) {
        const QPointF bottomCentre(window->center().x() - size.width() / 2,
                                   window->bottom() - 16 - size.height());
        return clamped(bottomCentre, size, desktop, bottomCentre);
    }
    return nearPoint(desktop.mouse, size, desktop);
}

} // namespace

bool isTrustedCaretSource(const QString &source)
{
    return source == QLatin1String("range") || source == QLatin1String("marker") ||
           source == QLatin1String("range1");
}

QPointF origin(const QSizeF &size, const std::optional<QRectF> &caretRect, const QString &source,
               const std::optional<QRectF> &windowRect, const std::optional<QRectF> &below, const Desktop &desktop)
{
    const double w = size.width();
    const double h = size.height();
    if (below) {
        // 4 pt under the underline, centred on it; above it where the screen ends.
        QPointF p(below->center().x() - w / 2, below->bottom() + 4);
        if (const Screen *screen = screenAt(below->center(), desktop)) {
            const QRectF &v = screen->visible;
            if (p.y() + h > v.bottom() - kMargin)
                p.setY(below->top() - kMargin - h);
            p.setX(clampX(p.x(), w, v));
        }
        return p;
    }
    const bool trusted = isTrustedCaretSource(source);
    if (caretRect && (trusted || source == QLatin1String("field")) && !desktop.screens.isEmpty()) {
        const QRectF &r = *caretRect;
        // Over the insertion point, or over the field's lower part, centred.
        QPointF p = trusted ? QPointF(r.right() - w / 2, r.top() - 6 - h)
                            : QPointF(r.center().x() - w / 2, r.bottom() - 16 - h);
        const QPointF reference(trusted ? r.right() : r.center().x(), r.bottom());
        const QRectF &v = screenAt(reference, desktop)->visible;
        p.setX(clampX(p.x(), w, v));
        if (p.y() < v.top() + kMargin)
            p.setY(r.bottom() + 6);
        p.setY(std::min(p.y(), v.bottom() - kMargin - h));
        return p;
    }
    return fallbackOrigin(size, windowRect, desktop);
}

} // namespace CaretHUDPlacement
