/*
 * Derives the crash address from a base URL and reads two settings, writing to the defaults only
 * when no install identifier is stored yet.
 */
#include "CrashConfig.h"

#include "CloudConfig.h"
#include "Support/UserDefaults.h"

#include <QMutex>
#include <QUuid>

namespace CrashConfig {

QUrl endpoint(const QUrl &base)
{
    return CloudConfig::url(base, QStringLiteral("api/crash"));
}

QString installID(UserDefaults &defaults)
{
    // Shared by all callers, whatever defaults they pass: unlocked, two threads could both find
    // nothing and return different identifiers.
    static QMutex lock;
    QMutexLocker locker(&lock);
    if (const auto stored = defaults.stringValue(QStringLiteral("crashInstallID")))
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setString(QStringLiteral("crashInstallID"), made);
    return made;
}

bool reportingEnabled(UserDefaults &defaults)
{
    return defaults.boolValue(QStringLiteral("crashReportingEnabled")).value_or(true);
}

} // namespace CrashConfig
