/*
 * Acts as the shared login item while alive and logs each call before deciding its outcome, so
 * failed attempts appear in the log too.
 */
#include "FakeLoginItem.h"

FakeLoginItem::FakeLoginItem()
{
    LoginItem::setShared(this);
}

FakeLoginItem::~FakeLoginItem()
{
    LoginItem::setShared(nullptr);
}

std::optional<QString> FakeLoginItem::registerApp()
{
    calls << QStringLiteral("register");
    // Returns before registered changes; nullopt means success.
    if (failure)
        return failure;
    registered = true;
    return std::nullopt;
}

std::optional<QString> FakeLoginItem::unregisterApp()
{
    calls << QStringLiteral("unregister");
    if (failure)
        return failure;
    registered = false;
    return std::nullopt;
}
