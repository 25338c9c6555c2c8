/*
 * Turns the start of a request and its ending into timed changes of eight values, which painting
 * code samples for any moment through frameAt(). begin() draws the line in, then loop() schedules
 * itself again for each pass while m_running holds. succeed(), quiet() and fail() call stop()
 * first, so no further pass runs over an ending.
 */
#include "UnderlineModel.h"

namespace {

constexpr CubicBezier kDrawCurve{0.32, 0.72, 0, 1};
constexpr CubicBezier kSweepCurve{0.65, 0, 0.35, 1};
constexpr CubicBezier kWipeCurve{0.16, 1, 0.3, 1};
constexpr qint64 kDrawMs = 220;
constexpr qint64 kSweepMs = 1100;
constexpr qint64 kSlowSweepMs = 1520;
constexpr qint64 kSweepGapMs = 180;
constexpr qint64 kSlowAfterMs = 5000;
constexpr qint64 kFadeMs = 90;

} // namespace

UnderlineModel::UnderlineModel(bool reduceMotion, QObject *parent)
    : QObject(parent)
    , m_reduceMotion(reduceMotion)
    , m_startedAt(Clock::shared().monotonicMs())
{
}

qint64 UnderlineModel::now() const
{
    return Clock::shared().monotonicMs();
}

UnderlineModel::Frame UnderlineModel::frameAt(qint64 at) const
{
    Frame frame;
    frame.t = m_t.valueAt(at);
    frame.sweepWidth = m_sweepWidth.valueAt(at);
    frame.sweepAlpha = m_sweepAlpha.valueAt(at);
    frame.drawn = m_drawn.valueAt(at);
    frame.wipe = m_wipe.valueAt(at);
    frame.quietOut = m_quietOut.valueAt(at);
    frame.failed = m_failed.valueAt(at);
    frame.gone = m_gone.valueAt(at);
    frame.reduceMotion = m_reduceMotion;
    return frame;
}

bool UnderlineModel::isAnimating(qint64 at) const
{
    // Between two passes there is a gap of 180 ms in which no value moves; the running flag keeps
    // the answer true across it.
    if (m_running)
        return true;
    for (const AnimatedValue *value :
         {&m_t, &m_sweepWidth, &m_sweepAlpha, &m_drawn, &m_wipe, &m_quietOut, &m_failed, &m_gone}) {
        if (value->isMoving(at))
            return true;
    }
    return false;
}

void UnderlineModel::begin()
{
    if (m_reduceMotion) {
        // The full length is set at once and m_running stays false, so loop() is never scheduled.
        m_drawn.set(1);
        return;
    }
    m_drawn.animate(1, now(), kDrawMs, kDrawCurve);
    m_running = true;
    m_next = Clock::shared().callAfter(kDrawMs, this, [this] { loop(); });
}

void UnderlineModel::loop()
{
    // A call that still arrives after stop() ends here and schedules nothing.
    if (!m_running)
        return;
    const qint64 at = now();
    // Counted from construction, not from begin(). If begin() follows at once, passes start near
    // 220, 1500, 2780, 4060 and 5340 ms, and the last of these is the first slow one.
    const bool slow = at - m_startedAt > kSlowAfterMs;
    const qint64 duration = slow ? kSlowSweepMs : kSweepMs;
    // Back to the start before animating, since the previous pass ended at 1. With a width of 0.36
    // the highlight reaches from -0.38 to -0.02, just off the line.
    m_t.set(-0.38);
    m_sweepAlpha.set(slow ? 0.75 : 0.95);
    m_t.animate(1, at, duration, kSweepCurve);
    m_next = Clock::shared().callAfter(duration + kSweepGapMs, this, [this] { loop(); });
}

void UnderlineModel::stop()
{
    m_running = false;
    m_next.reset();
}

void UnderlineModel::succeed()
{
    stop();
    const qint64 at = now();
    if (m_reduceMotion) {
        m_gone.animate(1, at, kFadeMs, CubicBezier::linear());
        return;
    }
    m_t.animate(1, at, 160, kDrawCurve);
    m_sweepWidth.animate(0, at, 160, kDrawCurve);
    m_sweepAlpha.animate(1, at, 160, kDrawCurve);
    m_wipe.animate(1, at, 200, kWipeCurve, 120);
}

void UnderlineModel::quiet()
{
    stop();
    m_quietOut.animate(1, now(), kFadeMs, CubicBezier::linear());
}

void UnderlineModel::fail()
{
    stop();
    const qint64 at = now();
    m_sweepAlpha.animate(0, at, kFadeMs, CubicBezier::linear());
    m_failed.animate(1, at, 140, CubicBezier::linear());
    // The fade begins 1740 ms after the call: 140 ms for the colour change, then 1600 ms of hold.
    // The handle is kept in m_next, so stop() releases it as well.
    m_next = Clock::shared().callAfter(140 + 1600, this,
                                       [this] { m_gone.animate(1, now(), kFadeMs, CubicBezier::linear()); });
}
