/*
 * Checks which accessibility settings command is chosen for a desktop name, using a fake program
 * lookup so that the result does not depend on the machine running the test.
 */
#include "Platform/Linux/DesktopSettingsPanel.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(DesktopSettingsPanel, TheSessionsDesktopPicksItsOwnInstalledPanel)
{
    // Three panels are installed at once, so only the desktop name can decide between them. In
    // "ubuntu:GNOME" the first entry has no panel and the second one matches.
    const QSet<QString> installed{QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings"),
                                  QStringLiteral("xfce4-accessibility-settings")};
    const auto find = [&](const QString &name) { return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString(); };
    const struct
    {
        const char *desktops;
        QStringList command;
    } cases[] = {
        {"GNOME", {QStringLiteral("/usr/bin/gnome-control-center"), QStringLiteral("universal-access")}},
        {"ubuntu:GNOME", {QStringLiteral("/usr/bin/gnome-control-center"), QStringLiteral("universal-access")}},
        {"KDE", {QStringLiteral("/usr/bin/systemsettings"), QStringLiteral("kcm_access")}},
        {"XFCE", {QStringLiteral("/usr/bin/xfce4-accessibility-settings")}},
        // A desktop whose panel is not installed, one without a panel, and no desktop at all.
        {"MATE", {}},
        {"openbox", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desktops);
        const auto command = DesktopSettingsPanel::accessibilityCommand(QString::fromLatin1(c.desktops), find);
        // No command is compared as an empty list, which is what the last three rows expect.
        EXPECT_EQ(command.value_or(QStringList{}), c.command);
    }
}
