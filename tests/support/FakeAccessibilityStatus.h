#pragma once

#include "Platform/AccessibilityStatus.h"

#include <atomic>

// The desktop's accessibility switch as a test sets it; each change is announced at once, as the bus does.
class FakeAccessibilityStatus final : public AccessibilityStatus
{
public:
    FakeAccessibilityStatus() { AccessibilityStatus::setShared(this); }
    ~FakeAccessibilityStatus() override { AccessibilityStatus::setShared(nullptr); }

    std::optional<bool> isEnabled() const override { return m_enabled.load(); }

    void set(bool enabled)
    {
        if (m_enabled.exchange(enabled) != enabled)
            emit changed(enabled);
    }

private:
    std::atomic<bool> m_enabled{true};
};
