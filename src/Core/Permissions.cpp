#include "Permissions.h"

#include "Platform/Accessibility.h"
#include "Support/UserDefaults.h"
#include "Platform/Workspace.h"

namespace {
const QString kDidPrompt = QStringLiteral("didPromptAccessibility");
} // namespace

namespace Permissions {

void requestAccessibility()
{
    // The desktop's switch is the prompt here, and it answers every time: once accessibility has been switched
    // off again, a settings page would only tell the user to do what this call does.
    UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.boolValue(kDidPrompt).value_or(false))
        defaults.setBool(kDidPrompt, true);
    Accessibility::shared().isProcessTrusted(true);
}

bool openAccessibilitySettings()
{
    Workspace &workspace = Workspace::shared();
    if (workspace.openAccessibilitySettings())
        return true;
    const QUrl url = accessibilitySettingsUrl();
    return url.isValid() && workspace.openUrl(url);
}

QUrl accessibilitySettingsUrl()
{
    return QUrl(QStringLiteral("help:gnome-help/a11y"));
}

} // namespace Permissions
