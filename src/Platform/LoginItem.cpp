#include "LoginItem.h"

#include "Platform/Linux/XdgAutostart.h"

namespace {
LoginItem *g_override = nullptr;
} // namespace

LoginItem &LoginItem::shared()
{
    static XdgAutostart fallback;
    return g_override ? *g_override : fallback;
}

void LoginItem::setShared(LoginItem *item)
{
    g_override = item;
}
