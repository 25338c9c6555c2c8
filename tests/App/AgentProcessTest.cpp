/*
 * Drives the built agent binary as a real child process and judges it from outside: by its exit
 * status, its log file, its socket and the files it leaves under a temporary home. The fixture
 * builds an environment, launches processes with it and polls the log, because the log line "app:
 * started" is the signal that an agent is ready. Some tests start several agents against each
 * other; others hold the InstanceLock and run a SingleInstance inside the test, so that the child
 * meets a peer whose timing the test controls. Those tests must keep the event loop turning while
 * the child runs.
 */
#include "BuildConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "Support/InstanceLock.h"
#include "Support/SingleInstance.h"

#include <signal.h>

namespace {

// Runs the built agent in a home of its own on the offscreen platform.
class AgentProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The runtime directory must exist before an agent starts, and is open to its owner only,
        // as the XDG base directory rules demand of XDG_RUNTIME_DIR.
        QDir().mkpath(home.path() + QStringLiteral("/runtime"));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Starts from the inherited environment so that entries such as library paths survive,
        // then redirects each base directory below the temporary home.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Keep the agent away from any real keyring and desktop session.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
    }

    void TearDown() override
    {
        // Reaps agents left behind by a failed assertion. This runs before the fixture's members
        // are destroyed, so no child still writes into the home while it is being removed.
        for (QProcess *p : started) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    QProcess *start(const QStringList &arguments = {})
    {
        auto *p = new QProcess;
        // Registered before the launch, so TearDown frees the process even when it fails to start.
        // The fixture owns the pointer; callers must not delete it.
        started << p;
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(VELLOQ_BINARY_DIR "/src/velloq"), arguments);
        // An ASSERT needs a function returning void, so a failed start is recorded here and the
        // pointer is still returned.
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    QString log() const
    {
        QFile f(home.path() + QStringLiteral("/data/") + QString::fromUtf8(BuildConfig::bundleIdentifier) +
                QStringLiteral("/tester.log"));
        // A log that doesn't exist reads as empty text, which lets tests compare with QString() to
        // show that an agent wrote nothing.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    bool waitForLog(const QString &text, int timeoutMs = 15000) const
    {
        QElapsedTimer timer;
        timer.start();
        // Rereads the whole file on each round. The text is looked for before the clock, so a line
        // that is already there succeeds whatever the timeout.
        while (!log().contains(text)) {
            if (timer.elapsed() > timeoutMs)
                return false;
            // qWait runs the event loop between looks, so process notifications and sockets living
            // in the test are still served.
            QTest::qWait(20);
        }
        return true;
    }

    // Tests use this one path for quit requests, for the lock and for their own listener, so it
    // has to match the path the agent derives from XDG_RUNTIME_DIR.
    QString socketPath() const
    {
        return home.path() + QStringLiteral("/runtime/") + QString::fromUtf8(BuildConfig::bundleIdentifier) +
               QStringLiteral("/instance");
    }

    static void expectCleanExit(QProcess *p)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on. The exit code is
        // meaningful only after a normal exit, hence the status check before it.
        ASSERT_TRUE(p->waitForFinished(15000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }

    QTemporaryDir home;
    QProcessEnvironment env;
    QList<QProcess *> started;
};

} // namespace

TEST_F(AgentProcessTest, StartsLogsAndQuitsThroughTheQuitRequest)
{
    QProcess *agent = start();
    ASSERT_TRUE(waitForLog(QStringLiteral("app: started"))) << log().toStdString();
    const QStringList lines = log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // At least two lines are needed: the launch line at index 0 and the "app: started" line just
    // waited for.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" app: launching %1 (%2)")
                                      .arg(QString::fromUtf8(BuildConfig::version),
                                           QString::fromUtf8(BuildConfig::buildNumber))));

    EXPECT_TRUE(SingleInstance::sendQuit(socketPath()));
    expectCleanExit(agent);
    EXPECT_TRUE(log().trimmed().endsWith(QStringLiteral("app: quit")));
    // The socket goes with the agent.
    EXPECT_FALSE(QFile::exists(socketPath()));
}

TEST_F(AgentProcessTest, ACallbackUrlGoesToTheRunningInstance)
{
    QProcess *agent = start();
    ASSERT_TRUE(waitForLog(QStringLiteral("app: started")));

    QProcess *second = start({QStringLiteral("velloq://auth?code=c0de&state=5tate")});
    expectCleanExit(second);
    // The second process may exit before the first has logged the handover, so this waits instead
    // of reading the log once.
    ASSERT_TRUE(waitForLog(QStringLiteral("instance: URL handed over by a second instance")));
    // Only one agent started, and the callback's values never reach the log.
    EXPECT_EQ(log().count(QStringLiteral("app: started")), 1);
    // The digits in c0de and 5tate keep ordinary words such as "code" and "state" in the log from
    // matching.
    EXPECT_FALSE(log().contains(QStringLiteral("c0de")));
    EXPECT_FALSE(log().contains(QStringLiteral("5tate")));

    // A plain second start leaves the running agent alone.
    QProcess *third = start();
    expectCleanExit(third);
    EXPECT_EQ(agent->state(), QProcess::Running);
    EXPECT_EQ(log().count(QStringLiteral("app: started")), 1);

    EXPECT_TRUE(SingleInstance::sendQuit(socketPath()));
    expectCleanExit(agent);
}

TEST_F(AgentProcessTest, AnAgentStartedBesideAStartingOneHandsItsUrlOverAndWritesNothing)
{
    // The test plays the first agent: it has claimed the instance and starts listening a moment later.
    const QString dataDir = home.path() + QStringLiteral("/data/") + QString::fromUtf8(BuildConfig::bundleIdentifier);
    QDir().mkpath(dataDir);
    const QString defaultsPath = dataDir + QStringLiteral("/defaults.json");
    // These exact bytes are compared again at the end, so even a rewrite with the same meaning but
    // other spacing would show. The block below closes the file, and so flushes it, before the
    // child starts.
    const QByteArray stored = "{\"languageCode\": \"de\"}";
    {
        QFile f(defaultsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stored);
    }
    // Must be held before the child starts, otherwise the child could claim the instance itself.
    // It stays held until the test ends.
    const InstanceLock claim(socketPath());
    ASSERT_EQ(claim.state(), InstanceLock::State::Held);

    const QString url = QStringLiteral("velloq://auth?code=c&state=s");
    QProcess *second = start({url});
    // Gives the child time to run while the lock is taken but nobody listens yet, which is the gap
    // this test is about.
    QTest::qWait(300);
    SingleInstance first(socketPath());
    QStringList received;
    QObject::connect(&first, &SingleInstance::urlReceived, [&](const QString &text) { received << text; });
    ASSERT_EQ(first.listen(), SingleInstance::ListenResult::Listening);
    QElapsedTimer timer;
    timer.start();
    // Waits with qWait rather than waitForFinished: the listener lives in this thread and needs
    // its event loop to accept the child's connection.
    while (second->state() != QProcess::NotRunning && timer.elapsed() < 15000)
        QTest::qWait(20);
    ASSERT_EQ(second->state(), QProcess::NotRunning);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(received, QStringList{url});

    // Nothing of the second agent's start-up ran.
    QFile f(defaultsPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), stored);
    EXPECT_EQ(log(), QString());
}

TEST_F(AgentProcessTest, AnAddressTheHandOverRefusesIsToldAtOnceAndGoesNowhere)
{
    // The test plays the running agent: it holds the instance and listens.
    const InstanceLock claim(socketPath());
    ASSERT_EQ(claim.state(), InstanceLock::State::Held);
    SingleInstance first(socketPath());
    QStringList received;
    QObject::connect(&first, &SingleInstance::urlReceived, [&](const QString &text) { received << text; });
    ASSERT_EQ(first.listen(), SingleInstance::ListenResult::Listening);

    // Each case pairs an address with the reason expected on standard error. In the second, the 19
    // characters of the prefix come on top of maxMessageBytes, so the message is over the limit.
    const std::pair<QString, const char *> cases[] = {
        {QStringLiteral("velloq://auth?code=c\nquit"), "it contains a line break"},
        {QStringLiteral("velloq://auth?code=") + QString(SingleInstance::maxMessageBytes, QLatin1Char('x')),
         "it is longer than 64 KiB"},
    };
    for (const auto &[url, reason] : cases) {
        SCOPED_TRACE(reason);
        QProcess *second = start({url});
        // The serving loop runs while the second start may still knock.
        for (int i = 0; i < 750 && second->state() != QProcess::NotRunning; ++i)
            QTest::qWait(20);
        // The loop above allows 750 rounds of 20 ms, about 15 seconds, before this counts as a
        // hang.
        ASSERT_EQ(second->state(), QProcess::NotRunning);
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        // Exit code 1 tells a refused address from one handed over, which ends with 0.
        EXPECT_EQ(second->exitCode(), 1);
        const QString said = QString::fromUtf8(second->readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("Velloq: the address cannot be handed to the running agent: ") +
                                  QLatin1String(reason)))
            << said.toStdString();
    }
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(log(), QString()) << "nothing of the second start-up ran";
}

TEST_F(AgentProcessTest, TerminationSignalQuitsCleanly)
{
    QProcess *agent = start();
    ASSERT_TRUE(waitForLog(QStringLiteral("app: started")));
    ::kill(pid_t(agent->processId()), SIGTERM);
    // Unhandled, SIGTERM would end the process as a crash exit. A normal exit with code 0
    // therefore shows that the agent caught the signal and shut down by itself.
    expectCleanExit(agent);
    EXPECT_TRUE(log().trimmed().endsWith(QStringLiteral("app: quit")));
}

TEST_F(AgentProcessTest, FirstLaunchRegistersTheLoginItem)
{
    QProcess *agent = start();
    ASSERT_TRUE(waitForLog(QStringLiteral("app: started")));
    const QString entry = home.path() + QStringLiteral("/config/autostart/") +
                          QString::fromUtf8(BuildConfig::bundleIdentifier) + QStringLiteral(".desktop");
    QFile f(entry);
    // Read without waiting, so the entry must already be written when "app: started" is logged.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Exec=\"" VELLOQ_BINARY_DIR "/src/velloq\""));
    EXPECT_TRUE(SingleInstance::sendQuit(socketPath()));
    expectCleanExit(agent);
}

TEST_F(AgentProcessTest, AnUnsafeServiceAddressInTheEnvironmentIsRefused)
{
    // Plain HTTP to another host would carry the bearer token in the clear.
    env.insert(QStringLiteral("VELLOQ_CLOUD_BASE_URL"), QStringLiteral("http://cloud.example.com:80"));
    // start() copies env into the process, so the override had to be inserted before this call.
    QProcess *agent = start();
    ASSERT_TRUE(waitForLog(QStringLiteral("app: started")));
    // The refusal doesn't stop the launch: the agent still reports that it started, and the
    // refused host stays out of the log.
    EXPECT_TRUE(log().contains(QStringLiteral("cloud: base address override refused — using the built-in origin")));
    EXPECT_FALSE(log().contains(QStringLiteral("cloud.example.com")));
    EXPECT_TRUE(SingleInstance::sendQuit(socketPath()));
    expectCleanExit(agent);
}
