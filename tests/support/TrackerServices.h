#pragma once

#include "Core/AppSettings.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Platform/Accessibility.h"
#include "Platform/AccessibilityStatus.h"
#include "Platform/EventTap.h"
#include "Platform/InputSources.h"
#include "Platform/Workspace.h"
#include "Support/Clock.h"

// The typing tracker's services as installed when it is made: the desktop backend's under a real desktop, the
// fakes alive at that moment, else the defaults.
inline TypingTracker::Services installedTrackerServices(AppSettings &settings = AppSettings::shared())
{
    return {EventTap::shared(),  Accessibility::shared(), AccessibilityStatus::shared(), settings,
            Workspace::shared(), InputSources::shared(),  Clock::shared()};
}
