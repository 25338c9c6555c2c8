#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "LogWatch.h"
#include "Core/Cloud/CloudAccount.h"
#include "Support/UserDefaults.h"
#include "Platform/Workspace.h"
#include "TaskRunner.h"
#include "VirtualClock.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Takes the place of the shared Workspace for as long as it lives. Reporting success lets signIn()
// go on without a browser, and the recorded address is what tests pass to visitSignInPage().
class RecordingWorkspace final : public Workspace
{
public:
    RecordingWorkspace() { Workspace::setShared(this); }
    // The shared pointer is cleared because this object dies with its test, and a later lookup
    // would otherwise reach a destroyed object.
    ~RecordingWorkspace() override { Workspace::setShared(nullptr); }
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// The environment holds pointers to the fixture's own defaults and keychain. Accounts are locals
// of the test bodies, so they are gone before the members they point to.
class CloudAccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(standin.start(), 0);
        environment = CloudEnvironment{&defaults, &keychain, standin.baseUrl()};
    }

    // What the browser does with the sign-in page: the address it is sent back to.
    QUrl visitSignInPage(const QUrl &page)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(page);
        // The redirect leads to the app's own scheme, which the network manager cannot fetch. With
        // manual handling the reply finishes at the redirect itself and its Location header can be
        // read.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Deletion is deferred to the event loop, so the header can still be read on the next
        // line.
        reply->deleteLater();
        return QUrl::fromEncoded(reply->rawHeader("Location"));
    }

    // Counts signals emitted after the call, not earlier ones, so call it before the event loop
    // gets a chance to deliver the answer. Each wait lasts up to five seconds. A failed
    // ASSERT_TRUE returns from this helper alone; the calling test carries on.
    void waitForState(CloudAccount &account, int count = 1)
    {
        QSignalSpy spy(&account, &CloudAccount::stateChanged);
        while (spy.count() < count)
            ASSERT_TRUE(spy.wait(5000));
    }

    void signInDirectly(const QString &email)
    {
        keychain.set(standin.issueToken(email), QStringLiteral("cloudToken"));
        keychain.set(email, QStringLiteral("cloudEmail"));
        keychain.set(QStringLiteral("free"), QStringLiteral("cloudTier"));
    }

    RecordingWorkspace workspace;
    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    CloudStandin standin;
    CloudEnvironment environment;
};

TEST_F(CloudAccountTest, BrowserSignInStoresTheAccount)
{
    standin.setSignInAccount(QStringLiteral("ada@example.com"), QStringLiteral("pro"));
    CloudAccount account(environment);
    EXPECT_FALSE(account.state().signedIn);
    ASSERT_TRUE(account.signIn());
    ASSERT_EQ(workspace.opened.size(), 1);

    const QUrl page = workspace.opened.first();
    EXPECT_EQ(page.path(), "/app/connect");
    // Items are compared by position, so the order app, challenge, state is part of what is
    // checked.
    const QList<QPair<QString, QString>> items = QUrlQuery(page).queryItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].first, "app");
    EXPECT_EQ(items[0].second, "velloq");
    EXPECT_EQ(items[1].first, "challenge");
    EXPECT_EQ(items[2].first, "state");
    const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // Unpadded base64url carries six bits per character: 32 bytes are 256 bits and need 43
    // characters, 16 bytes are 128 bits and need 22. The pattern below also rules out "=" padding.
    EXPECT_EQ(account.pendingVerifier()->size(), 43);
    EXPECT_EQ(account.pendingState()->size(), 22);
    EXPECT_TRUE(urlSafe.match(*account.pendingVerifier()).hasMatch());
    EXPECT_TRUE(urlSafe.match(*account.pendingState()).hasMatch());
    EXPECT_EQ(items[1].second, CloudAccount::challenge(*account.pendingVerifier()));
    EXPECT_EQ(items[2].second, *account.pendingState());

    const QUrl callback = visitSignInPage(page);
    EXPECT_EQ(callback.scheme(), "velloq");
    ASSERT_TRUE(account.handleCallback(callback));
    // The pending state is gone as soon as the callback is accepted, before the exchange has
    // answered. That is why the same callback is refused further down.
    EXPECT_FALSE(account.pendingState());
    waitForState(account);

    EXPECT_EQ(account.state(), CloudAccount::State::signedInAs("ada@example.com", "pro"));
    ASSERT_TRUE(keychain.get("cloudToken"));
    EXPECT_TRUE(standin.tokenValid(*keychain.get("cloudToken")));
    EXPECT_EQ(keychain.get("cloudEmail"), "ada@example.com");
    EXPECT_EQ(keychain.get("cloudTier"), "pro");
    ASSERT_TRUE(keychain.get("cloudDeviceID"));
    EXPECT_EQ(keychain.get("cloudDeviceID")->size(), 36);
    EXPECT_EQ(*keychain.get("cloudDeviceID"), keychain.get("cloudDeviceID")->toUpper());
    // The device ID has to exist before the exchange, since it travels in the body. No
    // Authorization header is expected, as this request is the one that obtains the token.
    const QByteArray exchangeBody = standin.requestsTo("/api/app/token").first().body;
    EXPECT_TRUE(exchangeBody.contains(keychain.get("cloudDeviceID")->toUtf8()));
    EXPECT_TRUE(standin.requestsTo("/api/app/token").first().authorization.isEmpty());

    // One sign-in is accepted once.
    EXPECT_FALSE(account.handleCallback(callback));

    // Restored from the keychain alone.
    CloudAccount again(environment);
    // Checked without running the event loop, so the state must come from the constructor and not
    // from a request.
    EXPECT_EQ(again.state(), CloudAccount::State::signedInAs("ada@example.com", "pro"));
}

TEST_F(CloudAccountTest, ChallengeIsTheS256OfTheVerifier)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(CloudAccount::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST_F(CloudAccountTest, CallbacksThatDoNotMatchAreRefused)
{
    CloudAccount account(environment);
    EXPECT_FALSE(account.handleCallback(QUrl("velloq://auth?code=c&state=s"))); // no sign-in in progress
    ASSERT_TRUE(account.signIn());
    const QString state = *account.pendingState();
    const QString verifier = *account.pendingVerifier();
    // In order: wrong host, no host, no code, no state, wrong state, then code and state each
    // given twice. The doubled ones contain a correct value too, so picking whichever entry
    // matches would wrongly accept them.
    const QStringList refused = {
        "velloq://other?code=c&state=" + state,
        "velloq:?code=c&state=" + state,
        "velloq://auth?state=" + state,
        "velloq://auth?code=c",
        "velloq://auth?code=c&state=wrong",
        "velloq://auth?code&code=c&state=" + state,
        "velloq://auth?code=c&state=&state=" + state,
    };
    for (const QString &text : refused) {
        EXPECT_FALSE(account.handleCallback(QUrl(text))) << text.toStdString();
        // A refused callback leaves the sign-in pending, so a stray link cannot cancel one the
        // user is still completing.
        EXPECT_EQ(account.pendingState(), state) << text.toStdString();
        EXPECT_EQ(account.pendingVerifier(), verifier);
    }
    EXPECT_TRUE(standin.requests().isEmpty());
    // A later callback with the right state still works.
    EXPECT_TRUE(account.handleCallback(QUrl("velloq://auth?code=c&state=" + state)));
}

TEST_F(CloudAccountTest, HostIsComparedExactly)
{
    CloudAccount account(environment);
    ASSERT_TRUE(account.signIn());
    // The address is passed as text because a QUrl lowercases the host while parsing, and "Auth"
    // would then look the same as "auth".
    EXPECT_FALSE(account.handleCallback(QStringLiteral("velloq://Auth?code=c&state=") + *account.pendingState()));
    EXPECT_TRUE(account.pendingState());
}

// The verifier and state rest on these bytes, so signIn() must fail before it opens a page or
// leaves a pending state. The second source returns one byte too few: asked for 16, it gives 15.
TEST_F(CloudAccountTest, NoSecureRandomBytesNoSignIn)
{
    CloudAccount account(environment);
    account.setRandomSource([](int) { return std::optional<QByteArray>(); });
    EXPECT_FALSE(account.signIn());
    EXPECT_TRUE(workspace.opened.isEmpty());
    EXPECT_FALSE(account.pendingState());
    // Short reads count as failures too.
    account.setRandomSource([](int n) { return std::optional<QByteArray>(QByteArray(n - 1, 'x')); });
    EXPECT_FALSE(account.signIn());
    EXPECT_TRUE(workspace.opened.isEmpty());
}

TEST_F(CloudAccountTest, ExchangeAnswersDecideTheState)
{
    // One answer of the token endpoint and the state it must lead to. The email and tier are
    // compared just for rows that sign in.
    struct Case
    {
        const char *name;
        CloudStandin::Fault fault;
        bool signedIn;
        QString email;
        QString tier;
    };
    // The token is the one field an answer must have, and it must be text. A missing or mistyped
    // email becomes empty and a tier becomes "free". The 500 row carries a usable token, which
    // shows that the status decides before the body does.
    const QList<Case> cases = {
        {"token only", CloudStandin::Fault::rawBody(R"({"token":"t1"})"), true, "", "free"},
        {"wrong types", CloudStandin::Fault::rawBody(R"({"token":"t2","email":7,"tier":null})"), true, "", "free"},
        {"no token", CloudStandin::Fault::rawBody(R"({"email":"x@y"})"), false, {}, {}},
        {"token not text", CloudStandin::Fault::rawBody(R"({"token":42})"), false, {}, {}},
        {"not an object", CloudStandin::Fault::rawBody(R"(["token"])"), false, {}, {}},
        {"malformed", CloudStandin::Fault::rawBody(R"({"token":"t3")"), false, {}, {}},
        {"deeply nested", CloudStandin::Fault::rawBody(QByteArray(5000, '[') + QByteArray(5000, ']')), false, {}, {}},
        {"401", CloudStandin::Fault::statusCode(401), false, {}, {}},
        {"500", CloudStandin::Fault::statusCode(500, R"({"token":"t4"})"), false, {}, {}},
        {"redirect", CloudStandin::Fault::redirect("http://127.0.0.1:1/api/app/token"), false, {}, {}},
    };
    for (const Case &c : cases) {
        keychain.items.clear();
        // The older token lets the failing rows prove that nothing was overwritten. Clearing the
        // items first also removes the last row's device ID, so each row has to make its own.
        keychain.set(QStringLiteral("older"), QStringLiteral("cloudToken"));
        CloudAccount account(environment);
        ASSERT_TRUE(account.signIn());
        standin.injectFault(QStringLiteral("/api/app/token"), c.fault);
        // The sign-in page is skipped and the code made up, because the injected fault determines
        // the answer whatever code is sent.
        ASSERT_TRUE(account.handleCallback(QUrl("velloq://auth?code=c&state=" + *account.pendingState())));
        // Failures are awaited the same way as successes, so a failed exchange must publish a
        // state too.
        waitForState(account);
        EXPECT_EQ(account.state().signedIn, c.signedIn) << c.name;
        if (c.signedIn) {
            EXPECT_EQ(account.state(), CloudAccount::State::signedInAs(c.email, c.tier)) << c.name;
            EXPECT_EQ(keychain.get("cloudEmail"), c.email) << c.name;
        } else {
            // The account reports signed out even though the older token is still stored.
            EXPECT_EQ(keychain.get("cloudToken"), "older") << c.name; // the keychain is not touched
            EXPECT_FALSE(keychain.get("cloudEmail")) << c.name;
        }
        EXPECT_TRUE(keychain.get("cloudDeviceID")) << c.name; // made before the request, kept
    }
}

TEST_F(CloudAccountTest, ATokenThatCannotBeStoredEndsTheSignInSignedOut)
{
    // A keychain that keeps an older account and refuses to replace its token.
    class StuckKeychain final : public CloudKeychain
    {
    public:
        std::optional<QString> get(const QString &account) const override { return inner.get(account); }
        void set(const std::optional<QString> &value, const QString &account) override
        {
            // The write is dropped silently and set() returns nothing, so through this interface
            // the account can notice it only by reading the token back. Removal does work, so the
            // older token surviving also shows that the account did not delete it.
            if (account != QStringLiteral("cloudToken"))
                inner.set(value, account);
        }
        void remove(const QString &account) override { inner.remove(account); }
        CloudMemoryKeychain inner;
    } stuck;
    // Writing to the inner keychain bypasses the refusal and puts the older account in place.
    stuck.inner.set(QStringLiteral("older"), QStringLiteral("cloudToken"));
    stuck.inner.set(QStringLiteral("old@example.com"), QStringLiteral("cloudEmail"));
    stuck.inner.set(QStringLiteral("free"), QStringLiteral("cloudTier"));
    standin.setSignInAccount(QStringLiteral("new@example.com"), QStringLiteral("pro"));

    CloudAccount account(CloudEnvironment{&defaults, &stuck, standin.baseUrl()});
    ASSERT_TRUE(account.signIn());
    // Has to exist before the callback starts the exchange, so that the message is logged while it
    // is watching.
    const LogWatch log;
    ASSERT_TRUE(account.handleCallback(visitSignInPage(workspace.opened.last())));
    waitForState(account);

    EXPECT_EQ(account.state(), CloudAccount::State::signedOut());
    // The new account's details never land beside the older token.
    EXPECT_EQ(stuck.get(QStringLiteral("cloudToken")), QStringLiteral("older"));
    EXPECT_EQ(stuck.get(QStringLiteral("cloudEmail")), QStringLiteral("old@example.com"));
    EXPECT_EQ(stuck.get(QStringLiteral("cloudTier")), QStringLiteral("free"));
    EXPECT_EQ(log.count(QStringLiteral("account: token could not be stored — signed out")), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("new@example.com")));
}

TEST_F(CloudAccountTest, RefreshOutcomes)
{
    signInDirectly(QStringLiteral("ben@example.com"));
    keychain.set(QStringLiteral("old"), QStringLiteral("cloudTier"));
    keychain.set(QStringLiteral("DEVICE"), QStringLiteral("cloudDeviceID"));
    CloudAccount account(environment);
    EXPECT_EQ(account.state(), CloudAccount::State::signedInAs("ben@example.com", "old"));

    QSignalSpy published(&account, &CloudAccount::stateChanged);
    runTask(account.refresh());
    EXPECT_EQ(account.state(), CloudAccount::State::signedInAs("ben@example.com", "free"));
    EXPECT_EQ(keychain.get("cloudTier"), "free");
    // Publishing an equal state still notifies.
    runTask(account.refresh());
    EXPECT_EQ(published.count(), 2);

    // Server errors and redirects say nothing about the token, so the account stays signed in and
    // publishes nothing: the count is still 2 after all three.
    for (const auto &fault : {CloudStandin::Fault::statusCode(500), CloudStandin::Fault::statusCode(503),
                              CloudStandin::Fault::redirect("http://127.0.0.1:1/")}) {
        standin.injectFault(QStringLiteral("/api/me"), fault);
        runTask(account.refresh());
        EXPECT_TRUE(account.state().signedIn);
        EXPECT_TRUE(keychain.get("cloudToken"));
    }
    EXPECT_EQ(published.count(), 2);

    // An unreadable body is not treated like a server error. The account stays signed in, but its
    // details fall back to an empty email and the "free" tier, as in the exchange.
    standin.injectFault(QStringLiteral("/api/me"), CloudStandin::Fault::rawBody("not json"));
    runTask(account.refresh());
    EXPECT_EQ(account.state(), CloudAccount::State::signedInAs("", "free"));

    // A refused token ends the sign-in and removes the three account items. The device ID belongs
    // to the installation rather than the account and stays.
    standin.revokeToken(*keychain.get("cloudToken"));
    runTask(account.refresh());
    EXPECT_FALSE(account.state().signedIn);
    EXPECT_FALSE(keychain.get("cloudToken"));
    EXPECT_FALSE(keychain.get("cloudEmail"));
    EXPECT_FALSE(keychain.get("cloudTier"));
    EXPECT_EQ(keychain.get("cloudDeviceID"), "DEVICE");

    // Without a token: no request.
    standin.clearRequests();
    runTask(account.refresh());
    EXPECT_TRUE(standin.requests().isEmpty());
}

// The limit is 60 seconds of virtual time: at 59,999 ms the refresh must still be running, and one
// more millisecond ends it. A timeout is no verdict on the token, so the account stays signed in.
TEST_F(CloudAccountTest, RefreshTimesOutWithoutChangingAnything)
{
    VirtualClock clock;
    signInDirectly(QStringLiteral("ben@example.com"));
    CloudAccount account(environment);
    standin.injectFault(QStringLiteral("/api/me"), CloudStandin::Fault::hangUp());
    bool done = false;
    // Runs the refresh alongside the test, which must stay free to move the clock.
    QCoro::connect(account.refresh(), &account, [&done] { done = true; });
    QSignalSpy received(&standin, &CloudStandin::requestReceived);
    // Time moves only once the request has arrived, so the timeout is met with a request really
    // out.
    ASSERT_TRUE(received.wait(5000));
    clock.advance(59'999);
    // Lets a timeout that fired too early show itself; without this the next check could pass
    // merely because no event had been handled.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advance(1);
    // The end of the refresh comes through the event loop, so it is polled in real time for up to
    // 500 × 10 ms, about five seconds.
    for (int i = 0; i < 500 && !done; ++i)
        QTest::qWait(10);
    ASSERT_TRUE(done);
    EXPECT_TRUE(account.state().signedIn);
    EXPECT_TRUE(keychain.get("cloudToken"));
}

// An account destroyed with its refresh or its token exchange out (a quit) ends them: each is back before the
// destruction returns, and the keychain is as it was.
TEST_F(CloudAccountTest, AnAccountDestroyedMidRequestEndsItsRequests)
{
    for (const bool exchange : {false, true}) {
        SCOPED_TRACE(exchange ? "exchange" : "refresh");
        keychain.items.clear();
        standin.clearFaults();
        const QString path = exchange ? QStringLiteral("/api/app/token") : QStringLiteral("/api/me");
        // The answer is kept until releaseHeld(), so the request is certain to be open when the
        // account is destroyed.
        standin.injectFault(path, CloudStandin::Fault::heldBack());
        if (!exchange)
            signInDirectly(QStringLiteral("ben@example.com"));
        auto account = std::make_unique<CloudAccount>(environment);
        // Only the refresh hands back a task to inspect. The exchange is started inside
        // handleCallback(), so it is judged by the signals and the keychain.
        std::optional<QCoro::Task<void>> refresh;
        if (exchange) {
            ASSERT_TRUE(account->signIn());
            const QUrl callback = visitSignInPage(workspace.opened.last());
            ASSERT_TRUE(account->handleCallback(callback));
        } else {
            refresh.emplace(account->refresh());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !standin.requestsTo(path).isEmpty(); }, 5000));
        // Taken once the request is out, because the exchange stores a device ID before sending
        // and an earlier copy would not match.
        const QHash<QString, QString> before = keychain.items;
        int published = 0;
        QObject::connect(account.get(), &CloudAccount::stateChanged, [&published] { ++published; });
        account.reset();
        if (refresh) {
            // No events run between the destruction and this check, so the task must have ended
            // inside the destructor.
            EXPECT_TRUE(refresh->isReady());
        }
        EXPECT_EQ(published, 0);
        EXPECT_EQ(keychain.items, before);
        // One held answer means one request was made. Releasing it and running events for 20 ms
        // gives a late answer the chance to reach the destroyed account.
        EXPECT_EQ(standin.releaseHeld(), 1);
        QTest::qWait(20);
    }
}

TEST_F(CloudAccountTest, AStaleRefreshNeitherUndoesASignOutNorRemovesANewerToken)
{
    signInDirectly(QStringLiteral("ben@example.com"));
    CloudAccount account(environment);

    // A refresh that started before sign-out must not publish the old account afterwards.
    QCoro::Task<void> stale = account.refresh();
    // The refresh task has already begun running when it is created, so this sign-out overtakes
    // it. Its answer must then be discarded, even though it describes a valid account.
    account.signOut();
    runTask(std::move(stale));
    EXPECT_FALSE(account.state().signedIn);
    EXPECT_FALSE(keychain.get("cloudEmail"));

    // A late 401 for an old token must not remove a newer sign-in's token.
    signInDirectly(QStringLiteral("old@example.com"));
    const QString oldToken = *keychain.get("cloudToken");
    standin.revokeToken(oldToken);
    QCoro::Task<void> late = account.refresh();
    // Replaces the token in the keychain while the refresh for the revoked one is out. The refusal
    // may remove a token only if it is still the one that was sent.
    signInDirectly(QStringLiteral("new@example.com"));
    const QString newToken = *keychain.get("cloudToken");
    runTask(std::move(late));
    EXPECT_EQ(keychain.get("cloudToken"), newToken);
}

TEST_F(CloudAccountTest, SignOutRemovesTheItemsAndTellsTheService)
{
    signInDirectly(QStringLiteral("ben@example.com"));
    keychain.set(QStringLiteral("DEVICE"), QStringLiteral("cloudDeviceID"));
    // Kept aside because sign-out removes it from the keychain, yet the logout request must still
    // carry it.
    const QString token = *keychain.get("cloudToken");
    CloudAccount account(environment);
    QSignalSpy published(&account, &CloudAccount::stateChanged);
    // The service's failure must not matter: the local sign-out is complete when signOut()
    // returns, before the logout request is answered.
    standin.injectFault(QStringLiteral("/api/app/logout"), CloudStandin::Fault::statusCode(500));
    account.signOut();
    EXPECT_EQ(published.count(), 1);
    EXPECT_FALSE(account.state().signedIn);
    EXPECT_FALSE(keychain.get("cloudToken"));
    EXPECT_EQ(keychain.get("cloudDeviceID"), "DEVICE");
    QSignalSpy received(&standin, &CloudStandin::requestReceived);
    ASSERT_TRUE(received.wait(5000));
    const auto logout = standin.requestsTo("/api/app/logout");
    ASSERT_EQ(logout.size(), 1);
    EXPECT_EQ(logout.first().authorization, "Bearer " + token.toUtf8());
    EXPECT_EQ(logout.first().body, "{}");

    // Without a token: no request, still published.
    account.signOut();
    // Sign-out publishes even when nothing changed, so listeners may get an equal state twice.
    EXPECT_EQ(published.count(), 2);
    // Gives a wrongly sent second logout the chance to go out before the requests are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(standin.requestsTo("/api/app/logout").size(), 1);
}

} // namespace
