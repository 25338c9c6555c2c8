#pragma once

#include "Platform/LoginItem.h"

// The login item as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<bundle id>.desktop.
class XdgAutostart final : public LoginItem
{
public:
    // The executable the entry starts; empty means this process's own executable.
    explicit XdgAutostart(QString executable = {});

    std::optional<QString> registerApp() override;
    std::optional<QString> unregisterApp() override;

    // Where the entry lives (resolved anew each time, so tests can move XDG_CONFIG_HOME).
    static QString entryPath();
    // The entry's text for an executable.
    static QByteArray entryText(const QString &executable);

private:
    QString m_executable;
};
