#pragma once

#include <QString>
#include <QUrl>

class UserDefaults;

// The crash report address, its switch, and the install identifier that every report carries.
namespace CrashConfig {

// The origin followed by "/api/crash".
QUrl endpoint(const QUrl &base);

// "crashInstallID"; made (upper-case UUID text) and stored on first use. One atomic get-or-create, so the
// crash reports, the usage uploads and the tester log never disagree.
QString installID(UserDefaults &defaults);

// "crashReportingEnabled": true unless it holds the Boolean false.
bool reportingEnabled(UserDefaults &defaults);

} // namespace CrashConfig
