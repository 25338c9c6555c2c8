#include "CloudStandin.h"
#include "Support/UserDefaults.h"
#include "Support/SoftwareVersion.h"
#include "Support/UpdateFeedParser.h"
#include "Support/Updater.h"
#include "TaskRunner.h"
#include "VirtualClock.h"

#include <QHttpServerRequest>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(SoftwareVersion, OrdersReleases)
{
    // Parts compare as numbers, so 1.2.9 is below 1.10.0 because 2 is less than 10, though text
    // order would say otherwise. A pre-release comes before its release, and a leading v or a
    // build suffix does not stop the parse.
    const std::pair<const char *, const char *> ascending[] = {
        {"1.2.9", "1.10.0"}, {"0.9", "0.10"},        {"1.2", "1.2.1"},   {"2.0.0-beta", "2.0.0"},
        {"2.0.0-alpha", "2.0.0-beta"}, {"v1.0.0", "1.0.1"}, {"1.0.0+build7", "1.0.1"},
    };
    for (const auto &[lower, higher] : ascending) {
        const auto a = SoftwareVersion::parse(lower);
        const auto b = SoftwareVersion::parse(higher);
        // Stops before the lines below dereference an empty result.
        ASSERT_TRUE(a && b) << lower << " " << higher;
        EXPECT_LT(*a, *b) << lower << " < " << higher;
    }
    // A missing part counts as zero, which also puts 1.2 below 1.2.1 above.
    EXPECT_EQ(*SoftwareVersion::parse("1.2"), *SoftwareVersion::parse("1.2.0"));
    // The last entry has a ten-digit part. It would still fit a signed 32-bit integer, so the
    // parser's limit is tighter than that type's range.
    for (const char *bad : {"", "1..2", "1.x", "abc", "1.2-", "-1", "1.1234567890"})
        EXPECT_FALSE(SoftwareVersion::parse(bad)) << bad;
}

// Builds a feed with one item per pair, or an empty channel for no pairs. The version element
// carries a made-up namespace, so the parser cannot depend on a particular one. Values go in
// unescaped and must already be valid XML text.
QByteArray feedOf(std::initializer_list<std::pair<const char *, const char *>> items)
{
    QByteArray xml = R"(<?xml version="1.0"?><rss version="2.0" xmlns:x="urn:x"><channel><title>t</title>)";
    for (const auto &[version, link] : items)
        xml += QByteArray("<item><title>r</title><x:version>") + version + "</x:version><link>" + link +
               "</link></item>";
    return xml + "</channel></rss>";
}

TEST(UpdateFeedParser, PicksTheNewestReleaseWithAnHttpsPage)
{
    // The items above 1.2.0 each fail on their link: 1.3.0 is plain http, 9.9 is a script, 5.0
    // really points to other.example because the text before the @ is a user name, and 6.0 carries
    // credentials. The nonsense entry has no valid version. That leaves 1.1.0 and 1.2.0, and the
    // winner stands last, so taking the first usable item would fail.
    const auto result = UpdateFeedParser::parse(feedOf({{"1.1.0", "https://velloq.app/r/1.1.0"},
                                                        {"1.3.0", "http://velloq.app/r/1.3.0"},
                                                        {"9.9", "javascript:alert(1)"},
                                                        {"nonsense", "https://velloq.app/r/x"},
                                                        {"5.0", "https://velloq.app@other.example/r/5.0"},
                                                        {"6.0", "https://user:pw@velloq.app/r/6.0"},
                                                        {"1.2.0", "https://velloq.app/r/1.2.0"}}));
    ASSERT_TRUE(result.readable);
    ASSERT_TRUE(result.newest);
    EXPECT_EQ(result.newest->version, "1.2.0");
    EXPECT_EQ(result.newest->page, QUrl("https://velloq.app/r/1.2.0"));

    // An empty channel is readable but has no newest release, which keeps "nothing published"
    // apart from "could not be read".
    EXPECT_TRUE(UpdateFeedParser::parse(feedOf({})).readable);
    EXPECT_FALSE(UpdateFeedParser::parse(feedOf({})).newest);
    // The HTML page is well-formed XML, so being parseable is not enough to count as a feed.
    for (const QByteArray &bad : {QByteArray("not xml at all"), QByteArray("<rss><channel><item>"),
                                 QByteArray("<html><body>moved</body></html>"), QByteArray()})
        EXPECT_FALSE(UpdateFeedParser::parse(bad).readable) << bad.constData();
}

class UpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(standin.start(), 0); }
    QUrl feedUrl() const { return QUrl(standin.baseUrl().toString() + "/updates/feed.xml"); }
    Updater::Outcome checkAs(const QString &version, const QUrl &feed, bool allowLoopback = true)
    {
        Updater updater(defaults, feed, version, Updater::Options{allowLoopback});
        return runTask(updater.check());
    }

    UserDefaults defaults{QString()};
    CloudStandin standin;
};

TEST_F(UpdaterTest, ComparesTheFeedWithThisVersion)
{
    standin.updateFeed().setReleases({{"1.2.0", "https://velloq.app/releases/1.2.0"},
                                      {"1.1.0", "https://velloq.app/releases/1.1.0"}});
    struct Case
    {
        const char *mine;
        Updater::Outcome::Kind kind;
    };
    // 1.1.5 lies between the two releases, so the feed's highest version must be the one compared.
    // 1.3.0 is ahead of the feed and is offered no downgrade, while 1.2.0-rc.1 counts as older
    // than 1.2.0.
    for (const Case &c : {Case{"1.1.5", Updater::Outcome::Kind::newer}, Case{"1.2.0", Updater::Outcome::Kind::upToDate},
                          Case{"1.3.0", Updater::Outcome::Kind::upToDate},
                          Case{"1.2.0-rc.1", Updater::Outcome::Kind::newer}}) {
        const Updater::Outcome outcome = checkAs(c.mine, feedUrl());
        EXPECT_EQ(outcome.kind, c.kind) << c.mine << " " << outcome.detail.toStdString();
        if (c.kind == Updater::Outcome::Kind::newer) {
            EXPECT_EQ(outcome.release.version, "1.2.0");
            EXPECT_EQ(outcome.release.page, QUrl("https://velloq.app/releases/1.2.0"));
        }
    }
    standin.updateFeed().setReleases({});
    EXPECT_EQ(checkAs("1.0.0", feedUrl()).kind, Updater::Outcome::Kind::upToDate);
}

TEST_F(UpdaterTest, AFeedThatCannotBeReadIsAFailure)
{
    const QString path = QStringLiteral("/updates/feed.xml");
    // A redirect is not followed, even to a readable feed with a newer release on the same server.
    standin.updateFeed().setReleases({{"9.0.0", "https://velloq.app/releases/9"}});
    // The handler builds the feed on request, so the redirect target is a good feed offering
    // 9.0.0. Following a redirect would therefore show up as newer.
    standin.route("GET", QStringLiteral("/updates/moved.xml"), [this](const QHttpServerRequest &) {
        return CloudStandin::Reply{200, standin.updateFeed().xml(), "application/rss+xml", {}};
    });
    const QByteArray moved = standin.baseUrl().toString().toUtf8() + "/updates/moved.xml";
    // A cut-off document, a body that is not XML, an error status and two kinds of redirect must
    // all end as failed, not as up to date.
    for (auto fault : {CloudStandin::Fault::rawBody("<rss><channel><item><version>2.0"),
                       CloudStandin::Fault::rawBody("{\"version\": \"2.0\"}"), CloudStandin::Fault::statusCode(404),
                       CloudStandin::Fault::redirect(moved), CloudStandin::Fault::redirect(moved, 301)}) {
        standin.injectFault(path, fault);
        const Updater::Outcome outcome = checkAs("1.0.0", feedUrl());
        EXPECT_EQ(outcome.kind, Updater::Outcome::Kind::failed) << fault.body.constData() << fault.location.constData();
        EXPECT_FALSE(outcome.detail.isEmpty());
    }
    // This has to come before the next check, which requests that page itself.
    EXPECT_TRUE(standin.requestsTo(QStringLiteral("/updates/moved.xml")).isEmpty());
    EXPECT_EQ(checkAs("1.0.0", QUrl(QString::fromUtf8(moved))).kind, Updater::Outcome::Kind::newer)
        << "the page the redirects named is a good feed";
}

TEST_F(UpdaterTest, PlainHttpFeedsAreRefusedWithoutARequest)
{
    standin.updateFeed().setReleases({{"9.0.0", "https://velloq.app/releases/9"}});
    EXPECT_EQ(checkAs("1.0.0", feedUrl(), false).kind, Updater::Outcome::Kind::refused);
    // The loopback allowance covers the host as well as the scheme, so plain http to a named host
    // is still refused.
    EXPECT_EQ(checkAs("1.0.0", QUrl("http://velloq.app/appcast.xml"), true).kind, Updater::Outcome::Kind::refused)
        << "loopback only, even in tests";
    EXPECT_EQ(checkAs("1.0.0", QUrl("ftp://127.0.0.1/feed.xml"), true).kind, Updater::Outcome::Kind::refused);
    // An empty request list shows that the refusal is decided before anything is sent.
    EXPECT_TRUE(standin.requests().isEmpty());
}

TEST_F(UpdaterTest, AutomaticChecksFollowTheirSettingAndRunDaily)
{
    VirtualClock clock;
    standin.updateFeed().setReleases({{"2.0.0", "https://velloq.app/releases/2"}});
    Updater updater(defaults, feedUrl(), "1.0.0", Updater::Options{true});
    EXPECT_TRUE(updater.automaticallyChecks()) << "on until the user turns it off";
    QSignalSpy finished(&updater, &Updater::checkFinished);

    updater.start();
    clock.advance(Updater::firstCheckDelayMs - 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(finished.isEmpty()) << "not while the program starts";
    // Reaches the delay exactly. The fetch it starts runs over a real socket, hence the wait.
    clock.advance(1);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished[0][0].value<Updater::Outcome>().kind, Updater::Outcome::Kind::newer);
    // The second argument tells whether the user asked for the check, so it is false here and true
    // for checkForUpdates() below.
    EXPECT_FALSE(finished[0][1].toBool());

    clock.advance(Updater::checkIntervalMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 1);
    clock.advance(1);
    ASSERT_TRUE(finished.wait(5000));

    updater.setAutomaticallyChecks(false);
    EXPECT_EQ(defaults.boolValue("updateAutomaticChecks"), false);
    // A second Updater on the same defaults reads the stored setting, not the state of the first
    // object.
    EXPECT_FALSE(Updater(defaults, feedUrl(), "1.0.0").automaticallyChecks()) << "remembered";
    clock.advance(2 * Updater::checkIntervalMs);
    QCoreApplication::processEvents();
    // Two full intervals have passed, yet the count stays at the two earlier checks.
    EXPECT_EQ(finished.size(), 2);

    // The user's own check is announced whatever it finds.
    standin.updateFeed().setReleases({});
    updater.checkForUpdates();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished[2][0].value<Updater::Outcome>().kind, Updater::Outcome::Kind::upToDate);
    EXPECT_TRUE(finished[2][1].toBool());
}

TEST_F(UpdaterTest, AStartSoonAfterTheLastCheckWaitsForTheRestOfTheDay)
{
    VirtualClock clock;
    // The last check was 3600 seconds ago, which is 3'600'000 ms, so start() has to wait for the
    // interval less that amount. The short first delay alone would fire too early and fail the
    // check below.
    defaults.setDate("updateLastCheck", clock.now().addSecs(-3600));
    Updater updater(defaults, feedUrl(), "1.0.0", Updater::Options{true});
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.start();
    clock.advance(Updater::checkIntervalMs - 3'600'000 - 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(finished.isEmpty());
    clock.advance(1);
    EXPECT_TRUE(finished.wait(5000));
}

TEST_F(UpdaterTest, AFeedThatTricklesInFailsAtTheDeadline)
{
    // A feed that sends a byte at a time, often enough that no transfer time-out fires.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> peers;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        peers << peer;
        // The header promises 100000 bytes and one is sent. At a byte every 50 ms the rest would
        // take about 5000 seconds, so the body cannot complete during the test.
        peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: 100000\r\n\r\n<");
    });
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        for (QTcpSocket *peer : peers)
            peer->write(" ");
    });
    drip.start(50);

    VirtualClock clock;
    Updater updater(defaults, QUrl(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(server.serverPort())), "1.0.0",
                    Updater::Options{true});
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    // Waits up to 250 times 20 ms, or five seconds, for the connection. The virtual clock stands
    // still meanwhile, so none of the deadline is used up.
    for (int i = 0; i < 250 && peers.isEmpty(); ++i)
        QTest::qWait(20);
    ASSERT_FALSE(peers.isEmpty());
    clock.advance(Updater::deadlineMs - 1);
    // Real time for about four more drips, to show that the check is still pending while data
    // arrives.
    QTest::qWait(200);
    EXPECT_TRUE(finished.isEmpty()) << "still within the deadline";
    clock.advance(1);
    // The deadline may end the check inside advance() or later in the event loop. Waiting for
    // another signal after it had already come would time out.
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
    const auto outcome = finished[0][0].value<Updater::Outcome>();
    EXPECT_EQ(outcome.kind, Updater::Outcome::Kind::failed);
    EXPECT_FALSE(outcome.detail.isEmpty());
    EXPECT_FALSE(updater.checking());
}

} // namespace
