#pragma once

#include <QString>

// The application's own data folder (named by the bundle identifier) and the modes of what lives there.
namespace AppPaths {

// The folder, created on demand with mode 0700. Resolved anew on every call so that tests can move HOME.
QString dataDir();

// The same folder's path without making it, for callers on a hot path that create it only when it is missing.
QString dataDirPath();

// dataDir() joined with a file name.
QString dataFile(const QString &name);

// Sets a file to owner read and write only (0600); false when it cannot.
bool restrictToOwner(const QString &path);

// The per-user runtime folder for sockets (XDG_RUNTIME_DIR, else a 0700 folder under the temp folder).
QString runtimeDir();

} // namespace AppPaths
