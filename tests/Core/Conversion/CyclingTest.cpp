#include "ConversionFixture.h"

namespace {

using CyclingTest = ConversionFixture;

const QStringList three{QStringLiteral("hello world"), QStringLiteral("hello, world"), QStringLiteral("hallo world")};

TEST_F(CyclingTest, PressesStepThroughTheCandidatesToTheTypedTextAndThenAskForMore)
{
    const auto node = field(QStringLiteral("helo wrld "));
    answer(three);
    press();
    const QStringList shown[] = {{"hello, world "}, {"hallo world "}, {"helo wrld "}};
    for (const QStringList &expected : shown) {
        clock.advance(1000);
        press();
        EXPECT_EQ(valueOf(node), expected.first());
    }
    EXPECT_EQ(requestCount(), 1);
    EXPECT_EQ(controller->last()->index, 3);

    // Past the typed text: a request that excludes what was shown; its new candidates are appended.
    answer({QStringLiteral("hello world"), QStringLiteral("hello wide world"), QStringLiteral("hello whirled")});
    press();
    EXPECT_EQ(requestCount(), 2);
    const QJsonObject refetch = lastRequest();
    EXPECT_EQ(refetch.value("text").toString(), "helo wrld");
    EXPECT_EQ(refetch.value("exclude").toArray(), QJsonArray::fromStringList(three));
    EXPECT_FALSE(refetch.value("client").toObject().contains("scope"));
    EXPECT_FALSE(refetch.value("client").toObject().contains("source"));
    EXPECT_EQ(refetch.value("client").toObject().value("underline").toString(), "none");
    EXPECT_EQ(valueOf(node), QStringLiteral("hello wide world "));
    ASSERT_TRUE(controller->last());
    EXPECT_EQ(controller->last()->candidates,
              three + QStringList({QStringLiteral("hello wide world"), QStringLiteral("hello whirled")}));
    EXPECT_EQ(controller->last()->index, 3);

    const auto reconvert = events("convert.reconvert");
    ASSERT_EQ(reconvert.size(), 1);
    EXPECT_EQ(reconvert[0].properties,
              QJsonObject({{"app", editor}, {"candidates", 3}, {"mode", controller->last()->mode == TextRun::Mode::Latin ? "latin" : "proofread"}}));
    EXPECT_TRUE(events("convert.result").size() == 1) << "a refetch records no result event";

    // The next press shows the second new candidate.
    press();
    EXPECT_EQ(valueOf(node), QStringLiteral("hello whirled "));
}

TEST_F(CyclingTest, EightCandidatesWrapWithoutAskingAgain)
{
    const auto node = field(QStringLiteral("helo "));
    answer({"a1", "a2", "a3"});
    press();
    press(); // a2
    press(); // a3
    press(); // typed text
    answer({"b1", "b2", "b3"});
    press(); // refetch: b1
    press(); // b2
    press(); // b3
    press(); // typed text
    answer({"c1", "c2", "c3"});
    press(); // refetch: c1 — eight or more seen from here on
    EXPECT_EQ(controller->last()->candidates.size(), 9);
    press(); // c2
    press(); // c3
    press(); // typed text
    const int before = requestCount();
    press();
    EXPECT_EQ(requestCount(), before);
    EXPECT_EQ(valueOf(node), QStringLiteral("a1 "));
    EXPECT_EQ(lastRequest().value("exclude").toArray().size(), 6) << "the last refetch excluded the six seen before it";
}

// Eight candidates seen is where asking for more stops: seven still refetch, eight wrap to the first. An answer
// brings at most three.
TEST(Cycling, TheEighthCandidateIsWhereRefetchingStops)
{
    for (const int seen : {7, 8}) {
        SCOPED_TRACE(seen);
        ConversionRig t;
        const auto node = t.field(QStringLiteral("helo "));
        t.answer({"a1", "a2", "a3"});
        t.press();
        for (int i = 0; i < 3; ++i)
            t.press(); // a2, a3, the typed text
        t.answer({"b1", "b2", "b3"});
        t.press(); // refetch: b1
        for (int i = 0; i < 3; ++i)
            t.press(); // b2, b3, the typed text
        t.answer(QStringList{"c1", "c2"}.mid(0, seen - 6));
        t.press(); // refetch: c1
        ASSERT_EQ(t.controller->last()->candidates.size(), seen);
        for (int i = 6; i < seen; ++i)
            t.press(); // c2 if there is one, then the typed text
        ASSERT_EQ(t.valueOf(node), QStringLiteral("helo "));
        const int before = t.requestCount();
        t.answer({"d1"});
        t.press();
        if (seen < 8) {
            EXPECT_EQ(t.requestCount(), before + 1);
            EXPECT_EQ(t.valueOf(node), QStringLiteral("d1 "));
        } else {
            EXPECT_EQ(t.requestCount(), before);
            EXPECT_EQ(t.valueOf(node), QStringLiteral("a1 "));
        }
    }
}

TEST_F(CyclingTest, ARefetchWithNothingNewWrapsToTheFirstCandidate)
{
    const auto node = field(QStringLiteral("helo "));
    answer({"hello", "hallo"});
    press();
    press();
    press(); // typed text
    answer({"hello", "helo"});
    press();
    EXPECT_EQ(valueOf(node), QStringLiteral("hello "));
    EXPECT_EQ(controller->last()->index, 0);
    press();
    EXPECT_EQ(valueOf(node), QStringLiteral("hallo "));
}

TEST_F(CyclingTest, AFailedRefetchStaysOnTheTypedTextAndTheNextPressAsksAgain)
{
    const auto node = field(QStringLiteral("helo "));
    answer({"hello"});
    press();
    press(); // typed text
    answerStatus(500);
    press();
    EXPECT_EQ(valueOf(node), QStringLiteral("helo "));
    EXPECT_EQ(hud.shown.last().text, hud.shown.last().working ? text("toast.converting") : QString());
    EXPECT_FALSE(hud.visible) << "a failed refetch shows no message";
    ASSERT_TRUE(controller->last());
    EXPECT_EQ(controller->last()->inserted, "helo");
    answer({"hullo"});
    press();
    EXPECT_EQ(requestCount(), 3);
    EXPECT_EQ(valueOf(node), QStringLiteral("hullo "));
}

// What ends a cycle, and the outcome event it leaves.
TEST(Cycling, TheUsersNextKeyClickOrSwitchEndsTheCycle)
{
    struct Case
    {
        const char *name;
        int extraPresses;
        std::function<void(ConversionRig &)> act;
        QJsonObject outcome;
    };
    const Case cases[] = {
        {"a key after the first candidate", 0, [](ConversionRig &t) { t.tap.keyDown(0, 0, u"a"); },
         {{"outcome", "kept"}, {"index", 0}, {"reason", "key 0"}}},
        {"a click after cycling back to the typed text", 3, [](ConversionRig &t) { t.tap.mouseDown(); },
         {{"outcome", "reverted"}, {"index", 3}, {"reason", "mouse down"}}},
        {"a switch after picking another candidate", 1,
         [](ConversionRig &t) {
             t.desktop.focusField(QStringLiteral("x"), QStringLiteral("org.example.somewhere.else"));
             t.settle();
         },
         {{"outcome", "pickedOther"}, {"index", 1}, {"reason", "app activated: org.examp"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConversionRig t;
        t.field(QStringLiteral("helo wrld "));
        t.answer(three);
        t.press();
        for (int i = 0; i < c.extraPresses; ++i)
            t.press();
        t.clock.advance(25'000); // an outcome counts whole seconds, also past the cycling window
        c.act(t);
        EXPECT_FALSE(t.controller->last());
        const auto outcomes = t.events("convert.outcome");
        ASSERT_EQ(outcomes.size(), 1);
        QJsonObject expected = c.outcome;
        expected.insert("candidates", 3);
        expected.insert("app", ConversionRig::editor);
        expected.insert("mode", outcomes[0].properties.value("mode"));
        expected.insert("secondsAfter", 25);
        EXPECT_EQ(outcomes[0].properties, expected);
        EXPECT_TRUE(outcomes[0].properties.value("mode") == "latin" || outcomes[0].properties.value("mode") == "proofread");

        // The next press converts afresh.
        const int before = t.requestCount();
        t.field(QStringLiteral("helo wrld "));
        t.press();
        EXPECT_EQ(t.requestCount(), before + 1);
    }
}

TEST_F(CyclingTest, TheCyclingWindowIsTwentySecondsFromTheLastStep)
{
    const auto node = field(QStringLiteral("helo "));
    answer({"hello", "hallo"});
    press();
    clock.advance(15'000);
    press();
    EXPECT_EQ(valueOf(node), QStringLiteral("hallo "));
    clock.advance(19'900); // 34.9 s after the conversion, 19.9 s after the last step
    press();
    EXPECT_EQ(valueOf(node), QStringLiteral("helo "));
    EXPECT_EQ(requestCount(), 1);
    clock.advance(20'000);
    answer({"hullo"});
    press(ConversionRig::lineTrigger);
    EXPECT_EQ(requestCount(), 2) << "the window restarts with every step and closes at 20 s";
    // No outcome event for the record the fresh conversion dropped.
    EXPECT_TRUE(events("convert.outcome").isEmpty());
}

TEST_F(CyclingTest, AScrollHidesTheUnderlineButKeepsTheConversion)
{
    field(QStringLiteral("helo "));
    answer({"hello"});
    duringRequest = [this] { tap.scroll(); };
    const int generation = controller->editGeneration();
    press();
    EXPECT_EQ(underline.calls, QStringList({"show 1", "hide"}));
    EXPECT_EQ(controller->editGeneration(), generation);
    EXPECT_EQ(fieldText(), QStringLiteral("hello "));
    EXPECT_TRUE(controller->last());
}

TEST_F(CyclingTest, AStepWhoseTextIsGoneConvertsWhatIsThereNow)
{
    const auto node = field(QStringLiteral("helo "));
    answer({"hello", "hallo"});
    press();
    {
        // The user moved on without the tracker seeing it (another field took the text).
        QMutexLocker lock(&desktop.mutex());
        node->value = QStringLiteral("tset ");
        node->selection = FakeDesktop::Range{5, 0};
    }
    answer({"test"});
    LogWatch log;
    press();
    EXPECT_TRUE(log.contains("cycle aborted: caret no longer follows the previous result"));
    EXPECT_EQ(valueOf(node), QStringLiteral("test "));
    EXPECT_EQ(requestCount(), 2);
}

// A write that stopped part-way says so, and the next press puts the typed text back where the field shows
// which of the two texts stands there; where it shows neither, the press converts what is there.
TEST_F(CyclingTest, AWriteThatStoppedPartWaySaysSoAndTheNextPressPutsTheTypedTextBack)
{
    struct Row
    {
        const char *name;
        QString afterFailure; // what the field holds once it can be read again
        QString afterPress;   // after the next press
        const char *line;
    };
    const Row rows[] = {
        {"the write landed after all", QStringLiteral("I saw the "), QStringLiteral("I saw teh "),
         "cycle: putting the typed text back"},
        {"nothing landed", QStringLiteral("I saw teh "), QStringLiteral("I saw teh "),
         "cycle: the typed text is in place — nothing to put back"},
        {"the run was deleted", QStringLiteral("I saw "), QStringLiteral("I see "),
         "cycle: the field shows neither the attempted nor the earlier text — converting what is there"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto node = field(QStringLiteral("I saw teh "));
        {
            // The write is refused after taking the run out, and the field goes quiet: nothing tells what it holds.
            QMutexLocker lock(&desktop.mutex());
            node->refusedWriteDeletes = node->unreadableAfterRefusal = true;
        }
        answer({"I saw the", "I saw tea"});
        LogWatch log;
        press();
        EXPECT_EQ(hud.shown.last().text, text("toast.partlyChanged"));
        EXPECT_NE(text("toast.partlyChanged"), text("toast.failed"));
        ASSERT_TRUE(controller->last());
        EXPECT_TRUE(controller->last()->unsettled);
        {
            QMutexLocker lock(&desktop.mutex());
            node->refusedWriteDeletes = node->unreadableAfterRefusal = false;
            node->value = row.afterFailure;
            node->selection = FakeDesktop::Range{row.afterFailure.size(), 0};
        }
        EXPECT_EQ(valueOf(node), row.afterFailure);

        const bool neither = row.afterPress == QLatin1String("I see ");
        if (neither)
            answer({"I see"});
        clock.advance(1000);
        press();
        EXPECT_TRUE(log.contains(QString::fromUtf8(row.line))) << log.text().toStdString();
        EXPECT_EQ(valueOf(node), row.afterPress);
        ASSERT_TRUE(controller->last());
        EXPECT_FALSE(controller->last()->unsettled);
        if (!neither) {
            // The typed text stands; the press after it shows the first candidate again.
            EXPECT_EQ(controller->last()->inserted, QStringLiteral("I saw teh"));
            clock.advance(1000);
            press();
            EXPECT_EQ(valueOf(node), QStringLiteral("I saw the "));
        }
        // The next row starts afresh.
        clock.advance(ConversionController::cycleWindowMs);
    }

    // Nobody knows what a stopped write left, so its end is no outcome event.
    const auto node = field(QStringLiteral("I saw teh "));
    {
        QMutexLocker lock(&desktop.mutex());
        node->refusedWriteDeletes = node->unreadableAfterRefusal = true;
    }
    answer({"I saw the"});
    press();
    ASSERT_TRUE(controller->last() && controller->last()->unsettled);
    const qsizetype outcomes = events("convert.outcome").size();
    tap.keyDown(0, 0, u"x");
    settle();
    EXPECT_FALSE(controller->last());
    EXPECT_EQ(events("convert.outcome").size(), outcomes);
}

// A cycle step that stops part-way keeps the entry it was replacing as a text the field may still show, so the
// next press puts the typed text back over that entry.
TEST_F(CyclingTest, ACycleStepThatStoppedPartWayIsPutBackOverTheEntryItWasReplacing)
{
    const auto node = field(QStringLiteral("I saw teh "));
    answer({"I saw the", "I saw tea"});
    press();
    EXPECT_EQ(valueOf(node), QStringLiteral("I saw the "));
    {
        QMutexLocker lock(&desktop.mutex());
        node->refusedWriteDeletes = node->unreadableAfterRefusal = true;
    }
    clock.advance(1000);
    press();
    ASSERT_TRUE(controller->last() && controller->last()->unsettled);
    EXPECT_EQ(controller->last()->previous, QStringLiteral("I saw the"));
    {
        QMutexLocker lock(&desktop.mutex());
        node->refusedWriteDeletes = node->unreadableAfterRefusal = false;
        node->value = QStringLiteral("I saw the ");
        node->selection = FakeDesktop::Range{10, 0};
    }
    LogWatch log;
    clock.advance(1000);
    press();
    EXPECT_TRUE(log.contains(QStringLiteral("cycle: putting the typed text back"))) << log.text().toStdString();
    EXPECT_EQ(valueOf(node), QStringLiteral("I saw teh "));
}

TEST_F(CyclingTest, AnEditWhileRefetchingDropsTheCycleAndWritesNothing)
{
    const auto node = field(QStringLiteral("helo "));
    answer({"hello"});
    press();
    press(); // typed text
    answer({"hullo"});
    duringRequest = [this] { tap.keyDown(0, 0, u"x"); };
    LogWatch log;
    press();
    EXPECT_TRUE(log.contains("cycle: text touched while refetching (key 0) — result discarded"));
    EXPECT_EQ(valueOf(node), QStringLiteral("helo "));
    EXPECT_FALSE(controller->last());
    EXPECT_FALSE(hud.visible);
}

} // namespace
