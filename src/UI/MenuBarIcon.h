#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>

// The status item's pencil-and-check glyph. Paused draws it at 45 % strength; badged cuts a hole at the top
// right where the alert dot sits.
namespace MenuBarIcon {

enum class State { active, paused, permissionWarning };

// The glyph's outline in the 16 x 16 design space (before its 0.8 scale).
QPainterPath glyphPath();

// The glyph drawn at `size` logical pixels (the design is 16) in `colour`; with badged, the hole is cut and,
// when dotScale > 0, the red dot drawn into it at that scale of its full size.
QImage image(State state, bool badged, int size, const QColor &colour, qreal dotScale = 0, qreal devicePixelRatio = 1);

// The glyph at the sizes tray hosts ask for.
QIcon icon(State state, bool badged, const QColor &colour, qreal dotScale = 0);

// The application's own icon: the glyph in white on a rounded accent tile.
QImage appIcon(int size);

} // namespace MenuBarIcon
