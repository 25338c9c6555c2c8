/*
 * Decides which origin cloud addresses are built on and joins paths to it. baseURL() lets the
 * environment's value through only if acceptableOverride() agrees, which is acceptableOrigin()
 * narrowed to loopback names, and url() then appends a path to whatever base it is given.
 */
#include "CloudConfig.h"

#include "BuildConfig.h"
#include "Support/DebugLog.h"

namespace CloudConfig {

namespace {
bool isLoopback(const QString &host)
{
    return host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost");
}
} // namespace

bool acceptableOrigin(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (!url.path().isEmpty() && url.path() != QStringLiteral("/"))
        return false;
    if (url.scheme() == QStringLiteral("https"))
        return true;
    return url.scheme() == QStringLiteral("http") && isLoopback(url.host()) && url.port() > 0;
}

bool acceptableOverride(const QUrl &url)
{
    return acceptableOrigin(url) && isLoopback(url.host());
}

QUrl baseURL()
{
    static const QUrl base = [] {
        const QString override = qEnvironmentVariable(overrideVariable);
        if (!override.isEmpty()) {
            const QUrl candidate(override, QUrl::StrictMode);
            if (acceptableOverride(candidate))
                return candidate.adjusted(QUrl::StripTrailingSlash);
            DebugLog::log(QStringLiteral("cloud: base address override refused — using the built-in origin"));
        }
        return QUrl(QString::fromUtf8(BuildConfig::cloudBaseUrl)).adjusted(QUrl::StripTrailingSlash);
    }();
    return base;
}

QUrl url(const QUrl &base, const QString &path)
{
    QUrl result = base;
    QString joined = base.path();
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    QString tail = path;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    result.setPath(joined + tail);
    return result;
}

} // namespace CloudConfig
