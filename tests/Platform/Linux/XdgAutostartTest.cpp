#include "BuildConfig.h"
#include "Platform/Linux/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(XdgAutostartTest, RegisterWritesTheEntryAndUnregisterRemovesIt)
{
    const QString path = XdgAutostart::entryPath();
    EXPECT_EQ(path, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/") +
                        QString::fromUtf8(BuildConfig::bundleIdentifier) + QStringLiteral(".desktop"));
    XdgAutostart item(QStringLiteral("/opt/velloq/bin/velloq"));
    EXPECT_EQ(item.registerApp(), std::nullopt);
    EXPECT_EQ(item.registerApp(), std::nullopt);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/velloq/bin/velloq\"\n"));

    EXPECT_EQ(item.unregisterApp(), std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    // Unregistering when not registered is no failure.
    EXPECT_EQ(item.unregisterApp(), std::nullopt);
}

TEST(XdgAutostartTest, ExecQuotesUnusualPaths)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/home/a b/velloq", "Exec=\"/home/a b/velloq\"\n"},
        {"/x/100%/velloq", "Exec=\"/x/100%%/velloq\"\n"},
        {"/x/$HOME/`v`", "Exec=\"/x/\\\\$HOME/\\\\`v\\\\`\"\n"},
        {"/x/\"q\"", "Exec=\"/x/\\\\\"q\\\\\"\"\n"},
        {"/x/back\\slash", "Exec=\"/x/back\\\\\\\\slash\"\n"},
    };
    for (const auto &[exe, line] : cases) {
        SCOPED_TRACE(exe);
        EXPECT_TRUE(XdgAutostart::entryText(QString::fromUtf8(exe)).contains(line))
            << XdgAutostart::entryText(QString::fromUtf8(exe)).toStdString();
    }
}

TEST(XdgAutostartTest, FailureIsDescribed)
{
    // A file where the autostart folder should be.
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart");
    QDir(folder).removeRecursively();
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostart item(QStringLiteral("/opt/velloq"));
    const auto error = item.registerApp();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    QFile::remove(folder);
}

TEST(DesktopEntryTest, HandlesTheCallbackScheme)
{
    QFile f(QStringLiteral(VELLOQ_SOURCE_DIR "/packaging/velloq.desktop"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/" + QByteArray(BuildConfig::urlScheme) + ";\n"));
    EXPECT_TRUE(text.contains("\nExec=velloq %u\n"));
}

TEST(DesktopEntryTest, RegisterScriptQuotesThePathAsTheAutostartEntryDoes)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // Characters that shell, sed and the entry format each treat specially.
    const QString folder = scratch.path() + QStringLiteral("/a \"b&c|d\\e$f%g`h");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString binary = folder + QStringLiteral("/velloq");
    QFile exe(binary);
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.path() + QStringLiteral("/data"));
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("bash"), {QStringLiteral(VELLOQ_SOURCE_DIR "/packaging/register-url-scheme.sh"), binary});
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

    QFile entry(scratch.path() + QStringLiteral("/data/applications/velloq.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    QByteArray execLine = XdgAutostart::entryText(binary);
    execLine = execLine.mid(execLine.indexOf("\nExec=") + 1);
    execLine = execLine.left(execLine.indexOf('\n'));
    EXPECT_TRUE(text.contains("\n" + execLine + " %u\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/" + QByteArray(BuildConfig::urlScheme) + ";\n"));
}

TEST(DesktopEntryTest, RegisterScriptWritesAPlainPathBareForOpenersThatDoNotUnquote)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString binary = scratch.path() + QStringLiteral("/bin-1.0/velloq");
    ASSERT_TRUE(QDir().mkpath(scratch.path() + QStringLiteral("/bin-1.0")));
    QFile exe(binary);
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.path() + QStringLiteral("/data"));
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("bash"), {QStringLiteral(VELLOQ_SOURCE_DIR "/packaging/register-url-scheme.sh"), binary});
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

    QFile entry(scratch.path() + QStringLiteral("/data/applications/velloq.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("\nExec=" + QFileInfo(binary).canonicalFilePath().toUtf8() + " %u\n")) << text.toStdString();
}
