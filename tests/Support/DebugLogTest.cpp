/*
 * Checks the debug log: the form of its lines, the rotation into one older generation, the joined
 * tail, the gate for user text, and what happens when the file is moved, replaced or cannot be
 * written. A virtual clock holds the time at 2025-03-01T08:15:30Z until a test advances it, so
 * whole lines can be compared byte for byte. The tests share one data folder and the state inside
 * DebugLog, so both generations are deleted before each test, and a test that blocks the folder or
 * opens the gate has to undo that itself.
 */
#include "Support/DebugLog.h"
#include "Support/UserDefaults.h"
#include "Support/AppPaths.h"
#include "VirtualClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <functional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

class DebugLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(current());
        QFile::remove(older());
    }

    static QString current() { return AppPaths::dataFile(QStringLiteral("tester.log")); }
    static QString older() { return AppPaths::dataFile(QStringLiteral("tester.log.1")); }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A file that is missing or cannot be opened reads as empty, so a caller that must tell
        // the two apart has to check for existence.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // A failed ASSERT leaves this helper only; the test that called it carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // GoogleTest builds a new fixture for each test, so time advanced in one test does not carry
    // over to the next.
    VirtualClock clock;
};

} // namespace

TEST_F(DebugLogTest, LineForm)
{
    // The first line has to create the folder again as well as the file.
    QDir(DebugLog::directory()).removeRecursively();
    DebugLog::log(QStringLiteral("tester: mode ON"));
    EXPECT_EQ(read(current()), QByteArray("2025-03-01T08:15:30Z tester: mode ON\n"));
    // Qt reports the owner's rights a second time as User rights when the file belongs to the
    // current user, so mode 0600 shows up as these four flags.
    EXPECT_EQ(QFileInfo(current()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // 08:15:30 plus 61.5 seconds is 08:16:31.5, and the stamp drops the fraction.
    clock.advance(61'500);
    // Unchanged: no escaping, line breaks kept, one time stamp.
    DebugLog::log(QStringLiteral("convert: two\nlines — \u00e9\U0001F600"));
    // An empty message still makes a line, with the stamp and the space after it.
    DebugLog::log(QString());
    EXPECT_EQ(QString::fromUtf8(read(current())),
              QStringLiteral("2025-03-01T08:15:30Z tester: mode ON\n"
                             "2025-03-01T08:16:31Z convert: two\nlines — \u00e9\U0001F600\n"
                             "2025-03-01T08:16:31Z \n"));
}

TEST_F(DebugLogTest, AppendsToTheExistingLog)
{
    write(current(), "earlier launch\n");
    DebugLog::log(QStringLiteral("app: started"));
    EXPECT_EQ(read(current()), QByteArray("earlier launch\n2025-03-01T08:15:30Z app: started\n"));
}

TEST_F(DebugLogTest, RotatesOnlyAboveTheLimit)
{
    const QByteArray full(DebugLog::rotationBytes, 'x');
    write(current(), full);
    write(older(), "oldest\n");

    // The size is compared before the line is written, and a file exactly at the limit is not yet
    // above it. This line is therefore appended, and the next one finds the file too large and
    // moves it away.
    DebugLog::log(QStringLiteral("a: one"));
    EXPECT_EQ(read(older()), QByteArray("oldest\n"));
    EXPECT_EQ(read(current()), full + "2025-03-01T08:15:30Z a: one\n");

    DebugLog::log(QStringLiteral("a: two"));
    // The rotation overwrites the older generation, so the "oldest" line is gone for good.
    EXPECT_EQ(read(older()), full + "2025-03-01T08:15:30Z a: one\n");
    EXPECT_EQ(read(current()), QByteArray("2025-03-01T08:15:30Z a: two\n"));

    // Without an older generation the rotation works the same.
    QFile::remove(older());
    // One byte above the limit is enough to rotate.
    write(current(), full + "y");
    DebugLog::log(QStringLiteral("a: three"));
    EXPECT_EQ(read(older()), full + "y");
    EXPECT_EQ(read(current()), QByteArray("2025-03-01T08:15:30Z a: three\n"));
}

TEST_F(DebugLogTest, SomethingInThePlaceOfTheLogIsLeftAlone)
{
    // A log that cannot be opened for appending is never replaced by a fresh file.
    QDir().mkpath(current());
    // A folder at the log's path cannot be opened for appending, and the file inside would reveal
    // if it had been moved or deleted.
    write(current() + QStringLiteral("/keep"), "keep");
    DebugLog::log(QStringLiteral("a: lost"));
    EXPECT_TRUE(QFileInfo(current()).isDir());
    EXPECT_EQ(read(current() + QStringLiteral("/keep")), QByteArray("keep"));
    // The fixture removes files, not folders, so this one would otherwise stand in the way of the
    // following tests.
    QDir(current()).removeRecursively();
}

TEST_F(DebugLogTest, TailJoinsBothGenerations)
{
    EXPECT_EQ(DebugLog::tail(), QString());

    write(older(), QByteArray(300'000, 'o'));
    write(current(), QByteArray(200'000, 'c'));
    const QString tail = DebugLog::tail();
    // 409,600 characters: the last 209,600 of the older generation, then all of the current one.
    EXPECT_EQ(tail.size(), 409'600);
    EXPECT_EQ(tail.count(QLatin1Char('o')), 209'600);
    EXPECT_TRUE(tail == QString(209'600, QLatin1Char('o')) + QString(200'000, QLatin1Char('c')));

    // Characters, not code units: 409,600 emoji are 819,200 UTF-16 units.
    QString emoji;
    for (int i = 0; i < 409'601; ++i)
        emoji += QStringLiteral("\U0001F600");
    QFile::remove(older());
    // The text is one "z" and one emoji too long, so the tail has to drop both. mid(2) removes
    // that emoji, which takes two units.
    write(current(), ("z" + emoji).toUtf8());
    EXPECT_EQ(DebugLog::tail().size(), 2 * 409'600);
    EXPECT_TRUE(DebugLog::tail() == emoji.mid(2));
}

TEST_F(DebugLogTest, ATornLineDoesNotHideAGeneration)
{
    // The older file stops after two bytes of a three-byte character. Those bytes must turn into a
    // replacement character, without losing the rest of the generation and without swallowing the
    // start of the next file.
    write(older(), "first\n\xe2\x80");
    write(current(), "second\n");
    const QString tail = DebugLog::tail();
    EXPECT_TRUE(tail.startsWith(QStringLiteral("first\n\uFFFD"))) << tail.toStdString();
    EXPECT_TRUE(tail.endsWith(QStringLiteral("\uFFFDsecond\n"))) << tail.toStdString();
}

TEST_F(DebugLogTest, LinesFromManyThreadsArriveWhole)
{
    constexpr int threads = 8;
    constexpr int lines = 250;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop changes t while the thread runs.
        workers.emplace_back([t] {
            for (int i = 0; i < lines; ++i)
                DebugLog::log(QStringLiteral("thread: %1 line %2 %3").arg(t).arg(i).arg(QString(200, QLatin1Char('#'))));
        });
    }
    for (auto &w : workers)
        w.join();

    // Reading before the threads are joined would miss lines still being written.
    const QStringList all = QString::fromUtf8(read(current())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(all.size(), threads * lines);
    // The pattern is anchored at both ends, so a line that was cut short or mixed with another
    // does not match.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ thread: \\d line \\d+ #{200}$"));
    QSet<QString> seen;
    for (const QString &line : all) {
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
        seen.insert(line);
    }
    // Thread and line number make each text unique, so 8 * 250 = 2,000 distinct lines mean that
    // none was lost or written twice.
    EXPECT_EQ(seen.size(), threads * lines);
}

TEST_F(DebugLogTest, UserTextOnlyWhileQuotingIsOn)
{
    // The gate is closed at the start, so this line must be missing from the log below.
    DebugLog::logUserText(QStringLiteral("convert: run \"hello\" (at launch)"));
    // The stored switch alone does not open the gate: only tester mode does, when it starts or toggles.
    UserDefaults::standard().setBool(QStringLiteral("testerModeEnabled"), true);
    DebugLog::logUserText(QStringLiteral("convert: run \"hello\" (stored only)"));
    UserDefaults::standard().remove(QStringLiteral("testerModeEnabled"));
    DebugLog::setQuotesUserText(true);
    EXPECT_TRUE(DebugLog::mayQuoteUserText());
    DebugLog::logUserText(QStringLiteral("convert: run \"hello\" (on)"));
    DebugLog::setQuotesUserText(false);
    DebugLog::logUserText(QStringLiteral("convert: run \"hello\" (off again)"));
    // log() does not ask the gate and writes even while it is closed, so text typed by the user
    // belongs in logUserText().
    DebugLog::log(QStringLiteral("convert: secure field — ignored"));
    EXPECT_EQ(read(current()), QByteArray("2025-03-01T08:15:30Z convert: run \"hello\" (on)\n"
                                          "2025-03-01T08:15:30Z convert: secure field — ignored\n"));
}

TEST_F(DebugLogTest, ALogThatCannotBeWrittenIsToldOnStderrOncePerStreak)
{
    // The data folder replaced by a regular file: no line can be written, whoever runs the test.
    const QString folder = DebugLog::directory();
    const QString keptAside = folder + QStringLiteral(".kept");
    // Moving the folder aside frees its name for the blocking file and keeps its contents for the
    // end of the test.
    ASSERT_TRUE(QFile::rename(folder, keptAside));
    auto block = [&] {
        QFile f(folder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    QTemporaryFile captured;
    ASSERT_TRUE(captured.open());
    // Replacing the file descriptor itself also catches output that does not go through a C++
    // stream; the copy is needed to restore stderr afterwards.
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(captured.handle(), STDERR_FILENO);

    block();
    // The first two lines fail in one streak and share one message. The line written in between
    // ends the streak, so the third failure is told again, which makes two messages in all.
    DebugLog::log(QStringLiteral("a: first secret-line"));
    DebugLog::log(QStringLiteral("a: second"));
    ASSERT_TRUE(QFile::remove(folder));
    DebugLog::log(QStringLiteral("a: written"));
    // The successful line created the folder again, and it has to go before a file can take its
    // name.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    block();
    DebugLog::log(QStringLiteral("a: third"));

    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QFile::rename(keptAside, folder));

    const QString said = QString::fromUtf8(read(captured.fileName()));
    EXPECT_EQ(said.count(QStringLiteral("Velloq: cannot write the log ") + current()), 2) << said.toStdString();
    // The message gives the path of the log but not the line that was lost, so log text does not
    // leak to stderr.
    EXPECT_FALSE(said.contains(QStringLiteral("secret-line")));
    // Once the folder is back, logging resumes by itself.
    DebugLog::log(QStringLiteral("a: back"));
    EXPECT_TRUE(read(current()).endsWith("a: back\n"));
}

TEST_F(DebugLogTest, LinesArriveInOrderAcrossARotation)
{
    // Just under the limit: the rotation falls among the lines below.
    write(current(), QByteArray(DebugLog::rotationBytes - 2'000, 'x') + "\n");
    // These lines take 6,490 bytes, while the file starts 1,999 bytes below the limit, so the
    // rotation comes after some 60 of them.
    constexpr int lines = 200;
    for (int i = 0; i < lines; ++i)
        DebugLog::log(QStringLiteral("a: line %1").arg(i));

    const QByteArray olderBytes = read(older());
    const QByteArray currentBytes = read(current());
    // The filler being in the older file proves that exactly one rotation took place; a second
    // would have overwritten it.
    ASSERT_TRUE(olderBytes.startsWith("xxx")) << "no rotation happened";
    EXPECT_FALSE(currentBytes.contains('x'));
    QStringList seen;
    // Older bytes come first, so the joined text has the order in which the lines were logged.
    for (const QString &line : QString::fromUtf8(olderBytes + currentBytes).split(QLatin1Char('\n'))) {
        // Split at spaces, a line is stamp, "a:", "line" and number, so section 3 is the number.
        // The filler line lacks the marker and is skipped.
        if (line.contains(QStringLiteral(" a: line ")))
            seen.append(line.section(QLatin1Char(' '), 3));
    }
    QStringList expected;
    for (int i = 0; i < lines; ++i)
        expected.append(QString::number(i));
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(currentBytes.isEmpty());
}

TEST_F(DebugLogTest, ALineGoesToTheFileThePathNamesNow)
{
    // The log stays open between lines; whatever happened to the file since, the next line goes to the one
    // at the path and nothing more to the old one.
    const QString aside = current() + QStringLiteral(".aside");
    const struct
    {
        const char *name;
        std::function<void()> change;
        QByteArray expected; // what the path holds after the second line
    } cases[] = {
        {"removed", [] { QFile::remove(current()); }, "b\n"},
        {"renamed aside, as another instance rotates", [&] { QFile::rename(current(), aside); }, "b\n"},
        {"replaced", [&] { QFile::remove(current()); write(current(), "new\n"); }, "new\nb\n"},
        {"folder removed", [] { QDir(DebugLog::directory()).removeRecursively(); }, "b\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go before each case, so that one case cannot affect the result of the next.
        QFile::remove(current());
        QFile::remove(aside);
        DebugLog::log(QStringLiteral("a"));
        c.change();
        DebugLog::log(QStringLiteral("b"));
        // Removing the stamps leaves the bare messages to compare.
        EXPECT_EQ(read(current()).replace("2025-03-01T08:15:30Z ", ""), c.expected);
        // An open file keeps its identity when it is renamed, so a log that went on writing
        // through its old handle would put the second line here.
        EXPECT_FALSE(read(aside).contains("b\n"));
    }
    QFile::remove(aside);
}
