#pragma once

#include <QString>
#include <QUrl>

// The cloud service's origin and the addresses formed from it.
namespace CloudConfig {

// Environment variable that points the program at another origin: an https address, or a loopback
// stand-in (http://127.0.0.1:<port> or http://localhost:<port>). Anything else is ignored.
inline constexpr const char *overrideVariable = "VELLOQ_CLOUD_BASE_URL";

// The origin, made once at first use: the override when acceptable, else the build setting.
QUrl baseURL();

// Whether an address may serve as the origin: https with a host, or http on a loopback name with a port;
// no path, query, fragment or user information.
bool acceptableOrigin(const QUrl &url);

// base followed by the given path components ("api", "sync/velloq"), one "/" between the parts.
QUrl url(const QUrl &base, const QString &path);

} // namespace CloudConfig
