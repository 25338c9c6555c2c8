#include "EventTap.h"

#include <QThread>

namespace {

// Used until a desktop backend installs itself: no events are seen and none can be posted.
class NoEventTap final : public EventTap
{
};

EventTap *g_override = nullptr;

} // namespace

EventTap &EventTap::shared()
{
    static NoEventTap fallback;
    return g_override ? *g_override : fallback;
}

void EventTap::setShared(EventTap *tap)
{
    g_override = tap;
}

void EventTap::pace(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(ulong(milliseconds));
}
