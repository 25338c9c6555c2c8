#include "CloudSyncMachine.h"
#include "Support/DebugLog.h"
#include "TaskRunner.h"
#include "VirtualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const QUuid kRuleId = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

class SharedVocabularyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // machine.
        ASSERT_NE(standin.start(), 0);
        machine = std::make_unique<CloudSyncMachine>(standin, loginItem);
        // The debug log is shared by the whole process, so its length now separates this test's
        // lines from earlier ones.
        logMark = DebugLog::tail().size();
    }

    // Signs Sam in. The token is stored before the rebuild so that the rebuilt machine starts out
    // with it.
    void signIn()
    {
        machine->storeToken(standin.issueToken(email), email);
        machine->rebuild();
    }

    // Looks the vocabulary up through the machine on each call, so tests need not hold a reference
    // across rebuild().
    SharedVocabulary &vocab() { return *machine->vocabulary; }
    UserDefaults &defaults() { return machine->defaults; }
    void settle() { settleCloud(standin, {machine->vocabulary.get()}); }
    // Picks the shared-document requests with one HTTP method, in recorded order: GET for pulls,
    // PUT for pushes. Counts cover the whole test, not just the latest step.
    QList<CloudStandin::Recorded> calls(const QByteArray &method) const
    {
        QList<CloudStandin::Recorded> found;
        for (const auto &r : standin.requestsTo("/api/sync/shared"))
            if (r.method == method)
                found.append(r);
        return found;
    }
    // Puts a document on the service for Sam without any request from the machine, as if another
    // device had pushed it.
    void serve(qint64 version, const QString &blob)
    {
        standin.setDocument(email, QStringLiteral("shared"), CloudStandin::Document{version, blob, {}});
    }
    QString newLog() const { return DebugLog::tail().mid(logMark); }

    const QString email = QStringLiteral("sam@example.com");
    VirtualClock clock;
    FakeLoginItem loginItem;
    CloudStandin standin;
    std::unique_ptr<CloudSyncMachine> machine;
    qsizetype logMark = 0;
};

TEST_F(SharedVocabularyTest, BlobHasOneExactForm)
{
    EXPECT_EQ(SharedVocabulary::blobOf({}, {}), R"({"replacements":[],"terms":[]})");
    // The blob is compared as text, so its spelling matters: keys in alphabetical order, no
    // spaces, the slash escaped, accents left as they are. The id is upper case without braces,
    // whereas QUuid::toString() gives lower case and, by default, braces.
    EXPECT_EQ(SharedVocabulary::blobOf({QStringLiteral("a/b"), QStringLiteral("Zoë \"x\"")},
                                       {Replacement{kRuleId, QStringLiteral("btw"), QStringLiteral("by the way"), true}}),
              QStringLiteral(R"({"replacements":[{"expansion":"by the way","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
                             R"("isEnabled":true,"phrase":"btw"}],"terms":["a\/b","Zoë \"x\""]})"));
}

TEST_F(SharedVocabularyTest, RulesDecodeOnlyWhole)
{
    const QJsonObject good = Replacement{kRuleId, "a", "b", false}.toJson();
    EXPECT_EQ(Replacement::fromJson(good), (Replacement{kRuleId, "a", "b", false}));
    for (const char *drop : {"id", "phrase", "expansion", "isEnabled"}) {
        QJsonObject bad = good;
        bad.remove(QLatin1String(drop));
        EXPECT_FALSE(Replacement::fromJson(bad)) << drop;
    }
    QJsonObject badId = good;
    badId["id"] = "not-a-uuid";
    EXPECT_FALSE(Replacement::fromJson(badId));
    // QUuid::fromString() accepts braces, so parsing alone would let this through; the decoder has
    // to be stricter about the text.
    badId["id"] = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    EXPECT_FALSE(Replacement::fromJson(badId));
    // QUuid::fromString() answers unparsable text with the null UUID, which is also the valid nil
    // id tested below. A null result therefore cannot by itself mean that the id is bad.
    badId["id"] = "00000000-0000-0000-0000-00000000000g";
    EXPECT_FALSE(Replacement::fromJson(badId));
    // The nil UUID is UUID text like any other.
    const Replacement nil{QUuid(), "a", "b", true};
    EXPECT_EQ(nil.toJson().value("id").toString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(Replacement::fromJson(nil.toJson()), nil);
    QJsonObject badType = good;
    // QJsonValue::toBool() would quietly turn this string into false, so the type has to be
    // checked before the value is read.
    badType["isEnabled"] = "true";
    EXPECT_FALSE(Replacement::fromJson(badType));
    // One bad rule fails the whole list. Skipping it would yield a shorter list that looks
    // complete.
    EXPECT_FALSE(Replacement::listFromJson(QJsonArray{good, badType}));
    // Composed and decomposed accents are the same rule.
    EXPECT_EQ((Replacement{kRuleId, QStringLiteral("caf\u00e9"), "x", true}),
              (Replacement{kRuleId, QStringLiteral("cafe\u0301"), "x", true}));
}

TEST_F(SharedVocabularyTest, EditsArePersistedAndOnlyRealChangesArePushed)
{
    vocab().start();
    vocab().setTerms({QStringLiteral("Velloq")});
    EXPECT_EQ(defaults().stringListValue("sharedDictionaryTerms"), QStringList{"Velloq"});
    clock.advance(3000);
    settle();
    EXPECT_TRUE(standin.requests().isEmpty()); // signed out: stored only

    // An equal list (also under canonical equivalence) writes nothing.
    defaults().remove("sharedDictionaryTerms");
    vocab().setTerms({QStringLiteral("Velloq")});
    EXPECT_FALSE(defaults().contains("sharedDictionaryTerms"));

    vocab().setReplacements({Replacement{kRuleId, "omw", "on my way", true}});
    // Rebuilding reloads from the defaults, so the rule comes back while the term, whose key was
    // removed, does not.
    machine->rebuild();
    EXPECT_EQ(vocab().replacements(), (QList<Replacement>{Replacement{kRuleId, "omw", "on my way", true}}));
    EXPECT_TRUE(vocab().terms().isEmpty()); // removed above
}

TEST_F(SharedVocabularyTest, LaunchWithATokenPullsTwiceAtOnce)
{
    signIn();
    vocab().start();
    // Checked before settling, while the launch pulls are still unanswered.
    EXPECT_EQ(vocab().status(), VersionedDocument::Status::syncing);
    settle();
    EXPECT_EQ(calls("GET").size(), 2);
    EXPECT_TRUE(calls("PUT").isEmpty()); // empty vocabulary, no document: nothing pushed
}

TEST_F(SharedVocabularyTest, NoDocumentPushesOnlyAVocabularyThatHasSomething)
{
    signIn();
    // A zero, negative or fractional version counts as no document, even when a blob comes with
    // it.
    for (const char *answer : {R"({"version":0})", R"({"version":-3,"blob":"{}"})", R"({"version":2.5,"blob":"{}"})"}) {
        standin.injectFault(QStringLiteral("/api/sync/shared"), CloudStandin::Fault::rawBody(answer));
        runTask(vocab().pullNow(false));
        EXPECT_TRUE(calls("PUT").isEmpty()) << answer;
    }
    vocab().setTerms({QStringLiteral("Velloq")});
    standin.injectFault(QStringLiteral("/api/sync/shared"), CloudStandin::Fault::rawBody(R"({"version":-1,"blob":"{}"})"));
    runTask(vocab().pullNow(false));
    settle();
    ASSERT_EQ(calls("PUT").size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(calls("PUT").first().body).object();
    EXPECT_EQ(body.value("blob").toString(), R"({"replacements":[],"terms":["Velloq"]})");
    EXPECT_EQ(vocab().baseVersion(), 1);
    EXPECT_TRUE(newLog().contains("vocab: pushed (v1, 1 terms / 0 rules)"));
}

TEST_F(SharedVocabularyTest, ANewerDocumentReplacesBothLists)
{
    signIn();
    vocab().setTerms({QStringLiteral("old")});
    // Version 3 is served against base 2, so the remote copy is newer and wins over the local term
    // "old".
    defaults().setInteger("sharedVocabBaseVersion", 2);
    const QString remote = SharedVocabulary::blobOf({"a", "b"}, {Replacement{kRuleId, "x", "y", true}});
    serve(3, remote);
    runTask(vocab().pullNow(false));
    EXPECT_EQ(vocab().terms(), (QStringList{"a", "b"}));
    EXPECT_EQ(vocab().replacements().size(), 1);
    EXPECT_EQ(defaults().stringListValue("sharedDictionaryTerms"), (QStringList{"a", "b"}));
    EXPECT_EQ(vocab().baseVersion(), 3);
    EXPECT_EQ(vocab().lastBlob(), remote);
    EXPECT_TRUE(newLog().contains("vocab: pulled (v3, 2 terms / 1 rules)"));
    // Lets the edit delay run out: neither the earlier edit to "old" nor the pulled lists may be
    // sent back.
    clock.advance(3000);
    settle();
    EXPECT_TRUE(calls("PUT").isEmpty());
}

TEST_F(SharedVocabularyTest, APulledBlobThatDoesNotDecodeChangesNoList)
{
    signIn();
    vocab().setTerms({QStringLiteral("keep")});
    // In order: a rule without isEnabled, a missing rule list, a term that is a number, and text
    // that is not JSON.
    for (const char *blob : {R"({"terms":["a"],"replacements":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phrase":"p","expansion":"e"}]})",
                             R"({"terms":["a"]})", R"({"terms":[1],"replacements":[]})", "nope"}) {
        // The previous round left the base at 4, and version 4 would no longer be newer, so it is
        // reset.
        defaults().setInteger("sharedVocabBaseVersion", 0);
        serve(4, QString::fromUtf8(blob));
        runTask(vocab().pullNow(false));
        EXPECT_EQ(vocab().terms(), QStringList{"keep"}) << blob;
        // The version and blob are recorded although the lists stay as they were.
        EXPECT_EQ(vocab().baseVersion(), 4) << blob;
        EXPECT_EQ(vocab().lastBlob(), QString::fromUtf8(blob)) << blob;
    }
    EXPECT_FALSE(newLog().contains("vocab: pulled"));
}

TEST_F(SharedVocabularyTest, PushAnswersAndTheirLogLines)
{
    signIn();
    vocab().start();
    // Finishes the launch pulls before PUT is rerouted, so that what follows comes from the edits.
    settle();
    standin.route("PUT", QStringLiteral("/api/sync/shared"),
                  [](const QHttpServerRequest &) { return CloudStandin::Reply::json({{"version", 7}}); });
    vocab().setTerms({QStringLiteral("t")});
    clock.advance(2000);
    settle();
    EXPECT_EQ(vocab().baseVersion(), 7);
    EXPECT_TRUE(newLog().contains("vocab: pushed (v7, 1 terms / 0 rules)"));

    // A successful answer without a version still counts as a push; the base stays at 7 and the
    // log line repeats v7.
    standin.route("PUT", QStringLiteral("/api/sync/shared"),
                  [](const QHttpServerRequest &) { return CloudStandin::Reply::json({}); });
    vocab().setTerms({QStringLiteral("t"), QStringLiteral("u")});
    clock.advance(2000);
    settle();
    EXPECT_EQ(vocab().baseVersion(), 7);
    EXPECT_TRUE(newLog().contains("vocab: pushed (v7, 2 terms / 0 rules)"));

    standin.injectFault(QStringLiteral("/api/sync/shared"), CloudStandin::Fault::statusCode(401));
    vocab().setTerms({QStringLiteral("v")});
    clock.advance(2000);
    settle();
    EXPECT_TRUE(newLog().contains("vocab: push failed"));

    // A fresh mark, since the failed push above has just logged; the length comparison then
    // catches any line from the 401 pull.
    const qsizetype mark = DebugLog::tail().size();
    standin.injectFault(QStringLiteral("/api/sync/shared"), CloudStandin::Fault::statusCode(401));
    runTask(vocab().pullNow(false));
    EXPECT_EQ(DebugLog::tail().size(), mark); // a 401 on a pull is silent
    standin.injectFault(QStringLiteral("/api/sync/shared"), CloudStandin::Fault::statusCode(500));
    runTask(vocab().pullNow(false));
    EXPECT_TRUE(DebugLog::tail().mid(mark).contains("vocab: pull failed"));
}

TEST_F(SharedVocabularyTest, TheSettingsSwitchDoesNotGovernTheVocabulary)
{
    signIn();
    // Turns the other sync off; the term edit below must still lead to one push.
    machine->sync->setEnabled(false);
    vocab().start();
    settle();
    vocab().setTerms({QStringLiteral("t")});
    clock.advance(2000);
    settle();
    EXPECT_EQ(calls("PUT").size(), 1);
}

TEST_F(SharedVocabularyTest, UnreadableStoredRulesNeverWipeTheSharedCopy)
{
    // The service holds the rules; this machine's copy of them is damaged.
    signIn();
    const QString shared = SharedVocabulary::blobOf({"t"}, {Replacement{kRuleId, "btw", "by the way", true}});
    serve(5, shared);
    // The base equals the served version, so by version alone a pull would have nothing to take
    // over.
    defaults().setInteger("sharedVocabBaseVersion", 5);
    defaults().setString("sharedVocabLastBlob", shared);
    defaults().setStringList("sharedDictionaryTerms", {"t"});
    defaults().setData("sharedReplacements", "[{\"broken\":true}]");
    // The damaged rules must be in place before the rebuild, which loads them. They read as an
    // empty list, yet must not be treated as a deliberately emptied one.
    machine->rebuild();
    EXPECT_TRUE(vocab().replacements().isEmpty());

    // A term edit would push a rule-less document; it waits instead.
    vocab().setTerms({QStringLiteral("t"), QStringLiteral("new")});
    clock.advance(2000);
    settle();
    EXPECT_TRUE(calls("PUT").isEmpty());
    EXPECT_EQ(standin.document(email, "shared")->blob, shared);

    // The next pull restores the service's copy even though it is not newer; then pushes resume.
    runTask(vocab().pullNow(false));
    EXPECT_EQ(vocab().replacements().size(), 1);
    vocab().setTerms({QStringLiteral("t"), QStringLiteral("later")});
    clock.advance(2000);
    settle();
    // Exactly one PUT in the whole test, so the edit held back earlier was not sent on its own
    // once pushes resumed.
    ASSERT_EQ(calls("PUT").size(), 1);
    EXPECT_EQ(standin.document(email, "shared")->blob,
              SharedVocabulary::blobOf({"t", "later"}, {Replacement{kRuleId, "btw", "by the way", true}}));
}

TEST_F(SharedVocabularyTest, AnotherAccountStartsFromItsOwnDocument)
{
    signIn();
    vocab().setTerms({QStringLiteral("mine")});
    serve(6, SharedVocabulary::blobOf({"mine"}, {}));
    defaults().setInteger("sharedVocabBaseVersion", 6);
    vocab().start();
    settle();

    machine->account->signOut();
    const QString other = QStringLiteral("kim@example.com");
    // Version 1 is lower than Sam's base of 6. If that base carried over to the new account, this
    // document would look old and "mine" would stay.
    standin.setDocument(other, "shared", CloudStandin::Document{1, SharedVocabulary::blobOf({"kims"}, {}), {}});
    machine->storeToken(standin.issueToken(other), other);
    runTask(machine->account->refresh());
    settle();
    EXPECT_EQ(vocab().terms(), QStringList{"kims"});
    // An unchanged version shows that Sam's terms were not pushed into the other account.
    EXPECT_EQ(standin.document(other, "shared")->version, 1);
}

TEST_F(SharedVocabularyTest, APullAnsweredAfterAnotherSignInIsDropped)
{
    signIn();
    serve(5, SharedVocabulary::blobOf({"sams"}, {}));
    const QString other = QStringLiteral("kim@example.com");
    const QString kims = SharedVocabulary::blobOf({"kims"}, {});
    standin.setDocument(other, "shared", CloudStandin::Document{1, kims, {}});
    // Both launch pulls for Sam are slow to answer.
    standin.injectFault(QStringLiteral("/api/sync/shared"), CloudStandin::Fault::heldBack().times(2));
    vocab().start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls("GET").size() == 2; }));

    machine->account->signOut();
    machine->storeToken(standin.issueToken(other), other);
    runTask(machine->account->refresh());
    settle();
    ASSERT_EQ(vocab().terms(), QStringList{"kims"});
    // Sam's version 5 is newer than the base of 1 now in use, so a version check alone would
    // accept these late answers. They have to be dropped because the account has changed.
    ASSERT_EQ(standin.releaseHeld(), 2);
    settle();
    EXPECT_EQ(vocab().terms(), QStringList{"kims"});
    EXPECT_EQ(vocab().baseVersion(), 1);
    EXPECT_EQ(vocab().lastBlob(), kims);
    EXPECT_FALSE(newLog().contains("vocab: pulled (v5"));
}

} // namespace
