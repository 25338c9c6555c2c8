#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "Core/Cloud/TesterLogCapture.h"
#include "Core/Cloud/TesterMode.h"
#include "Support/DebugLog.h"
#include "Support/UserDefaults.h"
#include "Support/IsoTime.h"
#include "TaskRunner.h"
#include "VirtualClock.h"

#include <QLoggingCategory>
#include <QTest>
#include <gtest/gtest.h>

// The category name shows up in the exported text as "[velloq.test]".
Q_LOGGING_CATEGORY(testerTestCategory, "velloq.test")

namespace {

class TesterModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(standin.start(), 0);
        environment = CloudEnvironment{&defaults, &keychain, standin.baseUrl()};
    }

    // Waits until the service has taken n tester logs.
    void waitForLogs(int n)
    {
        // Gives up after about two seconds of real time (400 waits of 5 ms). The check that
        // follows is exact, so an extra upload fails as well.
        for (int i = 0; i < 400 && standin.testLogs().size() < n; ++i)
            QTest::qWait(5);
        ASSERT_EQ(standin.testLogs().size(), n);
    }

    VirtualClock clock;
    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    CloudStandin standin;
    CloudEnvironment environment;
};

TEST_F(TesterModeTest, OffAtLaunchDoesNothing)
{
    const qsizetype mark = DebugLog::tail().size();
    TesterMode mode(environment);
    mode.start();
    clock.advance(TesterMode::intervalMs * 2);
    QTest::qWait(20);
    EXPECT_TRUE(standin.requests().isEmpty());
    EXPECT_EQ(DebugLog::tail().size(), mark);
}

TEST_F(TesterModeTest, OnAtLaunchUploadsAndThenEveryHalfHour)
{
    // The last export lies 600 seconds back, so the entry 900 seconds old falls outside the period
    // and the one logged now falls inside.
    const QDateTime previous = clock.now().addSecs(-600);
    defaults.setBool("testerModeEnabled", true);
    defaults.setDate("testerLastExport", previous);
    TesterLogCapture::install();
    TesterLogCapture::record(clock.now().addSecs(-900), "old", "before the period");
    qCInfo(testerTestCategory) << "inside the period";

    TesterMode mode(environment);
    mode.start();
    EXPECT_TRUE(DebugLog::mayQuoteUserText()) << "tester mode on at launch opens the log to typed text";
    waitForLogs(1);
    const QJsonObject body = standin.testLogs().first();
    EXPECT_EQ(QStringList(body.keys()),
              (QStringList{"app", "appVersion", "build", "installID", "log", "osVersion", "type"}));
    EXPECT_EQ(body.value("type").toString(), "testlog");
    EXPECT_EQ(body.value("app").toString(), "velloq");
    // Tester logs carry the install id stored under the crash key, or "-" when none is stored.
    EXPECT_EQ(body.value("installID").toString(), defaults.stringValue("crashInstallID").value_or("-"));
    // The upload goes out without an authorization header.
    EXPECT_TRUE(standin.requestsTo("/api/testlog").first().authorization.isEmpty());
    const QString log = body.value("log").toString();
    EXPECT_TRUE(log.startsWith("== app log (DebugLog) ==\n"));
    EXPECT_TRUE(log.contains("tester: session start (v"));
    EXPECT_TRUE(log.contains("\n\n== unified log (own process, since " +
                             previous.toString("yyyy-MM-dd HH:mm:ss") + " +0000) ==\n"));
    EXPECT_TRUE(log.endsWith("[velloq.test] inside the period"));
    EXPECT_FALSE(log.contains("before the period"));
    EXPECT_EQ(defaults.dateValue("testerLastExport"), clock.now());

    // One millisecond short of the interval must not upload; the next millisecond must.
    clock.advance(TesterMode::intervalMs - 1);
    QTest::qWait(20);
    EXPECT_EQ(standin.testLogs().size(), 1);
    clock.advance(1);
    waitForLogs(2);
    clock.advance(TesterMode::intervalMs);
    waitForLogs(3);
    // The mode is still on here, so the process-wide flag is reset by hand for later tests.
    DebugLog::setQuotesUserText(false);
}

TEST_F(TesterModeTest, FirstSwitchOnCoversTheLastHalfHourAndSwitchingOffUploadsOnceMore)
{
    TesterMode mode(environment);
    const QDateTime created = clock.now();
    mode.toggle();
    EXPECT_TRUE(mode.enabled());
    EXPECT_EQ(defaults.boolValue("testerModeEnabled"), true);
    EXPECT_TRUE(DebugLog::mayQuoteUserText());
    waitForLogs(1);
    QString log = standin.testLogs().first().value("log").toString();
    // With no earlier export stored, the period starts 1800 seconds before the switch.
    EXPECT_TRUE(log.contains("since " + created.addSecs(-1800).toString("yyyy-MM-dd HH:mm:ss") + " +0000"));
    EXPECT_TRUE(log.contains("tester: mode ON"));

    mode.toggle();
    EXPECT_FALSE(DebugLog::mayQuoteUserText());
    waitForLogs(2);
    EXPECT_TRUE(standin.testLogs().last().value("log").toString().contains("tester: mode OFF"));
    // Three more intervals pass without an upload, so switching off also ends the repeating timer.
    clock.advance(TesterMode::intervalMs * 3);
    QTest::qWait(20);
    EXPECT_EQ(standin.testLogs().size(), 2);
}

TEST_F(TesterModeTest, AFailedUploadIsNotRetriedAndTheNextPeriodStartsAtIt)
{
    defaults.setBool("testerModeEnabled", true);
    standin.injectFault("/api/testlog", CloudStandin::Fault::statusCode(503));
    TesterMode mode(environment);
    mode.start();
    // The clock has not moved since start(), so this is the time of the failed upload.
    const QDateTime failedAt = clock.now();
    for (int i = 0; i < 200 && standin.requestsTo("/api/testlog").isEmpty(); ++i)
        QTest::qWait(5);
    clock.advance(60'000);
    QTest::qWait(20);
    EXPECT_EQ(standin.requestsTo("/api/testlog").size(), 1);
    // Uploads by hand a minute later. Its period starts at the failed attempt, so the start moves
    // on even when the service answers 503, and the failed log is not sent again.
    runTask(mode.upload());
    ASSERT_EQ(standin.testLogs().size(), 1);
    EXPECT_TRUE(standin.testLogs().first().value("log").toString().contains(
        "since " + failedAt.toString("yyyy-MM-dd HH:mm:ss") + " +0000"));
}

TEST_F(TesterModeTest, ExportKeepsTheOldestFourThousandOfThePeriod)
{
    TesterLogCapture::install();
    const QDateTime start = clock.now().addDays(30); // after anything other tests recorded
    for (int i = 0; i < 10'000; ++i)
        TesterLogCapture::record(start.addSecs(i), "c", QStringLiteral("entry %1").arg(i));
    // The period includes its start, so entry 0 is exported. Of the 10,000 entries, numbers 0 to
    // 3999 stay and the newer 6,000 are left out.
    const QStringList lines = TesterLogCapture::exportSince(start).split('\n');
    ASSERT_EQ(lines.size(), 4000);
    EXPECT_EQ(lines.first(), IsoTime::format(start) + " [c] entry 0");
    EXPECT_EQ(lines.last(), IsoTime::format(start.addSecs(3999)) + " [c] entry 3999");
}

TEST_F(TesterModeTest, TooLongATextKeepsItsLastCharacters)
{
    const QString tail(800'000, QLatin1Char('a'));
    // The tail alone exceeds the 700,000 limit by 100,000 characters, so the cut removes the first
    // heading and part of the tail. The second heading and "end" survive because they come last.
    const QString text = TesterMode::logText(tail, clock.now(), QStringLiteral("end"));
    EXPECT_EQ(text.size(), 700'000);
    EXPECT_FALSE(text.contains("== app log"));
    EXPECT_TRUE(text.endsWith("==\nend"));
    // A short text stays whole.
    EXPECT_TRUE(TesterMode::logText("x", clock.now(), "y").startsWith("== app log (DebugLog) ==\nx\n\n"));
}

} // namespace
