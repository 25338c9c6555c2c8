/*
 * Maps the session's desktop names to a settings program through a fixed table and starts that
 * program as a process of its own. The lookup gets the names and the program finder as parameters
 * and starts nothing. The opening function passes it the environment variable and the PATH search,
 * then launches what comes back.
 */
#include "DesktopSettingsPanel.h"

#include <QProcess>
#include <QStandardPaths>

namespace DesktopSettingsPanel {

namespace {

struct Panel
{
    const char *desktop; // as XDG_CURRENT_DESKTOP names it, lower case
    const char *program;
    const char *argument; // nullptr: none
};

constexpr Panel panels[] = {
    {"gnome", "gnome-control-center", "universal-access"},
    {"unity", "gnome-control-center", "universal-access"},
    {"budgie", "gnome-control-center", "universal-access"},
    {"kde", "systemsettings", "kcm_access"},
    {"xfce", "xfce4-accessibility-settings", nullptr},
    {"mate", "mate-at-properties", nullptr},
    {"x-cinnamon", "cinnamon-settings", "accessibility"},
    {"lxqt", "lxqt-config-accessibility", nullptr},
};

} // namespace

std::optional<QStringList> accessibilityCommand(const QString &currentDesktops,
                                                const std::function<QString(const QString &)> &findExecutable)
{
    // The session's order of names decides, not the table's: "ubuntu:GNOME" gives "ubuntu", which
    // matches no row, then "gnome", which yields gnome-control-center with universal-access.
    for (const QString &desktop : currentDesktops.toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        for (const Panel &panel : panels) {
            if (desktop != QLatin1String(panel.desktop))
                continue;
            const QString program = findExecutable(QString::fromLatin1(panel.program));
            // A program that is not installed does not end the search, since a later name may
            // still have one.
            if (program.isEmpty())
                continue;
            QStringList command{program};
            if (panel.argument)
                command << QString::fromLatin1(panel.argument);
            return command;
        }
    }
    return std::nullopt;
}

bool openAccessibility()
{
    const auto command = accessibilityCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), [](const QString &name) {
        return QStandardPaths::findExecutable(name);
    });
    if (!command)
        return false;
    return QProcess::startDetached(command->first(), command->mid(1));
}

} // namespace DesktopSettingsPanel
