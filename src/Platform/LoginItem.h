#pragma once

#include <QString>
#include <optional>

// Starting the program when the user logs in.
class LoginItem
{
public:
    virtual ~LoginItem() = default;

    static LoginItem &shared();
    // Installs a replacement (tests and the desktop backend); nullptr restores the default, which reports
    // every change as failed. Caller owns it.
    static void setShared(LoginItem *item);

    // Each answers nothing on success, else a description of what failed.
    virtual std::optional<QString> registerApp() = 0;
    virtual std::optional<QString> unregisterApp() = 0;
};
