#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "CloudStandinProcess.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Support/UserDefaults.h"
#include "VirtualClock.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Hands the queue path to the child and doubles as its switch: without it the endless test below
// skips itself.
constexpr const char *queueChildVariable = "VELLOQ_QUEUE_CHILD_FILE";

// Runs only inside the child that the kill test starts: records events until it is killed.
TEST(CloudQueueChild, RecordsUntilKilled)
{
    const QString path = qEnvironmentVariable(queueChildVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "only meaningful as the child that gets killed";
    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    // Nothing listens on port 1: uploads fail and every event stays queued.
    ImproveReporter reporter(CloudEnvironment{&defaults, &keychain, QUrl("http://127.0.0.1:1")}, path);
    for (int i = 0;; ++i) {
        // The padding makes each line more than 120 bytes long, so the file soon reaches the size
        // at which the parent kills this process.
        reporter.record(QStringLiteral("child"), {{QStringLiteral("i"), i}, {QStringLiteral("pad"), QString(120, 'x')}});
        // Waiting after every twentieth event keeps this loop from running ahead of the worker and
        // piling up unwritten events in memory.
        if (i % 20 == 0)
            reporter.waitForWorker();
    }
}

class ImproveReporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(standin.start(), 0);
        environment = CloudEnvironment{&defaults, &keychain, standin.baseUrl()};
    }

    std::unique_ptr<ImproveReporter> makeReporter()
    {
        auto reporter = std::make_unique<ImproveReporter>(environment, dir.filePath(QStringLiteral("queue.jsonl")));
        return reporter;
    }

    QString path() const { return dir.filePath(QStringLiteral("queue.jsonl")); }

    // A file that does not exist gives an empty list, just like an empty file. Tests that need to
    // tell the two apart ask QFile::exists(). A torn last line is counted as a line.
    QList<QByteArray> fileLines() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines.append(line);
        return lines;
    }

    // Replaces the whole queue, and closes the file on return so that the worker finds the content
    // on disk.
    void writeFile(const QByteArray &content)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // One event in the form the queue stores it: t is the time in seconds, n the name and p the
    // parameters. The compact form holds no line breaks, which matters because a line break
    // separates events. Callers add it themselves, so a torn line can be made by leaving it out.
    QByteArray eventLine(double t, const QString &name)
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("t"), t}, {QStringLiteral("n"), name},
                                         {QStringLiteral("p"), QJsonObject{}}})
            .toJson(QJsonDocument::Compact);
    }

    // Reads the virtual clock, which stands still between calls to advance(). That is why times
    // can be compared exactly below.
    double now() const { return double(clock.now().toMSecsSinceEpoch()) / 1000.0; }

    // Flushes and waits until the flush has ended (answer handled).
    void flushAndWait(ImproveReporter &reporter)
    {
        // The spy has to be in place before the flush, or a flush that ends quickly would go
        // unseen. The final waitForWorker() lets file work still queued on the worker finish
        // before the caller reads the file.
        QSignalSpy finished(&reporter, &ImproveReporter::flushFinished);
        reporter.flushNow(false);
        ASSERT_TRUE(finished.wait(5000));
        reporter.waitForWorker();
    }

    // Declared first, the clock is in place before the other members are built and is destroyed
    // after them.
    VirtualClock clock;
    QTemporaryDir dir;
    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    CloudStandin standin;
    CloudEnvironment environment;
};

TEST_F(ImproveReporterTest, RecordedEventsAreUploadedWithTheBodyAndLeaveTheFile)
{
    auto reporter = makeReporter();
    reporter->record(QStringLiteral("app.env"), {{QStringLiteral("quality"), QStringLiteral("fast")},
                                                 {QStringLiteral("showHUD"), true}});
    reporter->record(QStringLiteral("convert.result"), {{QStringLiteral("ms"), 120}});
    reporter->waitForWorker();
    ASSERT_EQ(fileLines().size(), 2);

    flushAndWait(*reporter);

    ASSERT_EQ(standin.improveBatches().size(), 1);
    const QJsonObject body = standin.improveBatches().first();
    EXPECT_EQ(body.value("app").toString(), "velloq");
    EXPECT_EQ(body.value("installID").toString(), defaults.stringValue("crashInstallID").value_or(QString()));
    // This check backs up the line above, where an absent ID on both sides would compare as equal
    // empty strings.
    EXPECT_EQ(body.value("installID").toString().size(), 36);
    // The machine's own architecture, as crash reports give it.
#if defined(__x86_64__)
    EXPECT_EQ(body.value("arch").toString(), "x86_64");
#elif defined(__aarch64__)
    EXPECT_EQ(body.value("arch").toString(), "arm64");
#endif
    for (const char *key : {"appVersion", "build", "os", "locale"})
        EXPECT_TRUE(body.value(key).isString()) << key;
    const QJsonArray events = body.value("events").toArray();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].toObject().value("n").toString(), "app.env");
    EXPECT_EQ(events[0].toObject().value("p").toObject().value("quality").toString(), "fast");
    // The clock has not been advanced since the recording, so the stored time must equal the
    // current one.
    EXPECT_DOUBLE_EQ(events[0].toObject().value("t").toDouble(), now());
    EXPECT_EQ(events[1].toObject().value("p").toObject().value("ms").toInt(), 120);
    EXPECT_TRUE(standin.requestsTo("/api/improve").first().authorization.isEmpty());
    // When nothing is left to send, the file is removed and not just emptied.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ImproveReporterTest, UploadCarriesTheTokenWhenThereIsOne)
{
    const QString token = standin.issueToken(QStringLiteral("a@example.com"));
    auto reporter = makeReporter();
    reporter->setTokenProvider([token] { return std::optional<QString>(token); });
    reporter->record(QStringLiteral("x"), {});
    flushAndWait(*reporter);
    ASSERT_EQ(standin.requestsTo("/api/improve").size(), 1);
    EXPECT_EQ(standin.requestsTo("/api/improve").first().authorization, "Bearer " + token.toUtf8());
}

TEST_F(ImproveReporterTest, TwoHundredFiftyEventsGoOutInTwoBatchesAndLateRecordsStay)
{
    QByteArray content;
    for (int i = 0; i < 250; ++i)
        content += eventLine(now(), QStringLiteral("e%1").arg(i)) + '\n';
    writeFile(content);
    auto reporter = makeReporter();

    QSignalSpy finished(reporter.get(), &ImproveReporter::flushFinished);
    reporter->flushNow(false);
    reporter->record(QStringLiteral("during"), {}); // lands while the upload is in flight
    // Two flushes end: the one at 251 lines finds the upload in flight, then the upload itself.
    while (finished.count() < 2)
        ASSERT_TRUE(finished.wait(5000));
    reporter->waitForWorker();

    // One request carries at most 200 events. Of the 250 + 1 lines, e0 to e199 leave the file and
    // 251 - 200 = 51 stay, from e200 to the event recorded during the upload. Removal must
    // therefore take exactly the lines that were sent, not whatever the file holds when the answer
    // arrives.
    ASSERT_EQ(standin.improveBatches().size(), 1);
    const QJsonArray sent = standin.improveBatches().first().value("events").toArray();
    ASSERT_EQ(sent.size(), 200);
    EXPECT_EQ(sent.first().toObject().value("n").toString(), "e0");
    EXPECT_EQ(sent.last().toObject().value("n").toString(), "e199");
    const QList<QByteArray> left = fileLines();
    ASSERT_EQ(left.size(), 51);
    EXPECT_TRUE(left.first().contains("\"e200\""));
    EXPECT_TRUE(left.last().contains("\"during\""));
}

TEST_F(ImproveReporterTest, AnswersDecideWhetherTheBatchIsKept)
{
    struct Case
    {
        int status;
        bool kept;
    };
    // The dividing line is 500. A server error may pass, so the batch is kept; a 4xx would come
    // back the same next time, so the batch is dropped and cannot block the queue.
    for (const Case c : {Case{503, true}, Case{500, true}, Case{401, false}, Case{404, false}, Case{400, false}}) {
        writeFile(eventLine(now(), QStringLiteral("a")) + '\n' + eventLine(now(), QStringLiteral("b")) + '\n');
        standin.injectFault(QStringLiteral("/api/improve"), CloudStandin::Fault::statusCode(c.status));
        auto reporter = makeReporter();
        flushAndWait(*reporter);
        EXPECT_EQ(fileLines().size(), c.kept ? 2 : 0) << c.status;
        QFile::remove(path());
    }
}

TEST_F(ImproveReporterTest, AFailedUploadIsSentAgainByTheNextFlush)
{
    writeFile(eventLine(now(), QStringLiteral("a")) + '\n');
    standin.injectFault(QStringLiteral("/api/improve"), CloudStandin::Fault::statusCode(503));
    auto reporter = makeReporter();
    flushAndWait(*reporter);
    EXPECT_EQ(standin.improveBatches().size(), 0);
    flushAndWait(*reporter);
    ASSERT_EQ(standin.improveBatches().size(), 1);
    EXPECT_EQ(standin.improveEvents().size(), 1);
    EXPECT_EQ(standin.requestsTo("/api/improve").size(), 2);
}

TEST_F(ImproveReporterTest, MalformedOrRedirectedAnswersKeepNothingWrong)
{
    // A 3xx is never followed; it lies in 200..499, so it counts as delivered like any such answer.
    writeFile(eventLine(now(), QStringLiteral("a")) + '\n');
    standin.injectFault(QStringLiteral("/api/improve"), CloudStandin::Fault::redirect(
                                                            standin.baseUrl().toEncoded() + "/api/crash"));
    auto reporter = makeReporter();
    flushAndWait(*reporter);
    EXPECT_EQ(fileLines().size(), 0);
    EXPECT_EQ(standin.requestsTo("/api/improve").size(), 1);
    EXPECT_TRUE(standin.requestsTo("/api/crash").isEmpty());
    // A 200 with a body that is no JSON still counts as delivered.
    writeFile(eventLine(now(), QStringLiteral("b")) + '\n');
    standin.injectFault(QStringLiteral("/api/improve"), CloudStandin::Fault::rawBody("<html>"));
    flushAndWait(*reporter);
    EXPECT_EQ(fileLines().size(), 0);

}

TEST_F(ImproveReporterTest, ExpiredAndUnreadableLinesAreDropped)
{
    // 604800 seconds are 7 × 24 × 3600, seven days. An event exactly that old is still sent, and
    // one a second older is dropped. Such an exact edge can be tested because the clock stands
    // still.
    const double cutoff = now() - 604800.0;
    writeFile(eventLine(cutoff - 1, QStringLiteral("old")) + '\n' + eventLine(cutoff, QStringLiteral("edge")) + '\n' +
              "not json\n[1,2]\n" + R"({"n":"no-time","p":{}})" + '\n');
    auto reporter = makeReporter();
    flushAndWait(*reporter);
    const QJsonArray sent = standin.improveEvents();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().toObject().value("n").toString(), "edge");
    EXPECT_FALSE(QFile::exists(path()));

    // Nothing left to send: the file goes without a request.
    writeFile(eventLine(cutoff - 10, QStringLiteral("old")) + "\nnot json\n");
    // Clearing the list makes the check below speak about this flush alone. The flush must still
    // report its end although it sends nothing, or flushAndWait() would fail.
    standin.clearRequests();
    flushAndWait(*reporter);
    EXPECT_TRUE(standin.requestsTo("/api/improve").isEmpty());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ImproveReporterTest, TornLastLineFromAKilledProcessLosesOnlyItself)
{
    // The third line is cut to 17 characters and has no line break, as if the writer had died in
    // the middle of it.
    writeFile(eventLine(now(), QStringLiteral("a")) + '\n' + eventLine(now(), QStringLiteral("b")) + '\n' +
              eventLine(now(), QStringLiteral("c")).left(17));
    auto reporter = makeReporter();
    reporter->record(QStringLiteral("after-restart"), {});
    reporter->waitForWorker();
    // Four lines mean that the reporter ended the torn line before appending. Otherwise the new
    // event would be glued to the fragment, and both would be unreadable.
    ASSERT_EQ(fileLines().size(), 4);
    flushAndWait(*reporter);
    QStringList names;
    for (const QJsonValue &e : standin.improveEvents())
        names.append(e.toObject().value("n").toString());
    EXPECT_EQ(names, (QStringList{"a", "b", "after-restart"}));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ImproveReporterTest, AQueueWrittenByAKilledProcessIsSentWhole)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(queueChildVariable), path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CloudQueueChild.*")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Polls for up to 2000 × 5 ms, about ten seconds, until the child has written 40'000 bytes. A
    // fresh QFileInfo is made each time because an existing one may keep a cached size.
    for (int i = 0; i < 2000 && QFileInfo(path()).size() < 40'000; ++i)
        QThread::msleep(5);
    child.kill(); // in the middle of writing
    ASSERT_TRUE(child.waitForFinished(10000));

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int complete = 0;
    // A torn tail and the empty piece after the last line break do not parse as objects, so they
    // add 0 to the count.
    for (const QByteArray &line : file.readAll().split('\n'))
        complete += QJsonDocument::fromJson(line).isObject();
    file.close();
    ASSERT_GT(complete, 100);

    auto reporter = makeReporter();
    reporter->record(QStringLiteral("next-run"), {});
    QElapsedTimer elapsed;
    elapsed.start();
    // The queue can hold more than one request may carry, so it takes several flushes to empty it.
    // The time limit ends the loop if the file never goes away.
    while (QFile::exists(path()) && elapsed.elapsed() < 20'000)
        flushAndWait(*reporter); // a flush while one is in flight ends at once; the next one goes on

    EXPECT_FALSE(QFile::exists(path()));
    const QJsonArray sent = standin.improveEvents();
    EXPECT_EQ(sent.size(), complete + 1); // every whole event, and the one recorded after the restart
    EXPECT_EQ(sent.last().toObject().value("n").toString(), "next-run");
    // The child numbered its events from 0, so position and number must agree. This catches a
    // lost, doubled or reordered event at a batch border; the last entry is left out because it
    // comes from the parent.
    for (int i = 0; i + 1 < sent.size(); ++i)
        ASSERT_EQ(sent[i].toObject().value("p").toObject().value("i").toInt(), i);
}

TEST_F(ImproveReporterTest, ClearingDuringAnUploadDoesNotBringEventsBack)
{
    QByteArray content;
    for (int i = 0; i < 250; ++i)
        content += eventLine(now(), QStringLiteral("e%1").arg(i)) + '\n';
    writeFile(content);
    auto reporter = makeReporter();
    QSignalSpy finished(reporter.get(), &ImproveReporter::flushFinished);
    reporter->flushNow(false);
    // The clearing comes after the flush was asked for. When the answer to that upload arrives, it
    // must neither write back the 50 events beyond the batch nor count the new event among those
    // sent.
    reporter->clearQueue();
    reporter->record(QStringLiteral("new"), {});
    ASSERT_TRUE(finished.wait(5000));
    reporter->waitForWorker();
    const QList<QByteArray> left = fileLines();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().contains("\"new\""));
}

TEST_F(ImproveReporterTest, TheTwoHundredthLineStartsAFlush)
{
    QByteArray content;
    // 198 lines on disk and one recorded make 199, one short of the threshold. Lines from an
    // earlier run thus count towards it as well.
    for (int i = 0; i < 198; ++i)
        content += eventLine(now(), QStringLiteral("e")) + '\n';
    writeFile(content);
    auto reporter = makeReporter();
    reporter->record(QStringLiteral("199th"), {});
    reporter->waitForWorker();
    QCoreApplication::processEvents();
    EXPECT_TRUE(standin.requestsTo("/api/improve").isEmpty());

    QSignalSpy finished(reporter.get(), &ImproveReporter::flushFinished);
    reporter->record(QStringLiteral("200th"), {});
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(standin.improveEvents().size(), 200);
}

TEST_F(ImproveReporterTest, SanitisingKeepsFlatValuesAndCutsText)
{
    // Each of the two code points takes a surrogate pair, so this one visible character is 4
    // UTF-16 units long. Cutting to 256 characters therefore leaves 1024 units, and a cut by units
    // would stop after 64 characters.
    const QString emoji = QStringLiteral("\U0001F44D\U0001F3FD"); // thumbs up with a skin tone: one character
    // Text, Booleans and finite numbers pass. Infinity and NaN have no form in JSON, and lists,
    // maps and null are not flat values, so these five keys vanish entirely and are not sent as
    // null.
    const QJsonObject clean = ImproveReporter::sanitise({
        {QStringLiteral("long"), QString(300, QLatin1Char('x'))},
        {QStringLiteral("emoji"), QString(emoji).repeated(300)},
        {QStringLiteral("flag"), true},
        {QStringLiteral("count"), qint64(1) << 40},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("inf"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("nan"), std::nan("")},
        {QStringLiteral("list"), QVariantList{1, 2}},
        {QStringLiteral("map"), QVariantMap{{QStringLiteral("a"), 1}}},
        {QStringLiteral("null"), QVariant()},
    });
    EXPECT_EQ(clean.value("long").toString().size(), 256);
    EXPECT_EQ(clean.value("emoji").toString(), QString(emoji).repeated(256));
    EXPECT_TRUE(clean.value("flag").toBool());
    // The value lies beyond the range of a 32-bit int, so it is read back with the 64-bit
    // accessor.
    EXPECT_EQ(clean.value("count").toInteger(), qint64(1) << 40);
    EXPECT_DOUBLE_EQ(clean.value("ratio").toDouble(), 0.25);
    EXPECT_EQ(QStringList(clean.keys()),
              (QStringList{"count", "emoji", "flag", "long", "ratio"}));
}

TEST_F(ImproveReporterTest, SwitchedOffNothingIsRecordedAndStartDeletesTheQueue)
{
    writeFile(eventLine(now(), QStringLiteral("a")) + '\n');
    defaults.setBool(QStringLiteral("improveDataSharing"), false);
    auto reporter = makeReporter();
    reporter->record(QStringLiteral("b"), {});
    reporter->waitForWorker();
    // Still the one old line: with sharing off, record() adds nothing, but it does not touch what
    // is already there. Deleting the queue is left to start().
    EXPECT_EQ(fileLines().size(), 1);
    reporter->start();
    reporter->waitForWorker();
    EXPECT_FALSE(QFile::exists(path()));
    flushAndWait(*reporter);
    EXPECT_TRUE(standin.requestsTo("/api/improve").isEmpty());
}

// Threads of this process with the name (cut to the 15 characters a thread name keeps).
int threadsNamed(const QByteArray &name)
{
    int count = 0;
    // Linux lists each thread of the process as a directory here, and its comm file holds the name
    // followed by a line break. A thread that ends between the listing and the reading cannot be
    // opened and is not counted.
    for (const QFileInfo &task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.left(15))
            ++count;
    }
    return count;
}

int reporterThreads()
{
    // Cut to 15 characters this becomes "app.velloq.agen", which other threads with the same
    // beginning would match too. Tests therefore compare with a count taken beforehand.
    return threadsNamed("app.velloq.agent.improve");
}

// Qt runs a network manager's HTTP on a thread of its own for as long as the manager lives.
TEST_F(ImproveReporterTest, NoHttpThreadStaysBetweenFlushes)
{
    // The count may already be above zero for reasons outside the reporter, so the test looks for
    // a return to this number.
    const int before = threadsNamed("QNetworkAccessManager thread");
    auto reporter = makeReporter();
    // Runs one failed and one accepted upload, since the network manager has to go in both cases.
    // The second request also carries the event that the first one could not deliver.
    for (const int answer : {503, 200}) {
        if (answer != 200)
            standin.injectFault(QStringLiteral("/api/improve"), CloudStandin::Fault::statusCode(answer));
        reporter->record(QStringLiteral("e"), {});
        flushAndWait(*reporter);
        // A joined thread can stay listed a moment longer on a loaded machine.
        EXPECT_TRUE(QTest::qWaitFor([&] { return threadsNamed("QNetworkAccessManager thread") == before; }, 5000))
            << answer;
    }
    EXPECT_EQ(standin.requestsTo("/api/improve").size(), 2);
}

TEST_F(ImproveReporterTest, AnEventRecordedWithoutWakingWaitsForTheFirstFlushWithItsOwnTime)
{
    const int before = reporterThreads();
    auto reporter = makeReporter();
    reporter->start();
    const double recordedAt = now();
    reporter->recordWithoutWaking(QStringLiteral("app.env"), {{QStringLiteral("quality"), QStringLiteral("fast")}});
    // Half of the first minute. The second half below brings the total to 60'000 ms, when the
    // first timed flush is due.
    clock.advance(30'000);
    QCoreApplication::processEvents();
    // An idle agent: no worker thread yet, so nothing on disk either.
    EXPECT_EQ(reporterThreads(), before);
    EXPECT_FALSE(QFile::exists(path()));

    QSignalSpy finished(reporter.get(), &ImproveReporter::flushFinished);
    clock.advance(30'000);
    ASSERT_TRUE(finished.wait(5000));
    // Unlike the HTTP thread, the worker stays after the flush, hence one more than before.
    EXPECT_EQ(reporterThreads(), before + 1);
    const QJsonArray events = standin.improveEvents();
    ASSERT_EQ(events.size(), 1);
    const QJsonObject event = events[0].toObject();
    EXPECT_EQ(event.value("n").toString(), "app.env");
    EXPECT_EQ(event.value("p").toObject().value("quality").toString(), "fast");
    // The event reaches the worker a minute after it was recorded. The time must be taken at the
    // call and carried along, not read when the line is written.
    EXPECT_DOUBLE_EQ(event.value("t").toDouble(), recordedAt);
}

TEST_F(ImproveReporterTest, EventsHeldForTheWorkerKeepTheirOrderAndGoWithAClearing)
{
    auto reporter = makeReporter();
    // The held event is older than the one that wakes the worker, so it must be written first.
    reporter->recordWithoutWaking(QStringLiteral("first"), {});
    reporter->record(QStringLiteral("second"), {});
    reporter->waitForWorker();
    ASSERT_EQ(fileLines().size(), 2);
    EXPECT_TRUE(fileLines()[0].contains("\"first\""));
    EXPECT_TRUE(fileLines()[1].contains("\"second\""));

    reporter = makeReporter();
    reporter->recordWithoutWaking(QStringLiteral("held"), {});
    // Takes away the held event as well as the two lines that the previous reporter left in the
    // same file. An event recorded afterwards is not affected.
    reporter->clearQueue();
    reporter->recordWithoutWaking(QStringLiteral("after-clear"), {});
    reporter->waitForWorker();
    ASSERT_EQ(fileLines().size(), 1);
    EXPECT_TRUE(fileLines()[0].contains("\"after-clear\""));
}

TEST_F(ImproveReporterTest, TimerFlushesAfterOneMinuteThenEveryFifteen)
{
    auto reporter = makeReporter();
    reporter->start();
    reporter->record(QStringLiteral("a"), {});
    reporter->waitForWorker();
    QSignalSpy finished(reporter.get(), &ImproveReporter::flushFinished);
    // 59'000 + 1'000 ms make the one minute until the first flush. Stopping a second short shows
    // that it does not come early.
    clock.advance(59'000);
    reporter->waitForWorker();
    QCoreApplication::processEvents();
    EXPECT_TRUE(standin.requestsTo("/api/improve").isEmpty());
    clock.advance(1'000);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(standin.improveEvents().size(), 1);

    reporter->record(QStringLiteral("b"), {});
    reporter->waitForWorker();
    // 899'000 + 1'000 ms are 15 minutes, counted from the first timed flush.
    clock.advance(899'000);
    reporter->waitForWorker();
    QCoreApplication::processEvents();
    EXPECT_EQ(standin.improveEvents().size(), 1);
    clock.advance(1'000);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(standin.improveEvents().size(), 2);
}

TEST_F(ImproveReporterTest, FlushWhileInFlightReturnsAtOnceAndQuitWaitIsBounded)
{
    writeFile(eventLine(now(), QStringLiteral("a")) + '\n');
    // The request is accepted but gets no answer, which keeps the upload in flight for the rest of
    // the test.
    standin.injectFault(QStringLiteral("/api/improve"), CloudStandin::Fault::hangUp());
    auto reporter = makeReporter();
    QSignalSpy received(&standin, &CloudStandin::requestReceived);
    reporter->flushNow(false);
    ASSERT_TRUE(received.wait(5000)); // the upload is outstanding and never answered

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(reporter->flushNow(true, 2000)); // nothing to wait for: one upload at a time
    // The limit lies below the 2000 ms the call was allowed to wait, so a flush that sat out its
    // full wait would fail here.
    EXPECT_LT(elapsed.elapsed(), 1500);
    EXPECT_EQ(standin.requestsTo("/api/improve").size(), 1);
    EXPECT_EQ(fileLines().size(), 1);
}

// A quit with an upload out: the upload ends with the worker, lets go of everything it held (the token
// provider through the shared link) and keeps the batch for the next run.
TEST_F(ImproveReporterTest, AnUploadOutAtTheQuitEndsWithTheWorker)
{
    writeFile(eventLine(now(), QStringLiteral("a")) + '\n');
    standin.injectFault(QStringLiteral("/api/improve"), CloudStandin::Fault::heldBack());
    // The provider below holds a copy of this pointer. Once the count is back at 1, the worker,
    // the upload and the provider have all let go.
    auto held = std::make_shared<int>(0);
    auto reporter = makeReporter();
    reporter->setTokenProvider([held]() -> std::optional<QString> { return std::nullopt; });
    reporter->flushNow(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !standin.requestsTo("/api/improve").isEmpty(); }, 5000));

    reporter.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return held.use_count() == 1; }, 10'000));
    EXPECT_EQ(standin.releaseHeld(), 1);
    QTest::qWait(20);
    EXPECT_EQ(fileLines().size(), 1);
}

TEST_F(ImproveReporterTest, DestroyingTheReporterDoesNotWaitForAStuckWorker)
{
    // A token read that does not return (a keychain prompt nobody answers) holds the worker.
    struct Gate
    {
        // entered tells the test that the worker is inside the token read, and open lets it out
        // again. returned is atomic because the worker writes it while the test thread reads it.
        QSemaphore entered;
        QSemaphore open;
        std::atomic<bool> returned{false};
    };
    // Shared ownership is needed because the worker may still be inside the provider after the
    // reporter has gone. The same count later shows when the worker has ended.
    auto gate = std::make_shared<Gate>();
    auto reporter = makeReporter();
    reporter->setTokenProvider([gate]() -> std::optional<QString> {
        gate->entered.release();
        // The limit of 20 seconds lets the thread end by itself if the test stops before it opens
        // the gate.
        gate->open.tryAcquire(1, 20'000);
        gate->returned = true;
        return std::nullopt;
    });
    // With an empty queue the flush would have nothing to send, so an event is recorded first to
    // bring the worker to the token read.
    reporter->record(QStringLiteral("e"), {});
    reporter->flushNow(false);
    ASSERT_TRUE(gate->entered.tryAcquire(1, 5000));

    reporter.reset();
    EXPECT_FALSE(gate->returned); // back while the worker is still stuck
    gate->open.release();
    // The worker ends by itself, sends nothing for a reporter that is gone, and lets go of what it held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.use_count() == 1; }, 10'000));
    QTest::qWait(50); // the thread left behind is deleted from here
    EXPECT_TRUE(standin.requestsTo("/api/improve").isEmpty());
    EXPECT_EQ(fileLines().size(), 1); // kept for the next run
}

// The quitting thread blocks; the service answers from its own process meanwhile.
TEST(ImproveReporterQuitTest, UploadAtQuitIsSentWhileTheQuittingThreadWaits)
{
    CloudStandinProcess service;
    ASSERT_TRUE(service.start());
    QTemporaryDir dir;
    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    // This reporter is built without the fixture and without a virtual clock, so the wait at the
    // quit runs in real time.
    ImproveReporter reporter(CloudEnvironment{&defaults, &keychain, service.baseUrl()},
                             dir.filePath(QStringLiteral("q.jsonl")));
    reporter.record(QStringLiteral("quit"), {});
    // No wait for the worker is needed before this call: the event just recorded has to be part of
    // the flush. The result is true because the upload ended within the allowed time.
    EXPECT_TRUE(reporter.flushNow(true));
    const QJsonArray batches = service.state().value("improve").toArray();
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].toObject().value("events").toArray()[0].toObject().value("n").toString(), "quit");
}

TEST(ImproveReporterQuitTest, QuitGoesOnWhenTheServiceNeverAnswers)
{
    // An in-process service cannot answer while this thread waits: the wait ends at its bound.
    CloudStandin standin;
    ASSERT_NE(standin.start(), 0);
    QTemporaryDir dir;
    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    ImproveReporter reporter(CloudEnvironment{&defaults, &keychain, standin.baseUrl()},
                             dir.filePath(QStringLiteral("q.jsonl")));
    reporter.record(QStringLiteral("quit"), {});
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(reporter.flushNow(true, 300));
    // The lower bound shows that the call really waited. It is set 10 ms below the 300 asked for
    // to allow for coarse timers, and the upper bound leaves room for a loaded machine.
    EXPECT_GE(elapsed.elapsed(), 290);
    EXPECT_LT(elapsed.elapsed(), 2000);
}

} // namespace
