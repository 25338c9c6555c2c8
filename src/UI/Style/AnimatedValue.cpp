/*
 * Stores a start, an end and a time span, and works out the value on request; no timer runs, so
 * callers must ask again to see movement.
 */
#include "AnimatedValue.h"

void AnimatedValue::set(double value)
{
    m_from = m_to = value;
    m_duration = 0;
}

void AnimatedValue::animate(double to, qint64 now, qint64 durationMs, CubicBezier curve, qint64 delayMs)
{
    // Read before the other fields change, so a new animation interrupting an old one continues
    // from the value reached, without a jump.
    m_from = valueAt(now);
    m_to = to;
    m_start = now + delayMs;
    m_duration = durationMs;
    m_curve = curve;
}

double AnimatedValue::valueAt(qint64 now) const
{
    if (m_duration <= 0 || now >= m_start + m_duration)
        return m_to;
    if (now <= m_start)
        return m_from;
    const double progress = double(now - m_start) / double(m_duration);
    return m_from + (m_to - m_from) * m_curve.valueAt(progress);
}
