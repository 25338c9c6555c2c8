#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "Core/Cloud/CrashCapture.h"
#include "Core/Cloud/CrashReporter.h"
#include "Support/UserDefaults.h"
#include "LogWatch.h"
#include "TaskRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Carries the record directory from the parent test to the child. In an ordinary run it is unset,
// and the crashing test skips itself.
constexpr const char *childVariable = "VELLOQ_CRASH_CHILD_DIR";

// Runs only inside the child that the test below starts: installs the capture and crashes for real.
TEST(CloudCrashChild, CrashesWhenAsked)
{
    const QString dir = qEnvironmentVariable(childVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "only meaningful as the crashing child";
    ASSERT_TRUE(CrashCapture::install(dir));
    // An unset variable reads as 0, which makes this a null pointer. Taking the value at run time
    // and writing through a volatile pointer keeps the compiler from seeing the null address and
    // dropping the write.
    volatile int *nowhere = reinterpret_cast<volatile int *>(quintptr(qEnvironmentVariableIntValue("VELLOQ_NO_SUCH")));
    *nowhere = 1;
}

class CrashReporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(standin.start(), 0);
        environment = CloudEnvironment{&defaults, &keychain, standin.baseUrl()};
    }

    // A child process of this test program crashes with a segmentation fault.
    void crashChild()
    {
        // The filter limits the child to the one crashing test, so it does not start children of
        // its own. The exit status must be a crash: a child that skipped its test or failed to
        // install the capture would end normally and be caught here.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVariable), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CloudCrashChild.CrashesWhenAsked")});
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    }

    // A complete record as the handler writes it, padded with frames to at least padTo bytes.
    void writeRecord(const QString &name, int signal, qint64 padTo = 0)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each padding line is 3 + 200 + 1 = 204 bytes long. The loop runs while the size is still
        // equal to padTo, so the result is strictly longer than padTo; with padTo at 0 no padding
        // is added.
        QByteArray text = "velloq-crash 1\nsignal " + QByteArray::number(signal) +
                          "\ncode 0\ntime 1\nos Test OS\narch x\nframes\n#0\n";
        while (text.size() <= padTo)
            text += "#1 " + QByteArray(200, 'f') + "\n";
        file.write(text);
    }

    QTemporaryDir dir;
    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    CloudStandin standin;
    CloudEnvironment environment;
};

TEST_F(CrashReporterTest, ACrashedChildLeavesARecordThatTheNextStartSends)
{
    crashChild();
    const QList<CrashCapture::Record> records = CrashCapture::pending(dir.path());
    ASSERT_EQ(records.size(), 1);
    // Signal 11 is SIGSEGV on Linux, which is what the write to address 0 raises.
    EXPECT_EQ(records.first().signal, 11);
    EXPECT_FALSE(records.first().frames.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty());

    CrashReporter reporter(environment, dir.path());
    runTask(reporter.deliverPending());

    ASSERT_EQ(standin.crashReports().size(), 1);
    const QJsonObject report = standin.crashReports().first();
    EXPECT_EQ(report.value("type").toString(), "crash");
    EXPECT_EQ(report.value("app").toString(), "velloq");
    EXPECT_EQ(report.value("signal").toInt(), 11);
    // The fallback "-" makes the comparison fail when no install ID was stored. An empty fallback
    // would match a report that has no ID either.
    EXPECT_EQ(report.value("installID").toString(), defaults.stringValue("crashInstallID").value_or("-"));
    // The call stack is JSON text inside a JSON string, so it has to be parsed a second time.
    const QJsonDocument stack = QJsonDocument::fromJson(report.value("callStack").toString().toUtf8());
    EXPECT_FALSE(stack.object().value("threads").toArray().first().toObject().value("frames").toArray().isEmpty());
    // QJsonObject returns its keys sorted. Comparing the whole list also catches a field that was
    // added to the report unnoticed.
    EXPECT_EQ(QStringList(report.keys()), (QStringList{"app", "appVersion", "arch", "build", "callStack", "installID",
                                                       "osVersion", "signal", "type"}));
    EXPECT_TRUE(standin.requestsTo("/api/crash").first().authorization.isEmpty());

    // Sent once: nothing waits any more.
    EXPECT_TRUE(CrashCapture::pending(dir.path()).isEmpty());
    runTask(reporter.deliverPending());
    EXPECT_EQ(standin.crashReports().size(), 1);
}

TEST_F(CrashReporterTest, SwitchedOffRecordsAreDroppedUnsent)
{
    crashChild();
    // The switch is turned off after the crash, when the record is already on disk. Delivery must
    // therefore consult it and delete the record without a request.
    defaults.setBool(QStringLiteral("crashReportingEnabled"), false);
    CrashReporter reporter(environment, dir.path());
    runTask(reporter.deliverPending());
    EXPECT_TRUE(standin.requestsTo("/api/crash").isEmpty());
    EXPECT_TRUE(CrashCapture::pending(dir.path()).isEmpty());
}

TEST_F(CrashReporterTest, ARecordStaysUntilTheServiceHasAnsweredItsReport)
{
    // Gives the records crash-100-1, crash-101-1 and crash-102-1 with signals 6, 7 and 8, so that
    // their reports can be told apart.
    for (int i = 0; i < 3; ++i)
        writeRecord(QStringLiteral("crash-%1-1.record").arg(100 + i), 6 + i);
    // A record without the key fields, and one half written, are never sent.
    QFile(dir.filePath(QStringLiteral("crash-99-1.partial"))).open(QIODevice::WriteOnly);
    {
        // The inner scope closes the file, which brings the buffered bytes to disk before the
        // reporter reads the directory.
        QFile junk(dir.filePath(QStringLiteral("crash-1-1.record")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("\x01\x02 garbage");
    }
    defaults.setString(QStringLiteral("crashReportingEnabled"), QStringLiteral("yes")); // not a Boolean: on
    // A server error keeps its record; a refusal below 500 is final, as for the usage events.
    standin.injectFault(QStringLiteral("/api/crash"), CloudStandin::Fault::statusCode(503));
    // Faults are used up in order, one per request. The first report gets 503 and its record
    // stays, the second gets 400 and its record goes, and the third is accepted. One .record file
    // is left, which also shows that the garbage record was removed.
    standin.injectFault(QStringLiteral("/api/crash"), CloudStandin::Fault::statusCode(400));
    {
        CrashReporter reporter(environment, dir.path());
        runTask(reporter.deliverPending());
    }
    const auto sent = standin.requestsTo("/api/crash");
    ASSERT_EQ(sent.size(), 3);
    ASSERT_EQ(standin.crashReports().size(), 1);
    EXPECT_EQ(standin.crashReports()[0].value("osVersion").toString(), "Test OS");
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.record")}, QDir::Files).size(), 1);

    // The next start sends what the server error kept, and only that.
    CrashReporter again(environment, dir.path());
    runTask(again.deliverPending());
    ASSERT_EQ(standin.crashReports().size(), 2);
    // The first request was the one answered with 503, so its body must come back unchanged as the
    // second accepted report.
    EXPECT_EQ(standin.crashReports()[1], QJsonDocument::fromJson(sent[0].body).object());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.record")}, QDir::Files).isEmpty());
}

TEST_F(CrashReporterTest, AQuitDuringDeliveryLosesNoRecord)
{
    for (int i = 0; i < 3; ++i)
        writeRecord(QStringLiteral("crash-%1-1.record").arg(100 + i), 11);
    standin.injectFault(QStringLiteral("/api/crash"), CloudStandin::Fault::heldBack());
    QSignalSpy received(&standin, &CloudStandin::requestReceived);
    // The task is kept outside the scope of the reporter, so that its state can still be asked for
    // after the reporter is gone.
    std::optional<QCoro::Task<void>> delivery;
    {
        CrashReporter reporter(environment, dir.path());
        delivery.emplace(reporter.deliverPending()); // runs on by itself, as at start-up
        ASSERT_TRUE(received.wait(5000));
    } // the quit: the first report is out, its answer not yet in
    EXPECT_TRUE(delivery->isReady()) << "the delivery ended with the reporter";
    standin.releaseHeld();
    // Gives the late answer time to arrive. If it were still handled, a record would be deleted
    // and the count below would drop to 2.
    QTest::qWait(50);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.record")}, QDir::Files).size(), 3);

    CrashReporter next(environment, dir.path());
    runTask(next.deliverPending());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.record")}, QDir::Files).isEmpty());
    // One request from the interrupted delivery and three from the next start make 4.
    EXPECT_EQ(standin.requestsTo("/api/crash").size(), 4) << "the one in flight is sent again";
}

TEST_F(CrashReporterTest, AnOversizedRecordIsDroppedWithALogLine)
{
    // The small record next to the oversized one shows that dropping the first does not stop the
    // delivery of the rest.
    writeRecord(QStringLiteral("crash-5-1.record"), 11, CrashCapture::maxRecordBytes);
    writeRecord(QStringLiteral("crash-6-1.record"), 11);
    const LogWatch log;
    CrashReporter reporter(environment, dir.path());
    runTask(reporter.deliverPending());
    EXPECT_EQ(standin.crashReports().size(), 1);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.record")}, QDir::Files).isEmpty());
    EXPECT_EQ(log.lines().size(), 1) << log.text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("crash: record crash-5-1.record is over 1 MiB — dropped")));
}

TEST_F(CrashReporterTest, InterruptedRecordsAreCleanedUnlessTheirWriterLives)
{
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    // The process number is read before the wait because QProcess reports 0 once the process has
    // ended.
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    QProcess living;
    living.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(living.waitForStarted());

    struct Case
    {
        QString name;
        bool kept;
        qint64 ageSeconds = 0;
    };
    // The part after the second dash is the process number of the writer. A partial record stays
    // while that process runs and the file is fresh; without a usable number there is no writer to
    // wait for, and the file goes.
    const QList<Case> cases = {
        {QStringLiteral("crash-10-%1.partial").arg(endedPid), false},
        {QStringLiteral("crash-11-%1.partial").arg(living.processId()), true},
        {QStringLiteral("crash-12-%1.partial").arg(QCoreApplication::applicationPid()), true},
        {QStringLiteral("crash-13-x.partial"), false},
        {QStringLiteral("crash-14.partial"), false},
        {QStringLiteral("notes.partial"), true}, // not a crash record
        // A live process that reuses the number of a writer long gone does not keep its record.
        {QStringLiteral("crash-15-%1.partial").arg(living.processId()), false, 3600},
        {QStringLiteral("crash-16-%1.partial").arg(QCoreApplication::applicationPid()), false, 3600},
    };
    for (const Case &c : cases) {
        QFile file(dir.filePath(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("velloq-crash 1\nsignal 11\n");
        // The bytes must be written before the file time is set. A later write, at the latest when
        // the file closes, would move the modification time back to now.
        file.flush();
        if (c.ageSeconds) {
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-c.ageSeconds),
                                         QFileDevice::FileModificationTime));
        }
    }
    CrashReporter reporter(environment, dir.path());
    runTask(reporter.deliverPending());
    for (const Case &c : cases)
        EXPECT_EQ(QFile::exists(dir.filePath(c.name)), c.kept) << c.name.toStdString();
    EXPECT_TRUE(standin.crashReports().isEmpty()); // half a record is never sent
    // Ends the 30-second sleeper early and waits for it, so that no running child is left when the
    // QProcess is destroyed.
    living.kill();
    living.waitForFinished();
}

} // namespace
