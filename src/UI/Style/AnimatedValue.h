#pragma once

#include "UI/Style/CubicBezier.h"

#include <QtGlobal>

// A number that moves from one value to another over time on a timing curve. Time is the shared clock's
// monotonic milliseconds, so tests read the value at any moment of virtual time.
class AnimatedValue
{
public:
    explicit AnimatedValue(double value = 0) : m_from(value), m_to(value) {}

    // Jumps to the value, ending any animation.
    void set(double value);
    // Moves from wherever the value is at `now` to `to`, starting after `delayMs`.
    void animate(double to, qint64 now, qint64 durationMs, CubicBezier curve, qint64 delayMs = 0);

    double valueAt(qint64 now) const;
    // The value it is heading for (the current one when nothing moves).
    double target() const { return m_to; }
    bool isMoving(qint64 now) const { return now < m_start + m_duration && m_from != m_to; }

private:
    double m_from;
    double m_to;
    qint64 m_start = 0;
    qint64 m_duration = 0;
    CubicBezier m_curve = CubicBezier::linear();
};
