/*
 * Groups the boxes of a run's character positions into visual lines and filters finished underline
 * spans against the focused window. Boxes come through a callback, so the grouping doesn't depend
 * on how they were measured. Nothing is kept between calls; the screens are passed in by the
 * caller. Runs that can't be laid out give an empty result and a log entry, not an error.
 */
#include "FocusedTextUnderlineLayout.h"
#include "FocusedTextInternal.h"

#include "Support/DebugLog.h"

#include <algorithm>
#include <cmath>

namespace UnderlineLayout {

using FocusedText::Element;
using FocusedText::UnderlineSpan;

qint64 whole(double value)
{
    // NaN and infinity become 0, since converting them to an integer is undefined.
    return std::isfinite(value) ? qint64(std::trunc(value)) : 0;
}

bool onOneLine(const QRectF &a, const QRectF &b)
{
    const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    // Measured against the smaller height, so a short glyph still joins a tall one: spans 0..20
    // and 8..24 overlap by 12, more than half of 16. Boxes that are apart give a negative overlap
    // and fail.
    return overlap > 0.5 * std::min(a.height(), b.height());
}

bool isPlausibleCharBox(const QRectF &rect, const Screens &screens)
{
    // The width limit scales with height but never drops below 80: a box 20 high may be 160 wide,
    // one 5 high still 80.
    return FocusedText::isUsable(rect, screens) && rect.height() <= 100
        && rect.width() <= std::max(8 * rect.height(), 80.0);
}

std::vector<Line> splitIntoLines(qint64 from, qint64 to, const RectFunction &rectAt)
{
    std::vector<Line> lines;
    if (to < from)
        return lines;
    if (to - from > maxLayoutPositions) {
        DebugLog::log(QStringLiteral("underline: run too long to lay out (%1 points)").arg(to - from));
        return lines;
    }
    int misses = 0;
    for (qint64 p = from; p <= to; ++p) {
        const auto rect = rectAt(p);
        if (!rect) {
            ++misses;
            continue;
        }
        // Compares with the line's united box so far, so each box added can change what matches
        // next.
        auto line = std::find_if(lines.begin(), lines.end(), [&](const Line &l) { return onOneLine(l.rect, *rect); });
        if (line != lines.end()) {
            line->rect = line->rect.united(*rect);
            // A position without a box still falls inside the range when both its neighbours land
            // on this line.
            line->from = std::min(line->from, p);
            line->to = std::max(line->to, p);
        } else {
            lines.push_back(Line{p, p, *rect});
        }
    }
    if (misses > 0)
        DebugLog::log(QStringLiteral("underline: %1 point(s) had no rect — filled from the rest").arg(misses));
    if (lines.size() > size_t(maxLines))
        DebugLog::log(QStringLiteral("underline: run spans %1 lines — showing the first 6").arg(lines.size()));
    // Sorting must precede the cut below, so that the topmost lines survive it.
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.rect.top() < b.rect.top(); });
    if (lines.size() > size_t(maxLines))
        lines.resize(size_t(maxLines));
    return lines;
}

QList<UnderlineSpan> withinFocusedWindow(const QList<UnderlineSpan> &spans, const Element &element)
{
    if (spans.isEmpty())
        return spans;
    // The element's own window is the focused one, and known without asking the window system.
    Element window = FocusedText::copyElement(element, AXAttribute::Window);
    if (!window)
        window = FocusedText::focusedWindow();
    const auto frame = FocusedText::elementFrame(window);
    if (!frame)
        return spans;
    const QRectF grown = frame->adjusted(-50, -50, 50, 50);
    auto inside = [&](double x, double y) {
        return x >= grown.left() && x < grown.right() && y >= grown.top() && y < grown.bottom();
    };
    QList<UnderlineSpan> kept;
    for (const UnderlineSpan &span : spans) {
        // Both ends must be inside; a span that sticks out is dropped whole, not clipped.
        if (inside(span.minX, span.bottom) && inside(span.maxX, span.bottom))
            kept.append(span);
    }
    if (kept.size() != spans.size()) {
        const UnderlineSpan &first = spans.first();
        DebugLog::log(QStringLiteral("underline: dropped %1 span(s) outside the focused window (document-space "
                                     "coords?) — span x%2..%3 y%4 window x%5..%6 y%7..%8")
                          .arg(spans.size() - kept.size())
                          .arg(whole(first.minX))
                          .arg(whole(first.maxX))
                          .arg(whole(first.bottom))
                          .arg(whole(grown.left()))
                          .arg(whole(grown.right()))
                          .arg(whole(grown.top()))
                          .arg(whole(grown.bottom())));
    }
    return kept;
}

} // namespace UnderlineLayout
