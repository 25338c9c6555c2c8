/*
 * Runs CloudSync against a local HTTP service and checks settings, requests and bookkeeping after
 * each exchange. A test signs in, which stores a token and rebuilds the machine's objects, puts a
 * document on the service, and starts a pull or edits a setting. A pull either applies the
 * service's text or may lead to a push of the local one. The base version and last blob, kept in
 * UserDefaults, decide which, so tests set or clear them to choose the path. The pause before a
 * push and the request timeout run on a virtual clock, while network traffic needs the real event
 * loop, hence the settle() calls between steps.
 */
#include "CloudSyncMachine.h"
#include "Core/Cloud/SyncPayload.h"
#include "TaskRunner.h"
#include "VirtualClock.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The text that untouched settings produce. It has no languageCode, because an unset language is
// left out instead of being written as null. Tests serve this text when the first pull should find
// nothing to apply or push.
const QString kDefaultsBlob = QStringLiteral(
    R"({"conversionEnabled":true,"conversionQuality":"fast","conversionSpeed":"default","improveDataSharing":true,)"
    R"("lineTriggerKey":"49:655360","showHUD":true,"soundEnabled":false,"targetLanguage":"auto","triggerKey":"49:524288"})");

// Holds one service and one machine for the account in email. Tests that need another account
// issue its token themselves.
class CloudSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(standin.start(), 0);
        machine = std::make_unique<CloudSyncMachine>(standin, loginItem);
    }

    void signIn()
    {
        // The token has to be stored before the rebuild, so that the new objects find it when they
        // are created. References taken from sync() earlier must not be used after this, as the
        // rebuild makes a new object.
        machine->storeToken(standin.issueToken(email), email);
        machine->rebuild();
    }

    CloudSync &sync() { return *machine->sync; }
    AppSettings &settings() { return machine->settings; }
    UserDefaults &defaults() { return machine->defaults; }
    void settle() { settleCloud(standin, {machine->sync.get()}); }
    // Whatever is not a GET on the sync path counts as a push. Both counts come from the service's
    // request log, so clearRequests() resets them together.
    int pushes() const { return int(standin.requestsTo("/api/sync/velloq").size()) - pulls(); }
    int pulls() const
    {
        int n = 0;
        for (const auto &r : standin.requestsTo("/api/sync/velloq"))
            n += r.method == "GET";
        return n;
    }
    // Places the document directly on the service, with no request, so the version can be any
    // number, even one lower than before.
    void serve(qint64 version, const QString &blob)
    {
        standin.setDocument(email, QStringLiteral("velloq"), CloudStandin::Document{version, blob, {}});
    }
    // With no document this gives the blob of a default Document, so a comparison fails normally
    // instead of reading an empty optional.
    QString served() const { return standin.document(email, QStringLiteral("velloq")).value_or(CloudStandin::Document{}).blob; }

    const QString email = QStringLiteral("sam@example.com");
    // The clock, login item and service are declared before machine so that they outlive it:
    // members are destroyed in reverse order, and the machine is built on the service and login
    // item.
    VirtualClock clock;
    FakeLoginItem loginItem;
    CloudStandin standin;
    std::unique_ptr<CloudSyncMachine> machine;
};

TEST_F(CloudSyncTest, BlobHasOneExactForm)
{
    EXPECT_EQ(SyncPayload::from(settings()).blob(), kDefaultsBlob);
    // Once set, languageCode takes its sorted place between improveDataSharing and lineTriggerKey.
    // The target language is chosen to need escaping of a slash and of quotes.
    settings().setLanguageCode(QStringLiteral("de"));
    settings().setTargetLanguage(QStringLiteral("a/b \"q\" é"));
    EXPECT_EQ(SyncPayload::from(settings()).blob(),
              QStringLiteral(R"({"conversionEnabled":true,"conversionQuality":"fast","conversionSpeed":"default",)"
                             R"("improveDataSharing":true,"languageCode":"de","lineTriggerKey":"49:655360","showHUD":true,)"
                             R"("soundEnabled":false,"targetLanguage":"a\/b \"q\" é","triggerKey":"49:524288"})"));
    // Decoding gives back what was written.
    EXPECT_EQ(SyncPayload::decode(SyncPayload::from(settings()).blob()), SyncPayload::from(settings()));
}

TEST_F(CloudSyncTest, DecodingRules)
{
    // An empty object is a successful decode with no field set, which is different from a failure:
    // an empty optional would not compare equal here.
    EXPECT_EQ(SyncPayload::decode("{}"), SyncPayload{});
    // Unknown keys are ignored and null reads as absent. One known key of the wrong type, as in
    // the list below, rejects the whole text, so a blob is never half decoded.
    const auto extra = SyncPayload::decode(R"({"showHUD":false,"otherClient":{"x":1},"soundEnabled":null})");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->showHUD, false);
    EXPECT_FALSE(extra->soundEnabled);
    for (const char *bad : {R"({"showHUD":"false"})", R"({"showHUD":1})", R"({"triggerKey":49})", "[]", "\"x\"",
                            "not json", ""})
        EXPECT_FALSE(SyncPayload::decode(QString::fromUtf8(bad))) << bad;
}

TEST_F(CloudSyncTest, WithoutATokenNothingIsSent)
{
    sync().start();
    QSignalSpy status(&sync(), &VersionedDocument::statusChanged);
    settings().setSoundEnabled(true);
    sync().setEnabled(false);
    sync().setEnabled(true);
    // Longer than the two-second pause, so a push scheduled by the change or by the switch would
    // have gone out by now.
    clock.advance(5000);
    settle();
    EXPECT_TRUE(standin.requests().isEmpty());
    EXPECT_EQ(status.count(), 0);
}

TEST_F(CloudSyncTest, ABurstOfChangesIsOnePushTwoSecondsAfterTheLast)
{
    signIn();
    // The served text equals the local blob, so the first pull neither applies nor pushes
    // anything, and the push counted later can come only from the edits.
    serve(4, kDefaultsBlob);
    sync().start();
    settle();
    ASSERT_EQ(pulls(), 1);
    EXPECT_EQ(sync().baseVersion(), 4);
    standin.clearRequests();

    settings().setSoundEnabled(true);
    settings().setShowHUD(false);
    clock.advance(500);
    settings().setConversionQuality(QStringLiteral("accurate"));
    settings().setTargetLanguage(QStringLiteral("fr"));
    clock.advance(400);
    settings().setConversionSpeed(QStringLiteral("fast"));
    // The edits fall at 0, 500 and 900 ms, so this is 2899 ms after the first but 1999 ms after
    // the last. A pause measured from the first edit would already have pushed; one more
    // millisecond completes the right one.
    clock.advance(1999);
    settle();
    EXPECT_EQ(pushes(), 0);
    clock.advance(1);
    settle();
    ASSERT_EQ(pushes(), 1);

    const QJsonObject body = QJsonDocument::fromJson(standin.requests().last().body).object();
    EXPECT_EQ(body.keys(), (QStringList{"baseVersion", "blob", "deviceId"}));
    // The push names the version the edits were based on, which lets the service detect a
    // conflict. The service stores the text as version 5, and that becomes the new base.
    EXPECT_EQ(body.value("baseVersion").toInteger(), 4);
    // The fallback differs from the empty string that a missing deviceId reads as, so an
    // identifier missing on both sides cannot pass as a match.
    EXPECT_EQ(body.value("deviceId").toString(), machine->keychain.get("cloudDeviceID").value_or("-"));
    EXPECT_EQ(body.value("blob").toString(), SyncPayload::from(settings()).blob());
    EXPECT_EQ(standin.requests().last().contentType, "application/json");
    EXPECT_EQ(sync().baseVersion(), 5);
    EXPECT_EQ(sync().lastBlob(), SyncPayload::from(settings()).blob());
    EXPECT_EQ(sync().status(), VersionedDocument::Status::idle);

    // A setting that is not synced starts the pause but sends nothing.
    settings().setLaunchAtLogin(false);
    clock.advance(2000);
    settle();
    EXPECT_EQ(pushes(), 1);
}

TEST_F(CloudSyncTest, APullAppliesANewerDocumentOnce)
{
    signIn();
    // A base of 3 below the served 5 makes the document newer, so it is applied.
    defaults().setInteger(QStringLiteral("cloudSyncBaseVersion"), 3);
    const QString remote = QStringLiteral(R"({"conversionQuality":"accurate","languageCode":"ja","soundEnabled":true})");
    serve(5, remote);
    QSignalSpy willChange(&settings(), &AppSettings::willChange);
    sync().start();
    settle();
    EXPECT_EQ(settings().conversionQuality(), "accurate");
    EXPECT_EQ(settings().languageCode(), "ja");
    EXPECT_TRUE(settings().soundEnabled());
    EXPECT_EQ(defaults().stringValue("languageCode"), "ja");
    EXPECT_EQ(sync().baseVersion(), 5);
    // The last blob is the text as received, with three keys, not the full blob the settings now
    // produce. That difference is what makes the second pull below push.
    EXPECT_EQ(sync().lastBlob(), remote);
    // Applying pushes nothing of its own.
    clock.advance(3000);
    settle();
    EXPECT_EQ(pushes(), 0);

    // Same answer again: not applied again; the local blob differs from the pulled text, so it is pushed.
    willChange.clear();
    runTask(sync().pullNow(false));
    settle();
    EXPECT_EQ(willChange.count(), 0);
    EXPECT_EQ(pushes(), 1);
    EXPECT_EQ(served(), SyncPayload::from(settings()).blob());
    // And once that is the last blob, a further pull does nothing.
    runTask(sync().pullNow(false));
    settle();
    EXPECT_EQ(pushes(), 1);
}

TEST_F(CloudSyncTest, PulledBlobsThatAreEmptyOddOrBroken)
{
    struct Case
    {
        const char *blob;
        bool languageRemoved;
        bool hudOff;
    };
    // A decoded blob without languageCode removes the stored language, while a missing showHUD
    // leaves the HUD on. In the third case languageCode is well formed, but the bad showHUD
    // rejects the whole blob, so "de" stays.
    for (const Case c : {Case{"{}", true, false}, Case{R"({"showHUD":false,"fromOther":[1,2]})", true, true},
                         Case{R"({"showHUD":"no","languageCode":"it"})", false, false},
                         Case{"not json at all", false, false}}) {
        settings().setLanguageCode(QStringLiteral("de"));
        settings().setShowHUD(true);
        machine->keychain.items.clear();
        // The previous case recorded version 9. Without this the same version would not count as
        // newer, and the blob would not be applied.
        defaults().remove("cloudSyncBaseVersion");
        signIn();
        serve(9, QString::fromUtf8(c.blob));
        runTask(sync().pullNow(false));
        EXPECT_EQ(!settings().languageCode().has_value(), c.languageRemoved) << c.blob;
        EXPECT_EQ(defaults().contains("languageCode"), !c.languageRemoved) << c.blob;
        EXPECT_EQ(!settings().showHUD(), c.hudOff) << c.blob;
        // Applied or not, the version and text are recorded.
        EXPECT_EQ(sync().baseVersion(), 9) << c.blob;
        EXPECT_EQ(sync().lastBlob(), QString::fromUtf8(c.blob)) << c.blob;
        EXPECT_EQ(sync().status(), VersionedDocument::Status::idle) << c.blob;
    }
}

TEST_F(CloudSyncTest, NoDocumentPushesTheLocalSettings)
{
    // None of these answers has both a usable version and a blob, so each counts as "no document"
    // and leads to a push, not to an error.
    for (const char *answer : {R"({"version":0})", R"({"version":4})", R"({"blob":"{}"})", "[1]", "garbage"}) {
        machine->keychain.items.clear();
        signIn();
        standin.clearRequests();
        // Without always() the fault is spent on the first request, the pull, so the push that
        // follows is stored normally.
        standin.injectFault(QStringLiteral("/api/sync/velloq"), CloudStandin::Fault::rawBody(answer));
        runTask(sync().pullNow(false));
        settle();
        EXPECT_EQ(pushes(), 1) << answer;
        EXPECT_EQ(served(), kDefaultsBlob) << answer;
        // Removes the document just pushed, and the line after it the recorded base, so the next
        // case starts with neither.
        standin.setDocument(email, QStringLiteral("velloq"), {});
        defaults().remove("cloudSyncBaseVersion");
    }
}

// A document destroyed with its pull or push out (a quit) ends them: the pull is back before the destruction
// returns, and neither the status nor the bookkeeping moved.
TEST_F(CloudSyncTest, ADocumentDestroyedMidRequestEndsItsRequests)
{
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("PUT")}) {
        SCOPED_TRACE(method.constData());
        // The previous round destroyed its sync object, so a fresh machine is needed before sync()
        // may be called again.
        machine = std::make_unique<CloudSyncMachine>(standin, loginItem);
        standin.clearRequests();
        if (method == "GET")
            serve(7, QStringLiteral(R"({"soundEnabled":true})"));
        else
            standin.setDocument(email, QStringLiteral("velloq"), {}); // no document: the pull pushes
        standin.injectFault(QStringLiteral("/api/sync/velloq"), CloudStandin::Fault::heldBack().onMethod(method));
        signIn();
        QCoro::Task<void> pull = sync().pullNow(false);
        // Waits until the request to be interrupted has reached the service. In the PUT round, the
        // pull must first have been answered and turned into a push.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const auto &r : standin.requestsTo("/api/sync/velloq"))
                if (r.method == method)
                    return true;
            return false;
        }));
        int statusChanges = 0;
        // Connected only now, so the changes made while the request was starting are not counted,
        // just those caused by the destruction.
        QObject::connect(machine->sync.get(), &VersionedDocument::statusChanged, [&] { ++statusChanges; });
        machine->sync.reset();
        // Checked before the event loop runs again, so the coroutine must have finished inside the
        // destructor.
        EXPECT_TRUE(pull.isReady());
        EXPECT_EQ(statusChanges, 0);
        EXPECT_FALSE(defaults().integerValue("cloudSyncBaseVersion"));
        EXPECT_FALSE(defaults().stringValue("cloudSyncLastBlob"));
        EXPECT_FALSE(settings().soundEnabled());
        // The service answers only after its client is gone. The short wait then lets a late
        // delivery show itself as a crash or a stray write.
        EXPECT_EQ(standin.releaseHeld(), 1);
        QTest::qWait(20);
        standin.clearFaults();
    }
}

TEST_F(CloudSyncTest, AConflictIsSettledByTheServicesCopyWhateverItsVersion)
{
    struct Case
    {
        qint64 base;
        qint64 service; // lower than the base: the service's copy was rolled back, and still wins
    };
    for (const Case c : {Case{1, 2}, Case{5, 3}}) {
        machine->keychain.items.clear();
        signIn();
        // The previous case left the service's values in the settings. They go back to what
        // kDefaultsBlob says, so the first pull finds nothing to do.
        settings().setConversionQuality(QStringLiteral("fast"));
        settings().setConversionSpeed(QStringLiteral("default"));
        settings().setSoundEnabled(false);
        defaults().setInteger("cloudSyncBaseVersion", c.base);
        defaults().setString("cloudSyncLastBlob", kDefaultsBlob);
        serve(c.base, kDefaultsBlob);
        sync().start();
        settle();
        ASSERT_EQ(sync().baseVersion(), c.base) << c.service;
        // The service's document moves to another version while this machine edits.
        const QString other =
            QStringLiteral(R"({"conversionQuality":"fast","conversionSpeed":"fast","soundEnabled":true})");
        serve(c.service, other);
        standin.clearRequests();
        // In the second case the push carries base 5 while the service holds 3, so it is refused.
        // An ordinary pull would skip version 3 as not newer, but the forced one takes it, and the
        // base goes down from 5 to 3.
        settings().setConversionQuality(QStringLiteral("accurate"));
        clock.advance(2000);
        settle();
        // push (409), then the forced pull applies the service's copy: the local change is overwritten.
        EXPECT_EQ(standin.requestsTo("/api/sync/velloq").size(), 2) << c.service;
        EXPECT_EQ(settings().conversionQuality(), "fast") << c.service;
        EXPECT_EQ(settings().conversionSpeed(), "fast") << c.service;
        EXPECT_TRUE(settings().soundEnabled()) << c.service;
        EXPECT_EQ(sync().baseVersion(), c.service);
        EXPECT_EQ(sync().lastBlob(), other) << c.service;
        EXPECT_EQ(sync().status(), VersionedDocument::Status::idle) << c.service;
    }
}

TEST_F(CloudSyncTest, AServiceThatAlwaysConflictsGetsNoEndlessLoop)
{
    signIn();
    // Unlike other faults here this one stays in place, so the forced pull also finds no document
    // and pushes again instead of settling the conflict.
    standin.injectFault(QStringLiteral("/api/sync/velloq"),
                        CloudStandin::Fault::rawBody(R"({"version":0})").always().onMethod("GET"));
    standin.route("PUT", QStringLiteral("/api/sync/velloq"),
                  [](const QHttpServerRequest &) { return CloudStandin::Reply::error(409, QStringLiteral("conflict")); });
    runTask(sync().pullNow(false));
    settle();
    // pull, push (409), forced pull, push (409), then stop.
    EXPECT_EQ(standin.requestsTo("/api/sync/velloq").size(), 4);
    EXPECT_EQ(sync().status(), VersionedDocument::Status::error);
    EXPECT_FALSE(sync().lastBlob());
}

TEST_F(CloudSyncTest, FailuresAndTheirStatus)
{
    signIn();
    struct Case
    {
        const char *name;
        bool onPush;
        CloudStandin::Fault fault;
        VersionedDocument::Status status;
    };
    // A 401 on a pull leaves the status idle, but on a push it is an error. Redirects count as
    // failures. The 9 MiB body must fail because of its size: read as ordinary garbage, it would
    // mean "no document" and start a push.
    const QList<Case> cases = {
        {"push 401", true, CloudStandin::Fault::statusCode(401), VersionedDocument::Status::error},
        {"push 500", true, CloudStandin::Fault::statusCode(500), VersionedDocument::Status::error},
        {"push 302", true, CloudStandin::Fault::redirect("http://127.0.0.1:1/"), VersionedDocument::Status::error},
        {"pull 401", false, CloudStandin::Fault::statusCode(401), VersionedDocument::Status::idle},
        {"pull 503", false, CloudStandin::Fault::statusCode(503), VersionedDocument::Status::error},
        {"pull 307", false, CloudStandin::Fault::redirect("http://127.0.0.1:1/", 307), VersionedDocument::Status::error},
        {"pull huge", false, CloudStandin::Fault::rawBody(QByteArray(9 * 1024 * 1024, ' ')), VersionedDocument::Status::error},
    };
    for (const Case &c : cases) {
        serve(3, kDefaultsBlob);
        defaults().setInteger("cloudSyncBaseVersion", 3);
        defaults().setString("cloudSyncLastBlob", QStringLiteral("older"));
        CloudStandin::Fault fault = c.fault;
        standin.injectFault(QStringLiteral("/api/sync/velloq"), fault.onMethod(c.onPush ? "PUT" : "GET"));
        // The document is not newer and the local blob differs from the last one: a push follows the pull.
        runTask(sync().pullNow(false));
        EXPECT_EQ(sync().status(), c.status) << c.name;
        EXPECT_EQ(sync().baseVersion(), 3) << c.name;
        // The last blob moves only after a success. Here it stays "older", so it still differs
        // from the local blob and a later pull will try the push again.
        EXPECT_EQ(sync().lastBlob(), "older") << c.name;
        EXPECT_TRUE(machine->keychain.get("cloudToken")) << c.name; // sync never signs out
    }
}

TEST_F(CloudSyncTest, APushAnsweredWithoutAVersionKeepsTheBase)
{
    signIn();
    defaults().setInteger("cloudSyncBaseVersion", 6);
    // Version 6 equals the base, so the pull applies nothing, and the differing text leads to the
    // push whose answer carries no version.
    serve(6, QStringLiteral("{}"));
    standin.route("PUT", QStringLiteral("/api/sync/velloq"),
                  [](const QHttpServerRequest &) { return CloudStandin::Reply::json({{"ok", true}}); });
    runTask(sync().pullNow(false));
    EXPECT_EQ(sync().baseVersion(), 6);
    // The push still counts as done: the text is recorded, although the base stays at 6 for lack
    // of a new number.
    EXPECT_EQ(sync().lastBlob(), kDefaultsBlob);
    EXPECT_EQ(sync().status(), VersionedDocument::Status::idle);
}

TEST_F(CloudSyncTest, APullThatTimesOutChangesNothing)
{
    signIn();
    serve(8, QStringLiteral(R"({"soundEnabled":true})"));
    standin.injectFault(QStringLiteral("/api/sync/velloq"), CloudStandin::Fault::hangUp());
    bool done = false;
    QCoro::connect(sync().pullNow(false), &sync(), [&done] { done = true; });
    QSignalSpy received(&standin, &CloudStandin::requestReceived);
    ASSERT_TRUE(received.wait(5000));
    // Advanced only after the request has arrived, so that the timeout is already running when the
    // clock jumps.
    clock.advance(60'000);
    // The timeout fires on the virtual clock, but the coroutine comes back through the real event
    // loop, so this gives it up to about two seconds.
    for (int i = 0; i < 400 && !done; ++i)
        QTest::qWait(5);
    ASSERT_TRUE(done);
    EXPECT_EQ(sync().status(), VersionedDocument::Status::error);
    EXPECT_FALSE(settings().soundEnabled());
    EXPECT_EQ(sync().baseVersion(), 0);
}

TEST_F(CloudSyncTest, TheSwitch)
{
    signIn();
    serve(2, kDefaultsBlob);
    sync().start();
    settle();
    standin.clearRequests();
    // Switching on pulls even when sync is already on, so these two calls make two pulls.
    sync().setEnabled(true);
    settle();
    sync().setEnabled(true);
    settle();
    EXPECT_EQ(pulls(), 2);
    EXPECT_EQ(defaults().boolValue("cloudSyncEnabled"), true);

    sync().setEnabled(false);
    EXPECT_EQ(defaults().boolValue("cloudSyncEnabled"), false);
    // While off, neither the edit after its pause nor an explicit pull sends anything, so the
    // count stays at the two pulls made before.
    settings().setSoundEnabled(true);
    clock.advance(3000);
    runTask(sync().pullNow(false));
    settle();
    EXPECT_EQ(standin.requestsTo("/api/sync/velloq").size(), 2);

    // Read back at creation; a value that is not a Boolean reads as on.
    machine->rebuild();
    EXPECT_FALSE(machine->sync->enabled());
    defaults().setString("cloudSyncEnabled", QStringLiteral("yes"));
    machine->rebuild();
    EXPECT_TRUE(machine->sync->enabled());
}

TEST_F(CloudSyncTest, EverySignedInStatePulls)
{
    signIn();
    serve(2, kDefaultsBlob);
    sync().start();
    settle();
    EXPECT_EQ(pulls(), 1);
    // The pull is triggered by the state being published, not by a difference from the state
    // before.
    runTask(machine->account->refresh()); // publishes the same signed-in state again
    settle();
    EXPECT_EQ(pulls(), 2);
}

TEST_F(CloudSyncTest, AnotherAccountsDocumentIsAppliedNotOverwritten)
{
    // Account A has a document at version 5; this machine synced it.
    signIn();
    serve(5, QStringLiteral(R"({"conversionQuality":"accurate"})"));
    sync().start();
    settle();
    ASSERT_EQ(sync().baseVersion(), 5);
    ASSERT_EQ(settings().conversionQuality(), "accurate");

    // Sign out, then B signs in, whose own document is older by number.
    machine->account->signOut();
    const QString other = QStringLiteral("kim@example.com");
    const QString token = standin.issueToken(other);
    standin.setDocument(other, QStringLiteral("velloq"),
                        CloudStandin::Document{2, QStringLiteral(R"({"conversionQuality":"fast","soundEnabled":true})"), {}});
    machine->storeToken(token, other);
    runTask(machine->account->refresh());
    settle();
    EXPECT_EQ(settings().conversionQuality(), "fast");
    EXPECT_TRUE(settings().soundEnabled());
    EXPECT_EQ(sync().baseVersion(), 2);
    // A's settings did not go into B's document.
    EXPECT_EQ(standin.document(other, QStringLiteral("velloq"))->version, 2);
}

TEST_F(CloudSyncTest, AnAnswerThatArrivesAfterTheAccountChangedIsDropped)
{
    struct Case
    {
        const char *name;
        QByteArray slow;   // the method whose answer for the first account arrives late
        bool anotherSignIn; // false: only signed out
    };
    const QString other = QStringLiteral("kim@example.com");
    const QString kimsBlob = QStringLiteral(R"({"conversionQuality":"accurate"})");
    for (const Case &c : {Case{"pull, then another account", "GET", true}, Case{"push, then another account", "PUT", true},
                          Case{"pull, then signed out", "GET", false}}) {
        machine = std::make_unique<CloudSyncMachine>(standin, loginItem);
        standin.clearRequests();
        // Sam's document is there for a pull; without it the first pull finds nothing and pushes.
        if (c.slow == "GET")
            serve(7, QStringLiteral(R"({"soundEnabled":true})"));
        else
            standin.setDocument(email, QStringLiteral("velloq"), {});
        // The second document has a lower version than the first account's 7, so a late pull
        // answer would look newer and be applied if it were judged by version alone.
        standin.setDocument(other, QStringLiteral("velloq"), CloudStandin::Document{2, kimsBlob, {}});
        // The fault holds one request, the first account's. The second account's own pull on the
        // same path is answered at once.
        standin.injectFault(QStringLiteral("/api/sync/velloq"), CloudStandin::Fault::heldBack().onMethod(c.slow));
        signIn();
        sync().start();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const auto &r : standin.requestsTo("/api/sync/velloq"))
                if (r.method == c.slow)
                    return true;
            return false;
        })) << c.name;

        machine->account->signOut();
        if (c.anotherSignIn) {
            machine->storeToken(standin.issueToken(other), other);
            runTask(machine->account->refresh());
            settle();
            // The second account's state must be in place before the held answer is released;
            // otherwise its own pull could hide damage done by the late one.
            ASSERT_EQ(sync().baseVersion(), 2) << c.name;
        }
        // A count of 1 proves that the late answer was really still held, so the checks below do
        // not pass merely because nothing arrived.
        ASSERT_EQ(standin.releaseHeld(), 1) << c.name;
        settle();
        // Sam's answer changed neither the settings nor the bookkeeping of whoever is signed in now.
        EXPECT_FALSE(settings().soundEnabled()) << c.name;
        // With nobody signed in, the bookkeeping must stay empty: base 0 and no last blob.
        // Otherwise it must still be the second account's.
        EXPECT_EQ(sync().baseVersion(), c.anotherSignIn ? 2 : 0) << c.name;
        EXPECT_EQ(sync().lastBlob().value_or("(none)").toStdString(),
                  c.anotherSignIn ? kimsBlob.toStdString() : "(none)")
            << c.name;
        EXPECT_EQ(standin.document(other, QStringLiteral("velloq"))->version, 2) << c.name;
        EXPECT_EQ(sync().status(), VersionedDocument::Status::idle) << c.name;
    }
}

} // namespace
