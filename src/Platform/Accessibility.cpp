#include "Accessibility.h"

#include <QThread>

namespace {

// Used until a desktop backend installs itself: nothing is reachable.
class NoAccessibility final : public Accessibility
{
public:
    bool isProcessTrusted(bool) override { return false; }
};

Accessibility *g_override = nullptr;

} // namespace

Accessibility &Accessibility::shared()
{
    static NoAccessibility fallback;
    return g_override ? *g_override : fallback;
}

void Accessibility::setShared(Accessibility *accessibility)
{
    g_override = accessibility;
}

void Accessibility::pause(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(ulong(milliseconds));
}
