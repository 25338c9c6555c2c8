#include "Accessibility.h"

#include "Support/SharedInstance.h"

#include <QThread>

namespace {

// Used until a desktop backend installs itself: nothing is reachable.
class NoAccessibility final : public Accessibility
{
public:
    bool isProcessTrusted(bool) override { return false; }
};

} // namespace

Accessibility &Accessibility::shared()
{
    return SharedInstance<Accessibility>::orDefault<NoAccessibility>();
}

void Accessibility::setShared(Accessibility *accessibility)
{
    SharedInstance<Accessibility>::install(accessibility);
}

void Accessibility::pause(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(ulong(milliseconds));
}
