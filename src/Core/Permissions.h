#pragma once

#include <QUrl>

// Asking for the accessibility permission: the first time through the desktop's own prompt, every later time
// by opening the desktop's accessibility settings. Main thread only.
namespace Permissions {

// When "didPromptAccessibility" is already true, opens the settings; otherwise sets it and asks with the prompt.
void requestAccessibility();

void openAccessibilitySettings();

// The address of the accessibility settings: the desktop help's page on assistive technologies, which says
// where to switch them on (Linux desktops have no common address for a settings panel).
QUrl accessibilitySettingsUrl();

} // namespace Permissions
