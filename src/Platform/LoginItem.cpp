#include "LoginItem.h"

#include "Support/SharedInstance.h"

namespace {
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
    return SharedInstance<LoginItem>::orDefault<NoLoginItem>();
}

void LoginItem::setShared(LoginItem *item)
{
    SharedInstance<LoginItem>::install(item);
}
