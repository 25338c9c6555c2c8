#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "Core/Cloud/ConvertUsage.h"
#include "Support/UserDefaults.h"
#include "TaskRunner.h"
#include "VirtualClock.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One usage window in the form the service sends it. Daily and monthly share the default reset
// time, so a test that cares about their order must pass its own.
QJsonObject window(qint64 requests, qint64 limit, qint64 cost, qint64 costLimit, double resetAt = 1.7e9)
{
    return {{"requests", requests}, {"requestsLimit", limit}, {"costMicros", cost},
            {"costLimitMicros", costLimit}, {"resetAt", resetAt}};
}

QJsonObject answer(const QJsonObject &daily = window(3, 50, 6'000, 200'000),
                   const QJsonObject &monthly = window(40, 1000, 80'000, 4'000'000))
{
    return {{"tier", "pro"}, {"daily", daily}, {"monthly", monthly}};
}

TEST(ConvertUsageWindow, RatiosPercentagesAndTheirLimits)
{
    struct Case
    {
        qint64 requests, limit, cost, costLimit;
        double fraction;
        qint64 percentUsed, costPercent;
    };
    // The fraction is the larger of the two ratios. In the second row 45/50 gives 0.9 and
    // 1'000'000/10'000'000 gives 0.1, so the fraction is 0.9, percentUsed 90 and costPercent 10. A
    // limit of zero takes no part: the first row has a cost of 500 and still reads as nothing
    // used.
    const Case cases[] = {
        {0, 0, 500, 0, 0.0, 0, 0},                   // no limits at all
        {45, 50, 1'000'000, 10'000'000, 0.9, 90, 10}, // the request count is the stricter
        {35, 50, 0, 10'000'000, 0.7, 70, 0},
        {75, 50, 0, 1, 1.5, 150, 0},                  // over the limit: not capped
        {2, 3, 0, 0, 2.0 / 3.0, 66, 0},               // truncated, not rounded
        {1, 100, 1'999'999, 10'000'000, 0.1999999, 19, 19}, // the cost is the stricter
        {-5, 10, -7, 10, 0.0, 0, 0},                  // nonsense from the service reads as nothing used
        {9'000'000'000'000'000, 1, 0, 0, 9e15, 1'000'000'000'000, 0}, // clamped, not undefined
    };
    for (const Case &c : cases) {
        // The reset time is left at 0 because none of the three expected values depends on it.
        const ConvertUsage::Window w{c.requests, c.limit, c.cost, c.costLimit, 0};
        SCOPED_TRACE(testing::Message() << c.requests << "/" << c.limit << " cost " << c.cost << "/" << c.costLimit);
        EXPECT_DOUBLE_EQ(w.fraction(), c.fraction);
        EXPECT_EQ(w.percentUsed(), c.percentUsed);
        EXPECT_EQ(w.costPercent(), c.costPercent);
    }
}

TEST(ConvertUsageJson, EveryKeyIsRequiredWithItsType)
{
    const auto good = ConvertUsage::fromJson(answer());
    ASSERT_TRUE(good);
    EXPECT_EQ(good->tier, "pro");
    EXPECT_EQ(good->daily, (ConvertUsage::Window{3, 50, 6'000, 200'000, 1.7e9}));
    EXPECT_EQ(good->monthly.requestsLimit, 1000);

    QJsonObject extra = answer();
    extra.insert("bonus", 1);
    EXPECT_TRUE(ConvertUsage::fromJson(extra)) << "unknown keys are ignored";
    // A reset time may carry a fraction of a second, while a request count of 1.5 is refused
    // further down.
    QJsonObject fractionalReset = answer(window(1, 2, 3, 4, 1.7e9 + 0.25));
    EXPECT_TRUE(ConvertUsage::fromJson(fractionalReset));

    // Both helpers take the object by value, so month stays intact and can be reused for the next
    // broken answer.
    const auto without = [](QJsonObject object, const QString &key) {
        object.remove(key);
        return object;
    };
    const auto with = [](QJsonObject object, const QString &key, const QJsonValue &value) {
        object.insert(key, value);
        return object;
    };
    const QJsonObject month = window(40, 1000, 80'000, 4'000'000);
    // Every entry differs from the accepted answer in a single key, so a parse that succeeds
    // points straight at the check that let it through. Null and an empty array stand for keys
    // that are present but have the wrong type.
    const QJsonObject broken[] = {
        answer(window(3, 50, 6'000, 200'000), without(month, "costLimitMicros")),
        answer(with(month, "resetAt", "tomorrow")),
        answer(with(month, "requests", 1.5)),
        answer(with(month, "requestsLimit", QJsonValue::Null)),
        with(answer(), "tier", 3),
        without(answer(), "daily"),
        with(answer(), "monthly", QJsonArray{}),
    };
    for (const QJsonObject &object : broken)
        EXPECT_FALSE(ConvertUsage::fromJson(object)) << QJsonDocument(object).toJson().constData();
}

class ConvertUsageFetch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(standin.start(), 0);
        environment = CloudEnvironment{&defaults, &keychain, standin.baseUrl()};
    }
    QString signIn(const QString &email = QStringLiteral("ada@example.com"))
    {
        const QString token = standin.issueToken(email, QStringLiteral("pro"));
        keychain.set(token, QStringLiteral("cloudToken"));
        return token;
    }

    // The environment keeps pointers to defaults and keychain. It is declared after them and so is
    // destroyed before them; keep that order.
    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    CloudStandin standin;
    CloudEnvironment environment;
};

TEST_F(ConvertUsageFetch, WithoutATokenNothingIsSent)
{
    const auto fetched = runTask(ConvertUsage::fetch(environment));
    EXPECT_EQ(fetched.failure, ConvertUsage::Failure::authenticationRequired);
    EXPECT_FALSE(fetched.usage);
    EXPECT_TRUE(standin.requests().isEmpty());
}

TEST_F(ConvertUsageFetch, ReadsTheFiguresWithOneBearerGet)
{
    const QString token = signIn();
    // The figures are stored by e-mail address, so this has to be the default address of signIn().
    standin.usage().set(QStringLiteral("ada@example.com"), answer());
    const auto fetched = runTask(ConvertUsage::fetch(environment));
    ASSERT_TRUE(fetched.usage) << fetched.detail.toStdString();
    EXPECT_EQ(*fetched.usage, *ConvertUsage::fromJson(answer()));
    const auto sent = standin.requestsTo(QStringLiteral("/api/usage/convert"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].authorization, "Bearer " + token.toUtf8());
    EXPECT_TRUE(sent[0].body.isEmpty());
}

TEST_F(ConvertUsageFetch, TheStandinCountsTheAccountsConversions)
{
    signIn();
    const auto fetched = runTask(ConvertUsage::fetch(environment));
    ASSERT_TRUE(fetched.usage);
    EXPECT_EQ(fetched.usage->tier, "pro");
    EXPECT_EQ(fetched.usage->daily.requests, 0);
    EXPECT_GT(fetched.usage->daily.requestsLimit, 0);
    EXPECT_GT(fetched.usage->monthly.resetAt, fetched.usage->daily.resetAt);
}

TEST_F(ConvertUsageFetch, FailuresAreTellingAndLeaveTheAccountAlone)
{
    const QString token = signIn();
    struct Case
    {
        CloudStandin::Fault fault;
        ConvertUsage::Failure failure;
    };
    // The first three answers fail on their status alone. The other three arrive as successful
    // answers whose body cannot be used: JSON that breaks off, windows without keys, and an array
    // where an object belongs.
    const Case cases[] = {
        {CloudStandin::Fault::statusCode(401, R"({"error":"unauthorized"})"), ConvertUsage::Failure::badServerResponse},
        {CloudStandin::Fault::statusCode(503), ConvertUsage::Failure::badServerResponse},
        {CloudStandin::Fault::redirect("https://elsewhere.example/"), ConvertUsage::Failure::badServerResponse},
        {CloudStandin::Fault::rawBody("{\"tier\": \"pro\""), ConvertUsage::Failure::unreadable},
        {CloudStandin::Fault::rawBody(R"({"tier":"pro","daily":{},"monthly":{}})"), ConvertUsage::Failure::unreadable},
        {CloudStandin::Fault::rawBody("[1,2]"), ConvertUsage::Failure::unreadable},
    };
    for (const Case &c : cases) {
        standin.injectFault(QStringLiteral("/api/usage/convert"), c.fault);
        const auto fetched = runTask(ConvertUsage::fetch(environment));
        EXPECT_EQ(fetched.failure, c.failure) << c.fault.status << " " << c.fault.body.constData();
        EXPECT_FALSE(fetched.usage);
        // The detail text may end up in front of a user or in a log, so the token must not appear
        // in it.
        EXPECT_FALSE(fetched.detail.contains(token));
    }
    EXPECT_EQ(keychain.get(QStringLiteral("cloudToken")), token) << "a 401 here never signs out";
    EXPECT_TRUE(standin.requestsTo(QStringLiteral("/api/me")).isEmpty()) << "nor asks the account to refresh";
}

TEST_F(ConvertUsageFetch, AnAnswerThatNeverComesEndsAfterTenSeconds)
{
    // The clock has to exist before the fetch starts, so that the timeout is measured in virtual
    // time from the beginning.
    VirtualClock clock;
    signIn();
    standin.injectFault(QStringLiteral("/api/usage/convert"), CloudStandin::Fault::hangUp());
    std::optional<ConvertUsage::Fetched> result;
    QCoro::connect(ConvertUsage::fetch(environment), &standin, [&](ConvertUsage::Fetched f) { result = f; });
    QSignalSpy received(&standin, &CloudStandin::requestReceived);
    ASSERT_TRUE(received.wait(5000));
    // 9'999 ms is the last moment before the limit. Events are processed before the check, so that
    // a timeout firing too early would show in result.
    clock.advance(9'999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    clock.advance(1);
    // The timeout has fired in virtual time, but the failure still travels through the event loop.
    // The loop gives it up to 500 × 10 ms, about five seconds of real time.
    for (int i = 0; i < 500 && !result; ++i)
        QTest::qWait(10);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->failure, ConvertUsage::Failure::transport);
}

} // namespace
