#include "AppPaths.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr QFile::Permissions ownerOnlyDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString ensureOwnerDir(const QString &path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, ownerOnlyDir);
    return path;
}
} // namespace

namespace AppPaths {

QString dataDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString id = QString::fromUtf8(BuildConfig::bundleIdentifier);
    return ensureOwnerDir(base + QLatin1Char('/') + (id.isEmpty() ? QStringLiteral("Velloq") : id));
}

QString dataFile(const QString &name)
{
    return dataDir() + QLatin1Char('/') + name;
}

bool restrictToOwner(const QString &path)
{
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString runtimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return xdg;
    const QString shared = ensureOwnerDir(QDir::tempPath() + QStringLiteral("/velloq-") + QString::number(::getuid()));
    // Anyone can make that name in the temp folder first; only a real folder of ours, closed to others, serves.
    struct stat info = {};
    if (::lstat(QFile::encodeName(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid() && (info.st_mode & 077) == 0)
        return shared;
    return ensureOwnerDir(dataDir() + QStringLiteral("/runtime"));
}

} // namespace AppPaths
