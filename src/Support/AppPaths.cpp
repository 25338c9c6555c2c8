#include "AppPaths.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
    return ensureOwnerDir(QDir::tempPath() + QStringLiteral("/velloq-") + QString::number(::getuid()));
}

} // namespace AppPaths
