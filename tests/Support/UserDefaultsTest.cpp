/*
 * Exercises the JSON-backed settings store through its file: values are usually written by one
 * UserDefaults object and read back by a second one on the same path. The rest covers what happens
 * around that file: moving unreadable or oversized documents aside, skipping needless saves,
 * removing leftover temporaries at load, and keeping values in memory when a save fails. Each test
 * has its own temporary folder, and the log is read to see what was reported and how often.
 */
#include "Support/DebugLog.h"
#include "Support/UserDefaults.h"
#include "LogWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

class UserDefaultsTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("defaults.json")); }
    // A failed assertion in here returns from this helper only, so the calling test goes on.
    void writeFile(const QByteArray &bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Lists the files the store has moved out of the way, which keep the original name and gain a
    // suffix after "unreadable-".
    QStringList asideFiles() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("defaults.json.unreadable-*")}, QDir::Files);
    }
    // A file that cannot be opened reads as empty, so tests that need to know whether it is there
    // ask QFileInfo::exists.
    static QByteArray read(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(UserDefaultsTest, TypedValuesKeepAbsentApartFromWrongKind)
{
    UserDefaults d(path());
    d.setBool(QStringLiteral("b"), true);
    d.setInteger(QStringLiteral("i"), 42);
    d.setDouble(QStringLiteral("f"), 2.5);
    d.setString(QStringLiteral("s"), QStringLiteral("text"));
    d.setStringList(QStringLiteral("l"), {QStringLiteral("de")});
    // The length is given because the first byte is zero and would end a C string at once.
    d.setData(QStringLiteral("d"), QByteArray("\x00\xff", 2));
    // The 250 ms are there to show that a stored date keeps its milliseconds.
    const QDateTime when(QDate(2025, 3, 1), QTime(8, 15, 30, 250), Qt::UTC);
    d.setDate(QStringLiteral("t"), when);

    // The first object is still alive here, so the values must have reached the file with each
    // setter and not in a destructor.
    UserDefaults again(path());
    EXPECT_EQ(again.boolValue(QStringLiteral("b")), true);
    EXPECT_EQ(again.integerValue(QStringLiteral("i")), 42);
    EXPECT_EQ(again.doubleValue(QStringLiteral("f")), 2.5);
    EXPECT_EQ(again.stringValue(QStringLiteral("s")), QStringLiteral("text"));
    EXPECT_EQ(again.stringListValue(QStringLiteral("l")), QStringList{QStringLiteral("de")});
    EXPECT_EQ(again.dataValue(QStringLiteral("d")), QByteArray("\x00\xff", 2));
    EXPECT_EQ(again.dateValue(QStringLiteral("t")), when);

    // Wrong kinds read as nothing but the key is present.
    EXPECT_EQ(again.boolValue(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(again.boolValue(QStringLiteral("f")), std::nullopt);
    EXPECT_EQ(again.stringValue(QStringLiteral("b")), std::nullopt);
    // 2.5 is not cut down to 2; a number with a fraction has no integer value.
    EXPECT_EQ(again.integerValue(QStringLiteral("f")), std::nullopt);
    EXPECT_EQ(again.stringListValue(QStringLiteral("s")), std::nullopt);
    // "text" is also valid Base64, so stored data must be marked in a way that sets it apart from
    // a plain string.
    EXPECT_EQ(again.dataValue(QStringLiteral("s")), std::nullopt);
    EXPECT_TRUE(again.contains(QStringLiteral("s")));
    EXPECT_FALSE(again.contains(QStringLiteral("missing")));
    EXPECT_EQ(again.boolValue(QStringLiteral("missing")), std::nullopt);
    // The numbers 0 and 1 are Booleans.
    EXPECT_EQ(again.boolValue(QStringLiteral("i")), std::nullopt);
    again.setInteger(QStringLiteral("one"), 1);
    EXPECT_EQ(again.boolValue(QStringLiteral("one")), true);

    again.remove(QStringLiteral("s"));
    EXPECT_FALSE(UserDefaults(path()).contains(QStringLiteral("s")));
    // Qt reports the owner's rights a second time as those of the current user. The point is that
    // group and others have none.
    EXPECT_EQ(QFileInfo(path()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(UserDefaultsTest, ChangedIsEmittedForWritesAndRealRemovals)
{
    UserDefaults d{QString()};
    QSignalSpy spy(&d, &UserDefaults::changed);
    d.setBool(QStringLiteral("a"), true);
    d.setBool(QStringLiteral("a"), true);
    d.remove(QStringLiteral("a"));
    d.remove(QStringLiteral("a"));
    // Both writes are announced, even the one that repeats the value, but only the first removal
    // is: two plus one makes three. Index 2 is therefore the removal.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toString(), QStringLiteral("a"));
}

TEST_F(UserDefaultsTest, AssigningTheStoredValueAgainLeavesTheFileAlone)
{
    UserDefaults d{path()};
    d.setStringList(QStringLiteral("AppleLanguages"), {QStringLiteral("de")});
    d.setString(QStringLiteral("crashInstallID"), QStringLiteral("X"));
    // Marked with an old time: any save would give it a new one.
    const QByteArray saved = read(path());
    {
        // setFileTime needs an open file, and ReadWrite opens it without emptying it.
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(1), QFileDevice::FileModificationTime));
    }

    d.setStringList(QStringLiteral("AppleLanguages"), {QStringLiteral("de")});
    d.setString(QStringLiteral("crashInstallID"), QStringLiteral("X"));
    // Only the save is skipped for an equal value. The changed signal is still sent, as the test
    // before this one shows.
    EXPECT_EQ(QFileInfo(path()).lastModified(), QDateTime::fromSecsSinceEpoch(1)) << "nothing was written";

    d.setString(QStringLiteral("crashInstallID"), QStringLiteral("Y"));
    EXPECT_NE(QFileInfo(path()).lastModified(), QDateTime::fromSecsSinceEpoch(1));
    EXPECT_NE(read(path()), saved);
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsMovedAsideNeverOverwritten)
{
    // A document cut off in the middle, valid JSON whose root is not an object, and bytes that are
    // not JSON.
    const QByteArray cases[] = {QByteArray("{\"launchAtLogin\": tru"), QByteArray("[1, 2]"),
                                QByteArray("\xff\xfe garbage")};
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        // Clears what the previous round set aside, so that the count of one below holds in each
        // round.
        for (const QString &f : asideFiles())
            QFile::remove(dir.filePath(f));
        writeFile(bytes);
        const QString logBefore = DebugLog::tail();

        UserDefaults d(path());
        EXPECT_TRUE(d.snapshot().isEmpty());
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(read(dir.filePath(aside[0])), bytes);
        // The file was moved and not copied, so the path is free for the next save.
        EXPECT_FALSE(QFileInfo::exists(path()));

        // Takes the text added since the earlier reading. This works as long as tail() has only
        // grown and dropped nothing from its start.
        const QString added = DebugLog::tail().mid(logBefore.size());
        EXPECT_EQ(added.count(QLatin1Char('\n')), 1);
        EXPECT_TRUE(added.contains(QStringLiteral("defaults: unreadable settings file — moved aside to ")));

        // The first write after the move creates a new file and must leave the one set aside
        // untouched.
        d.setBool(QStringLiteral("showHUD"), false);
        EXPECT_EQ(read(dir.filePath(aside[0])), bytes);
        EXPECT_EQ(UserDefaults(path()).boolValue(QStringLiteral("showHUD")), false);
    }
}

TEST_F(UserDefaultsTest, TwoUnreadableFilesInOneSecondAreBothKept)
{
    writeFile("first broken");
    UserDefaults a(path());
    writeFile("second broken");
    // Both loads normally fall within one second, so a name built from the time alone would clash
    // and one of the two files would be lost.
    UserDefaults b(path());
    QStringList contents;
    for (const QString &f : asideFiles())
        contents << QString::fromUtf8(read(dir.filePath(f)));
    contents.sort();
    EXPECT_EQ(contents, (QStringList{QStringLiteral("first broken"), QStringLiteral("second broken")}));
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing)
{
    UserDefaults d(path());
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. d is shared by
        // reference and outlives them, since they are joined below.
        workers.emplace_back([&d, t] {
            for (int i = 0; i < 50; ++i)
                d.setInteger(QStringLiteral("k%1_%2").arg(t).arg(i), i);
        });
    }
    for (auto &w : workers)
        w.join();
    UserDefaults again(path());
    // 4 threads with 50 distinct keys each make 200, so a single lost update would show in the
    // count.
    EXPECT_EQ(again.snapshot().size(), 200);
    EXPECT_EQ(again.integerValue(QStringLiteral("k3_49")), 49);
}

TEST_F(UserDefaultsTest, AFailedSaveIsLoggedOncePerStreakWithoutTheValues)
{
    // A regular file where the folder should be: no save can succeed, whoever runs the test.
    const QString folder = dir.filePath(QStringLiteral("settings"));
    const QString file = folder + QStringLiteral("/defaults.json");
    auto blockFolder = [&] {
        QFile f(folder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    blockFolder();
    // Starts watching before the store exists, so the first failure is counted too.
    const LogWatch log;
    UserDefaults d(file);
    d.setString(QStringLiteral("cloudEmail"), QStringLiteral("secret-value-1"));
    d.setBool(QStringLiteral("showHUD"), false);
    d.remove(QStringLiteral("showHUD"));
    // Three changes fail to save in a row, and only the first of them is logged.
    EXPECT_EQ(log.count(QStringLiteral("defaults: cannot save settings to ") + file), 1) << log.text().toStdString();
    EXPECT_EQ(d.stringValue(QStringLiteral("cloudEmail")), QStringLiteral("secret-value-1")) << "kept in memory";

    // The next save that succeeds writes everything and ends the streak; a new failure is told again.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    d.setInteger(QStringLiteral("n"), 1);
    // This value was set while saving was impossible. Finding it in the file shows that a save
    // writes the whole store and not just the latest change.
    EXPECT_EQ(UserDefaults(file).stringValue(QStringLiteral("cloudEmail")), QStringLiteral("secret-value-1"));
    EXPECT_EQ(log.count(QStringLiteral("defaults: settings saved again to ") + file), 1);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    blockFolder();
    d.setInteger(QStringLiteral("n"), 2);
    d.setInteger(QStringLiteral("n"), 3);
    // Five failed changes in two streaks give two lines in total.
    EXPECT_EQ(log.count(QStringLiteral("defaults: cannot save settings to ")), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("secret-value"))) << log.text().toStdString();
}

TEST_F(UserDefaultsTest, AFileBeyondTheSizeLimitIsSetAsideAndNeverWritten)
{
    // A valid document just past the limit, and one just within it.
    const auto documentOf = [](qint64 size) {
        const QByteArray frame = "{\"k\": \"\"}";
        return QByteArray("{\"k\": \"") + QByteArray(size - frame.size(), 'x') + "\"}";
    };
    const QByteArray large = documentOf(UserDefaults::maxFileBytes + 1);
    writeFile(large);
    const LogWatch log;
    {
        UserDefaults d(path());
        EXPECT_TRUE(d.snapshot().isEmpty());
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(QFileInfo(dir.filePath(aside[0])).size(), large.size()) << "moved, not rewritten";
        EXPECT_TRUE(log.contains(QStringLiteral("defaults: settings file over 4 MiB — moved aside to ")));
    }
    writeFile(documentOf(UserDefaults::maxFileBytes));
    UserDefaults d(path());
    // The limit itself is still accepted, and without the 9 bytes of frame the string has
    // maxFileBytes - 9 characters.
    ASSERT_EQ(d.stringValue(QStringLiteral("k"))->size(), UserDefaults::maxFileBytes - 9);

    // A change that would make a file the next start refuses leaves the last saved one in place.
    d.remove(QStringLiteral("k"));
    const QByteArray saved = read(path());
    // The value alone is as long as the limit, so with its key and quotes the document would be
    // too large. The save fails and the file keeps its earlier content.
    d.setString(QStringLiteral("k"), QString(UserDefaults::maxFileBytes, QLatin1Char('y')));
    EXPECT_EQ(read(path()), saved);
    EXPECT_TRUE(log.contains(QStringLiteral("defaults: cannot save settings to ")));
    EXPECT_EQ(asideFiles().size(), 1);
}

TEST_F(UserDefaultsTest, TemporariesLeftByAnInterruptedSaveAreRemovedAtLoad)
{
    struct Case
    {
        const char *name;
        bool kept;
    };
    // What goes is the settings file's own name plus a dot and six letters or digits. A suffix of
    // another length, one with a hyphen, or another base name stays.
    const Case cases[] = {
        {"defaults.json.a1B2c3", false},       {"defaults.json.QWERTY", false},
        {"defaults.json.unreadable-20250301081530", true}, {"defaults.json.bak", true},
        {"defaults.json.a1-2c3", true},         {"tester.log.a1B2c3", true},
    };
    for (const Case &c : cases) {
        QFile f(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"partial\": ");
    }
    writeFile("{\"showHUD\": false}");
    // The clean-up happens in the constructor, and the partial files beside it do not disturb
    // loading the real one.
    UserDefaults d(path());
    EXPECT_EQ(d.boolValue(QStringLiteral("showHUD")), false);
    for (const Case &c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.name))), c.kept) << c.name;
}
