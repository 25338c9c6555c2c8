#pragma once

#include <QString>
#include <QUrl>

class UserDefaults;

// The usage-event address, its switch and the install identifier.
namespace ImproveConfig {

// The origin followed by "/api/improve".
QUrl endpoint(const QUrl &base);

// "improveDataSharing", read on every call: true unless it holds the Boolean false.
bool enabled(UserDefaults &defaults);

// The same identifier as the crash reports'.
QString installID(UserDefaults &defaults);

} // namespace ImproveConfig
