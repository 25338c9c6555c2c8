#include "LoginItem.h"

namespace {
LoginItem *g_override = nullptr;

// Until a desktop backend is installed, launching at login cannot be arranged.
class NoLoginItem final : public LoginItem
{
public:
    std::optional<QString> registerApp() override { return QStringLiteral("no login-item service"); }
    std::optional<QString> unregisterApp() override { return QStringLiteral("no login-item service"); }
};
} // namespace

LoginItem &LoginItem::shared()
{
    static NoLoginItem fallback;
    return g_override ? *g_override : fallback;
}

void LoginItem::setShared(LoginItem *item)
{
    g_override = item;
}
