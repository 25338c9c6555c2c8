#pragma once

#include <QIcon>
#include <QImage>
#include <QPainterPath>

// The tray item's icon: the pencil-and-check glyph in white on a rounded tile of its own colour, so it reads on
// dark and light panels alike (a tray host neither tints nor outlines it). Active is the accent tile, paused a
// grey one; badged cuts a hole at the top right where the alert dot sits.
namespace MenuBarIcon {

enum class State { active, paused, permissionWarning };

// The glyph's outline in the 16 x 16 design space (before its 0.8 scale).
QPainterPath glyphPath();

// The icon drawn at `size` logical pixels (the design is 16); with badged, the hole is cut and, when
// dotScale > 0, the red dot drawn into it at that scale of its full size.
QImage image(State state, bool badged, int size, qreal dotScale = 0, qreal devicePixelRatio = 1);

// The icon at the sizes tray hosts ask for.
QIcon icon(State state, bool badged, qreal dotScale = 0);

// The application's own icon: the glyph in white on a rounded accent tile, with a desktop icon's margin.
QImage appIcon(int size);
// The same at the sizes window managers and task bars ask for.
QIcon windowIcon();

} // namespace MenuBarIcon
