#include "FollowLanguage.h"

#include "Support/L10n.h"

void followLanguage(L10n &l10n, QObject *context, const std::function<void()> &update)
{
    update();
    QObject::connect(&l10n, &L10n::languageChanged, context, [update] { update(); });
}
