#pragma once

#include "Platform/LoginItem.h"

#include <QStringList>

// Records register and unregister calls; can be made to fail. Installs itself as the shared login item.
class FakeLoginItem final : public LoginItem
{
public:
    FakeLoginItem();
    ~FakeLoginItem() override;

    std::optional<QString> registerApp() override;
    std::optional<QString> unregisterApp() override;

    // "register" / "unregister", in call order.
    QStringList calls;
    bool registered = false;
    // While set, every call fails with this description and changes nothing.
    std::optional<QString> failure;
};
