#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The desktop's own accessibility settings: the panel program each common desktop ships, chosen by the
// session's XDG_CURRENT_DESKTOP. The commands are fixed; nothing from outside goes into them.
namespace DesktopSettingsPanel {

// The program and its arguments for the desktops named (XDG_CURRENT_DESKTOP, colon-separated), when one of
// them has a panel that `findExecutable` finds; nothing otherwise.
std::optional<QStringList> accessibilityCommand(const QString &currentDesktops,
                                                const std::function<QString(const QString &)> &findExecutable);

// Starts the session's panel; false when the desktop has none or it could not be started.
bool openAccessibility();

} // namespace DesktopSettingsPanel
