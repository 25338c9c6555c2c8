#pragma once

#include <QPointF>

class QPainter;

// The pulsing red dot of the status item while the accessibility permission is missing: its place and size
// against the icon, and its heartbeat (a double beat, then a rest, every 1.6 s).
namespace AlertBadge {

constexpr int periodMs = 1600;

// The dot's centre, from the icon's top-left corner, for an icon of s points: 13/16 across, 3.1/16 down.
QPointF position(qreal iconSize);
// The dot's diameter: 5.8 points for a 16-point icon.
qreal diameter(qreal iconSize);
// The heartbeat's scale at a time into the period (1 at rest).
qreal scaleAt(qint64 msIntoPeriod);
// Draws the dot at that scale.
void draw(QPainter &painter, qreal iconSize, qreal scale);

} // namespace AlertBadge
