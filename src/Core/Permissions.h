#pragma once

#include <QUrl>

// Asking for the accessibility permission: every time by switching the desktop's accessibility on (what the
// prompt is on this desktop); "didPromptAccessibility" still records the first request. Main thread only.
namespace Permissions {

// Sets "didPromptAccessibility" and asks with the prompt.
void requestAccessibility();

void openAccessibilitySettings();

// The address of the accessibility settings: the desktop help's page on assistive technologies, which says
// where to switch them on (Linux desktops have no common address for a settings panel).
QUrl accessibilitySettingsUrl();

} // namespace Permissions
