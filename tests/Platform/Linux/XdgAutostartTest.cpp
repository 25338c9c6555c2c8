/*
 * Checks the autostart entry written by XdgAutostart, the packaged desktop entry, and the script
 * that registers the URL scheme for an executable. The autostart tests work in the real
 * XDG_CONFIG_HOME of the process and delete the autostart folder there, so the variable must name
 * a folder that may be emptied. The script tests run bash against a temporary data folder and
 * compare the Exec line with the one from entryText(), which ties the two implementations of the
 * quoting rules together.
 */
#include "BuildConfig.h"
#include "Platform/Linux/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

TEST(XdgAutostartTest, RegisterWritesTheEntryAndUnregisterRemovesIt)
{
    const QString path = XdgAutostart::entryPath();
    EXPECT_EQ(path, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/") +
                        QString::fromUtf8(BuildConfig::bundleIdentifier) + QStringLiteral(".desktop"));
    XdgAutostart item(QStringLiteral("/opt/velloq/bin/velloq"));
    EXPECT_EQ(item.registerApp(), std::nullopt);
    // An empty optional means success, and registering over an existing entry has to succeed as
    // well.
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
    // Two layers of escaping meet here. Inside the quoted argument a quote, backquote, dollar or
    // backslash gets a backslash, and the entry format then doubles each backslash in the string.
    // So $ is written with two backslashes before it, and one backslash becomes four. A percent
    // sign is doubled because it would otherwise start a field code.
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
    // An earlier test may have left a folder here, and the blocker could not be opened as a file
    // under the same name.
    QDir(folder).removeRecursively();
    // Opening a file does not create its parent folder.
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostart item(QStringLiteral("/opt/velloq"));
    const auto error = item.registerApp();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    // Left in place, the blocker would make later registrations in this config folder fail too.
    QFile::remove(folder);
}

TEST(DesktopEntryTest, HandlesTheCallbackScheme)
{
    QFile f(QStringLiteral(VELLOQ_SOURCE_DIR "/packaging/velloq.desktop"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/" + QByteArray(BuildConfig::urlScheme) + ";\n"));
    // %u is the field code that the opener replaces with the URL.
    EXPECT_TRUE(text.contains("\nExec=velloq %u\n"));
}

// Runs the registration script for an (empty) executable at <scratch>/<folder>/velloq and returns the handler
// entry it wrote, or nothing when it failed.
std::optional<QByteArray> registeredEntry(const QTemporaryDir &scratch, const QString &folder, QString *binaryOut)
{
    const QString dir = scratch.path() + QLatin1Char('/') + folder;
    const QString binary = dir + QStringLiteral("/velloq");
    QFile exe(binary);
    // The order matters: the folder has to exist before the file in it can be created.
    if (!QDir().mkpath(dir) || !exe.open(QIODevice::WriteOnly))
        return std::nullopt;
    exe.close();
    exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    *binaryOut = binary;

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable is changed for the child process only, so the script writes into the scratch
    // folder while the test process keeps its own data folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.path() + QStringLiteral("/data"));
    script.setProcessEnvironment(env);
    // The path travels as an argument of its own and no shell parses it on the way, so quotes,
    // dollars and backslashes reach the script unchanged.
    script.start(QStringLiteral("bash"), {QStringLiteral(VELLOQ_SOURCE_DIR "/packaging/register-url-scheme.sh"), binary});
    // A script that does not start or takes longer than 30 seconds fails here as well as one with
    // a nonzero exit code. Its error output is recorded, since the caller sees just an empty
    // optional.
    if (!script.waitForFinished(30000) || script.exitCode() != 0) {
        ADD_FAILURE() << script.readAllStandardError().toStdString();
        return std::nullopt;
    }
    QFile entry(scratch.path() + QStringLiteral("/data/applications/velloq.desktop"));
    if (!entry.open(QIODevice::ReadOnly))
        return std::nullopt;
    return entry.readAll();
}

TEST(DesktopEntryTest, RegisterScriptQuotesThePathAsTheAutostartEntryDoes)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QString binary;
    // Characters that shell, sed and the entry format each treat specially.
    const std::optional<QByteArray> text = registeredEntry(scratch, QStringLiteral("a \"b&c|d\\e$f%g`h"), &binary);
    ASSERT_TRUE(text);
    QByteArray execLine = XdgAutostart::entryText(binary);
    // The search includes the line break so that it matches at a line start; the + 1 then drops
    // that break, and the next line cuts at the following one.
    execLine = execLine.mid(execLine.indexOf("\nExec=") + 1);
    execLine = execLine.left(execLine.indexOf('\n'));
    // The handler entry has the same quoted path, followed by the URL field that the autostart
    // entry lacks.
    EXPECT_TRUE(text->contains("\n" + execLine + " %u\n")) << text->toStdString();
    EXPECT_TRUE(text->contains("\nMimeType=x-scheme-handler/" + QByteArray(BuildConfig::urlScheme) + ";\n"));
}

TEST(DesktopEntryTest, RegisterScriptWritesAPlainPathBareForOpenersThatDoNotUnquote)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QString binary;
    const std::optional<QByteArray> text = registeredEntry(scratch, QStringLiteral("bin-1.0"), &binary);
    ASSERT_TRUE(text);
    // The expected path has its symbolic links resolved and stands without quotes.
    EXPECT_TRUE(text->contains("\nExec=" + QFileInfo(binary).canonicalFilePath().toUtf8() + " %u\n")) << text->toStdString();
}
