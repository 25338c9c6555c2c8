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
    UserDefaults &defaults = UserDefaults::standard();
    if (defaults.boolValue(kDidPrompt).value_or(false)) {
        openAccessibilitySettings();
        return;
    }
    defaults.setBool(kDidPrompt, true);
    Accessibility::shared().isProcessTrusted(true);
}

void openAccessibilitySettings()
{
    const QUrl url = accessibilitySettingsUrl();
    if (!url.isValid())
        return;
    Workspace::shared().openUrl(url);
}

QUrl accessibilitySettingsUrl()
{
    return QUrl(QStringLiteral("help:gnome-help/a11y"));
}

} // namespace Permissions
