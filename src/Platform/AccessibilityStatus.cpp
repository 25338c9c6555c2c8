#include "AccessibilityStatus.h"

#include "Support/SharedInstance.h"

namespace {

// Used until a desktop backend installs itself: nothing is known and nothing changes.
class NoAccessibilityStatus final : public AccessibilityStatus
{
public:
    std::optional<bool> isEnabled() const override { return std::nullopt; }
};

} // namespace

AccessibilityStatus &AccessibilityStatus::shared()
{
    return SharedInstance<AccessibilityStatus>::orDefault<NoAccessibilityStatus>();
}

void AccessibilityStatus::setShared(AccessibilityStatus *status)
{
    SharedInstance<AccessibilityStatus>::install(status);
}
