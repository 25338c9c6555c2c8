#pragma once

#include "Core/Text/FocusedText/FocusedText.h"

#include <QList>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

// Laying an underlined run out in lines from the boxes of its positions, shared by the ways of measuring it.
namespace UnderlineLayout {

// Positions [from, to] of the run on one line and the box they cover.
struct Line
{
    qint64 from = 0;
    qint64 to = 0;
    QRectF rect;
};

using RectFunction = std::function<std::optional<QRectF>(qint64)>;

// The screens, read once per underline, so that all its boxes are checked against the same layout.
using Screens = QList<QRectF>;

inline constexpr qint64 maxLayoutPositions = 200;
inline constexpr int maxLines = 6;

qint64 whole(double value);
bool onOneLine(const QRectF &a, const QRectF &b);
bool isPlausibleCharBox(const QRectF &rect, const Screens &screens);
// At most maxLines lines, top first; none when the run has more than maxLayoutPositions positions.
std::vector<Line> splitIntoLines(qint64 from, qint64 to, const RectFunction &rectAt);
// The spans inside the element's window, grown by 50 points; all of them when the window has no frame.
QList<FocusedText::UnderlineSpan> withinFocusedWindow(const QList<FocusedText::UnderlineSpan> &spans,
                                                      const FocusedText::Element &element);

} // namespace UnderlineLayout
