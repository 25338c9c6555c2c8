/*
 * Checks where the data and runtime folders lie and that they are closed to other users. The
 * runtime folder is XDG_RUNTIME_DIR when set, otherwise a folder per user under TMPDIR, and a
 * folder inside the data folder when that shared name is taken by a link or another user. The
 * tests change these variables for the whole process and set them back at the end, so they must
 * not run alongside others in the same process.
 */
#include "BuildConfig.h"
#include "Support/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
mode_t modeOf(const QString &path)
{
    struct stat info = {};
    // lstat describes a link itself and not its target. The mask drops the file type, and a
    // missing path gives 0, which none of the checks expects.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}
} // namespace

TEST(AppPathsTest, DataFolderIsNamedByTheBundleAndPrivate)
{
    const QString dir = AppPaths::dataDir();
    EXPECT_EQ(dir, qEnvironmentVariable("XDG_DATA_HOME") + QLatin1Char('/') +
                       QString::fromUtf8(BuildConfig::bundleIdentifier));
    EXPECT_EQ(modeOf(dir), 0700u);
    // Recreated when it goes away.
    QDir(dir).removeRecursively();
    // Asking for a file's path has to bring the folder back, though nothing is written yet.
    EXPECT_EQ(AppPaths::dataFile(QStringLiteral("x.json")), dir + QStringLiteral("/x.json"));
    EXPECT_EQ(modeOf(dir), 0700u);

    QFile f(AppPaths::dataFile(QStringLiteral("x.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ::chmod(QFile::encodeName(f.fileName()).constData(), 0644);
    // The file was opened up to 0644 just before, so 0600 can only come from this call and not
    // from the umask.
    EXPECT_TRUE(AppPaths::restrictToOwner(f.fileName()));
    EXPECT_EQ(modeOf(f.fileName()), 0600u);
}

TEST(AppPathsTest, RuntimeFolderWithoutXdgRuntimeDir)
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    // A runtime folder given by the environment is returned as it is.
    EXPECT_EQ(AppPaths::runtimeDir(), QString::fromUtf8(savedRuntime));

    QTemporaryDir temp;
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // The user id in the name keeps users who share one temp folder apart.
    const QString shared = temp.path() + QStringLiteral("/velloq-") + QString::number(::getuid());
    EXPECT_EQ(AppPaths::runtimeDir(), shared);
    EXPECT_EQ(modeOf(shared), 0700u);

    // A folder of ours left open to others is closed again.
    ::chmod(QFile::encodeName(shared).constData(), 0755);
    EXPECT_EQ(AppPaths::runtimeDir(), shared);
    EXPECT_EQ(modeOf(shared), 0700u);

    // Giving a folder to another user takes root, so this branch is skipped in an ordinary run.
    if (::getuid() == 0) {
        // Someone else made the shared name first: the private folder under the data folder serves instead.
        ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
        EXPECT_EQ(AppPaths::runtimeDir(), AppPaths::dataDir() + QStringLiteral("/runtime"));
        EXPECT_EQ(modeOf(AppPaths::runtimeDir()), 0700u);
    }
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    // qgetenv returns a null array for an unset variable, which tells it apart from an empty one,
    // so TMPDIR ends up unset again and not set to nothing.
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
}

TEST(AppPathsTest, ALinkInPlaceOfTheRuntimeFolderIsNeitherFollowedNorUsed)
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    QTemporaryDir temp;
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));

    // Someone put a link under the shared name, pointing at one of the user's files.
    const QString target = temp.path() + QStringLiteral("/notes.txt");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::chmod(QFile::encodeName(target).constData(), 0644);
    const QString shared = temp.path() + QStringLiteral("/velloq-") + QString::number(::getuid());
    ASSERT_TRUE(QFile::link(target, shared));

    EXPECT_EQ(AppPaths::runtimeDir(), AppPaths::dataDir() + QStringLiteral("/runtime"));
    // A chmod on the shared name would follow the link and change the mode of the user's file, so
    // the unchanged 0644 shows that none happened.
    EXPECT_EQ(modeOf(target), 0644u);

    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
}
