#include "EventTap.h"

#include "Support/SharedInstance.h"

#include <QThread>

namespace {

// Used until a desktop backend installs itself: no events are seen and none can be posted.
class NoEventTap final : public EventTap
{
};

} // namespace

EventTap &EventTap::shared()
{
    return SharedInstance<EventTap>::orDefault<NoEventTap>();
}

void EventTap::setShared(EventTap *tap)
{
    SharedInstance<EventTap>::install(tap);
}

void EventTap::pace(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(ulong(milliseconds));
}
