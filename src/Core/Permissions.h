#pragma once

#include <QUrl>

// Asking for the accessibility permission: every time by switching the desktop's accessibility on (what the
// prompt is on this desktop); "didPromptAccessibility" still records the first request. Main thread only.
namespace Permissions {

// Sets "didPromptAccessibility" and asks with the prompt.
void requestAccessibility();

// Opens the desktop's own accessibility settings where the desktop has them, else the desktop help's page on
// them; false when neither could be opened, so the caller can say where they are.
bool openAccessibilitySettings();

// The desktop help's page on assistive technologies, which says where to switch them on.
QUrl accessibilitySettingsUrl();

} // namespace Permissions
