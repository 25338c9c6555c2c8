#include "CloudSyncMachine.h"
#include "Core/Cloud/SyncPayload.h"
#include "TaskRunner.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

namespace {

// Two machines of one account edit terms, rules and settings against one service, in turn and at once.
class TwoMachinesSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(standin.start(), 0);
        a = std::make_unique<CloudSyncMachine>(standin, loginItem);
        b = std::make_unique<CloudSyncMachine>(standin, loginItem);
        a->storeToken(standin.issueToken(email), email);
        b->storeToken(standin.issueToken(email), email);
        a->rebuild();
        b->rebuild();
        a->start();
        b->start();
        settle();
    }

    void settle()
    {
        settleCloud(standin, {a->sync.get(), a->vocabulary.get(), b->sync.get(), b->vocabulary.get()});
    }
    // The debounce passes on both machines together, then everything answers.
    void pause()
    {
        clock.advance(2000);
        settle();
    }
    // Both machines look at the service again (as a signed-in state does).
    void pullBoth()
    {
        runTask(a->account->refresh());
        runTask(b->account->refresh());
        settle();
    }

    QString sharedBlob() const { return standin.document(email, "shared").value_or(CloudStandin::Document{}).blob; }
    QString settingsBlob() const { return standin.document(email, "velloq").value_or(CloudStandin::Document{}).blob; }

    void expectConverged()
    {
        EXPECT_EQ(a->vocabulary->terms(), b->vocabulary->terms());
        EXPECT_EQ(a->vocabulary->replacements(), b->vocabulary->replacements());
        EXPECT_EQ(SharedVocabulary::blobOf(a->vocabulary->terms(), a->vocabulary->replacements()), sharedBlob());
        EXPECT_EQ(SyncPayload::from(a->settings).blob(), SyncPayload::from(b->settings).blob());
        EXPECT_EQ(SyncPayload::from(a->settings).blob(), settingsBlob());
    }

    const QString email = QStringLiteral("pat@example.com");
    VirtualClock clock;
    FakeLoginItem loginItem;
    CloudStandin standin;
    std::unique_ptr<CloudSyncMachine> a;
    std::unique_ptr<CloudSyncMachine> b;
};

TEST_F(TwoMachinesSyncTest, EditsInTurnAllArrive)
{
    a->vocabulary->setTerms({"alpha"});
    pause();
    pullBoth();
    EXPECT_EQ(b->vocabulary->terms(), QStringList{"alpha"});

    b->vocabulary->setTerms({"alpha", "beta"});
    b->vocabulary->setReplacements({Replacement{QUuid::createUuid(), "brb", "be right back", true}});
    b->settings.setSoundEnabled(true);
    pause();
    pullBoth();
    EXPECT_EQ(a->vocabulary->terms(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(a->vocabulary->replacements().size(), 1);
    EXPECT_TRUE(a->settings.soundEnabled());

    a->vocabulary->setReplacements({});
    a->settings.setConversionQuality("accurate");
    pause();
    pullBoth();
    EXPECT_TRUE(b->vocabulary->replacements().isEmpty());
    EXPECT_EQ(b->settings.conversionQuality(), "accurate");
    expectConverged();
}

TEST_F(TwoMachinesSyncTest, EditsAtOnceConvergeAndOnlyTheLosingEditIsDropped)
{
    a->vocabulary->setTerms({"alpha"});
    pause();
    pullBoth();
    ASSERT_EQ(b->vocabulary->terms(), QStringList{"alpha"});

    // Both edit before either push: both push against the same version, the second gets 409 and the
    // service's document wins there. The conflict rule drops exactly that machine's edit since the last
    // exchange; everything synced before (alpha) is kept on both.
    a->vocabulary->setTerms({"alpha", "gamma"});
    b->vocabulary->setTerms({"alpha", "delta"});
    a->settings.setConversionSpeed("fast");
    b->settings.setShowHUD(false);
    pause();
    // Settled by the conflict itself, before anything else pulls: the loser took the service's copy.
    expectConverged();
    for (const CloudSyncMachine *m : {a.get(), b.get()}) {
        EXPECT_EQ(m->vocabulary->status(), VersionedDocument::Status::idle);
        EXPECT_EQ(m->sync->status(), VersionedDocument::Status::idle);
    }
    pullBoth();
    expectConverged();

    const QStringList terms = a->vocabulary->terms();
    EXPECT_TRUE(terms == (QStringList{"alpha", "gamma"}) || terms == (QStringList{"alpha", "delta"}))
        << terms.join(',').toStdString();
    const bool speedWon = a->settings.conversionSpeed() == "fast";
    const bool hudWon = !a->settings.showHUD();
    EXPECT_NE(speedWon, hudWon); // one machine's settings change survives, the other's is overwritten

    // Nothing keeps them apart afterwards: a further edit on the loser goes through.
    b->vocabulary->setTerms(b->vocabulary->terms() + QStringList{"epsilon"});
    pause();
    pullBoth();
    expectConverged();
    EXPECT_EQ(a->vocabulary->terms().last(), "epsilon");
    EXPECT_EQ(a->vocabulary->status(), VersionedDocument::Status::idle);
    EXPECT_EQ(b->sync->status(), VersionedDocument::Status::idle);
}

TEST_F(TwoMachinesSyncTest, ARestartedMachineCatchesUp)
{
    b->vocabulary->setTerms({"one", "two"});
    b->settings.setTargetLanguage("de");
    pause();
    a->rebuild(); // launch: restores from the keychain and pulls
    a->start();
    settle();
    EXPECT_EQ(a->vocabulary->terms(), (QStringList{"one", "two"}));
    EXPECT_EQ(a->settings.targetLanguage(), "de");
    expectConverged();
}

} // namespace
