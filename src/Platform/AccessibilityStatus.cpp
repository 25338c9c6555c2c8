#include "AccessibilityStatus.h"

namespace {

// Used until a desktop backend installs itself: nothing is known and nothing changes.
class NoAccessibilityStatus final : public AccessibilityStatus
{
public:
    std::optional<bool> isEnabled() const override { return std::nullopt; }
};

AccessibilityStatus *g_override = nullptr;

} // namespace

AccessibilityStatus &AccessibilityStatus::shared()
{
    static NoAccessibilityStatus fallback;
    return g_override ? *g_override : fallback;
}

void AccessibilityStatus::setShared(AccessibilityStatus *status)
{
    g_override = status;
}
