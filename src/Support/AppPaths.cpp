#include "AppPaths.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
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

QString dataDirPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString id = QString::fromUtf8(BuildConfig::bundleIdentifier);
    return base + QLatin1Char('/') + (id.isEmpty() ? QStringLiteral("Velloq") : id);
}

QString dataDir()
{
    return ensureOwnerDir(dataDirPath());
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
    const QString shared = QDir::tempPath() + QStringLiteral("/velloq-") + QString::number(::getuid());
    const QByteArray name = QFile::encodeName(shared);
    ::mkdir(name.constData(), 0700);
    // Anyone can make that name in the temp folder first; only a real folder of ours serves, and nothing is
    // changed through a link that someone else put there.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info = {};
        const bool ours = ::fstat(fd, &info) == 0 && info.st_uid == ::getuid() &&
                          ((info.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
        ::close(fd);
        if (ours)
            return shared;
    }
    return ensureOwnerDir(dataDir() + QStringLiteral("/runtime"));
}

} // namespace AppPaths
