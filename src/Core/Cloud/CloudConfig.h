#pragma once

#include <QString>
#include <QUrl>

// The cloud service's origin and the addresses formed from it.
namespace CloudConfig {

// Environment variable that points the program at a loopback stand-in (http://127.0.0.1:<port> or
// http://localhost:<port>). Anything else is ignored: the bearer token goes to whatever origin this names,
// so another service is a build setting, never something the environment can choose.
inline constexpr const char *overrideVariable = "VELLOQ_CLOUD_BASE_URL";

// The origin, made once at first use: the override when acceptable, else the build setting.
QUrl baseURL();

// Whether an address may serve as the origin: https with a host, or http on a loopback name with a port;
// no path, query, fragment or user information.
bool acceptableOrigin(const QUrl &url);

// Whether an address may come from the environment: an acceptable origin on a loopback name.
bool acceptableOverride(const QUrl &url);

// base followed by the given path components ("api", "sync/velloq"), one "/" between the parts.
QUrl url(const QUrl &base, const QString &path);

} // namespace CloudConfig
