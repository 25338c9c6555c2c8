/*
 * Supplies the usage-event address and switch, and borrows the install identifier from
 * CrashConfig.
 */
#include "ImproveConfig.h"

#include "CloudConfig.h"
#include "CrashConfig.h"
#include "Support/UserDefaults.h"

namespace ImproveConfig {

QUrl endpoint(const QUrl &base)
{
    return CloudConfig::url(base, QStringLiteral("api/improve"));
}

bool enabled(UserDefaults &defaults)
{
    return defaults.boolValue(QStringLiteral("improveDataSharing")).value_or(true);
}

QString installID(UserDefaults &defaults)
{
    // Takes that function's lock, so the upload thread may call this too.
    return CrashConfig::installID(defaults);
}

} // namespace ImproveConfig
