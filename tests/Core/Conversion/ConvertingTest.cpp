/*
 * Sends trigger presses through the rig and checks what they leave in the field, the request, the
 * underline, the capsule and the usage events. The cases follow the stages of a press: declined
 * before any request, answered but not written, or written to the field. Tests with one scene use
 * the fixture; tables build a fresh rig per row, because the events and the controller's last
 * conversion carry over from press to press. The field always comes before the script and the
 * press, since focusing it creates the controller.
 */
#include "ConversionFixture.h"

namespace {

// The table tests are plain TESTs that do not inherit the rig's constants, hence these names at
// file level.
const QString editor = ConversionRig::editor;
constexpr qint64 space = ConversionRig::space;
constexpr quint64 runTrigger = ConversionRig::runTrigger;

using ConvertingTest = ConversionFixture;

TEST_F(ConvertingTest, ATriggerReplacesTheRunWithTheFirstCandidate)
{
    // The space at the end is not part of the run: "helo wrld" is sent, and the space is kept and
    // put back behind the candidate.
    field(QStringLiteral("helo wrld "));
    answer({QStringLiteral("hello world"), QStringLiteral("hello, world"), QStringLiteral("hallo world")});
    LogWatch log;
    press();

    EXPECT_EQ(fieldText(), QStringLiteral("hello world "));
    const QJsonObject body = lastRequest();
    EXPECT_EQ(body.value("text").toString(), "helo wrld");
    EXPECT_EQ(body.value("client").toObject().value("source").toString(), "ax");
    EXPECT_EQ(body.value("client").toObject().value("scope").toString(), "run");
    EXPECT_EQ(body.value("client").toObject().value("app").toString(), editor);
    // The path itself is left open: the request, the usage event and the controller must agree on
    // it, and it must not be "none".
    EXPECT_EQ(body.value("client").toObject().value("underline").toString(), controller->lastUnderlinePath());
    EXPECT_NE(controller->lastUnderlinePath(), "none");

    EXPECT_EQ(underline.calls, QStringList({"show 1", "finish success"}));
    ASSERT_FALSE(hud.shown.isEmpty());
    EXPECT_TRUE(hud.shown.first().working);
    EXPECT_EQ(hud.shown.first().text, text("toast.converting"));
    EXPECT_FALSE(hud.visible);
    // The capsule goes saying the text was replaced.
    EXPECT_EQ(hud.finishes, 1);

    const auto results = events("convert.result");
    ASSERT_EQ(results.size(), 1);
    const QJsonObject p = results[0].properties;
    EXPECT_EQ(p.value("ok").toBool(), true);
    EXPECT_EQ(p.value("reason").toString(), "ok");
    EXPECT_EQ(p.value("candidates").toInt(), 3);
    EXPECT_EQ(p.value("app").toString(), editor);
    EXPECT_EQ(p.value("source").toString(), "ax");
    EXPECT_EQ(p.value("ime").toString(), "ascii");
    EXPECT_EQ(p.value("scope").toString(), "run");
    EXPECT_EQ(p.value("mode").toString(), body.value("mode").toString());
    EXPECT_EQ(p.value("quality").toString(), "fast");
    EXPECT_EQ(p.value("speed").toString(), "default");
    // Four letters, a space and four letters; the trailing space is not counted.
    EXPECT_EQ(p.value("runLen").toInt(), 9);
    // The fallback passed to toBool() and toInt() is a wrong value on purpose, so a missing key
    // fails instead of passing as false or 0.
    EXPECT_EQ(p.value("composing").toBool(true), false);
    // Nothing advances the virtual clock during the press, so no time passes.
    EXPECT_EQ(p.value("ms").toInt(-1), 0);
    EXPECT_EQ(p.value("underline").toString(), controller->lastUnderlinePath());
    // The checks above name all fourteen keys, so a key added to the event fails here until it is
    // covered.
    EXPECT_EQ(p.keys().size(), 14);

    // This record is what later presses cycle through. Index 0 is the first candidate, and the
    // trailing space is held apart from the inserted text.
    ASSERT_TRUE(controller->last());
    EXPECT_EQ(controller->last()->original, "helo wrld");
    EXPECT_EQ(controller->last()->inserted, "hello world");
    EXPECT_EQ(controller->last()->trailing, " ");
    EXPECT_EQ(controller->last()->index, 0);
    // No letters were typed in this test: the buffer has to take over the text that was written.
    EXPECT_EQ(tracker->bufferText(), "hello world ");
    // Both counts include the trailing space: 9 + 1 before, 11 + 1 after.
    EXPECT_TRUE(log.contains("converted 10 → 12 chars via accessibility in "));
    EXPECT_FALSE(controller->isConverting());
}

// The usage event's run length counts what the user sees as characters, not UTF-16 units.
TEST(Converting, TheRunLengthCountsCharacters)
{
    struct Case
    {
        const char *run;
        int characters;
    };
    const Case cases[] = {
        {"cafe\u0301", 4},  // e and a combining accent: two units, one character
        {"ok \U0001F44D\U0001F3FD", 4}, // a thumb with a skin tone: four units, one character
    };
    for (const Case &c : cases) {
        const QString run = QString::fromUtf8(c.run);
        SCOPED_TRACE(run.toStdString());
        ConversionRig t;
        t.field(run + QLatin1Char(' '));
        t.answer({"fixed"});
        t.press();
        // The run must reach the service unchanged, with the combining accent still a unit of its
        // own; only the count in the event differs from the string's length.
        ASSERT_EQ(t.lastRequest().value("text").toString(), run);
        // value(0) gives an empty event when none was recorded, so the check fails with 0 instead
        // of reading past the list.
        EXPECT_EQ(t.events("convert.result").value(0).properties.value("runLen").toInt(), c.characters);
    }
}

TEST_F(ConvertingTest, TheLineTriggerConvertsTheWholeLineAroundTheCaret)
{
    const FakeDesktop::NodePtr node = field(QStringLiteral("first line\nthis si teh line"));
    {
        // The lock ends with this block, because the press needs the desktop. The first line and
        // its break take 11 units and "this si " takes 8, so 19 puts the caret right before "teh",
        // with text of the line on both sides.
        QMutexLocker lock(&desktop.mutex());
        node->selection = FakeDesktop::Range{19, 0}; // after "this si"
    }
    answer({QStringLiteral("This is the line.")});
    press(lineTrigger);
    EXPECT_EQ(lastRequest().value("text").toString(), "this si teh line");
    EXPECT_EQ(lastRequest().value("client").toObject().value("scope").toString(), "line");
    EXPECT_EQ(fieldText(), QStringLiteral("first line\nThis is the line."));
}

// Presses that end before the request: each says why in one event and leaves the field alone.
TEST(Converting, DeclinesRecordWhyAndLeaveTheFieldAlone)
{
    // One row per reason to decline. The last three fields are separate because a press may show a
    // message, hand the key back and lose the typed text in different combinations.
    struct Case
    {
        const char *name;
        std::function<void(ConversionRig &)> setUp;
        QJsonObject event;
        const char *toast;  // nullptr: no capsule
        bool replayed;      // the trigger press goes through to the application
        bool bufferEmptied;
    };
    const Case cases[] = {
        {"no permission",
         [](ConversionRig &t) {
             t.field(QStringLiteral("helo"));
             t.desktop.setTrusted(false);
         },
         {{"reason", "axDenied"}, {"app", editor}},
         // The keyboard watch and its buffer go as soon as the desktop switches accessibility off.
         "toast.noPermission", false, true},
        {"password field",
         [](ConversionRig &t) {
             // The key is neither replayed nor is the buffer emptied here, and no capsule appears.
             const auto node = t.field(QStringLiteral("hunter2"));
             QMutexLocker lock(&t.desktop.mutex());
             node->subrole = AXSubrole::SecureTextField;
         },
         {{"reason", "secureField"}, {"app", editor}},
         nullptr, false, false},
        {"kana input where nothing can be read",
         [](ConversionRig &t) {
             // With no field to read, the buffer is the only source, yet with this input source
             // active the press declines instead of sending it.
             t.unreadableApp();
             t.sources.currentSource = InputSources::Source{QStringLiteral("anthy"), false};
         },
         {{"reason", "kanaUnreadable"}, {"app", editor}, {"source", "buffer"}},
         "toast.kanaUnreadable", true, true},
        {"nothing before the caret",
         [](ConversionRig &t) { t.field(QStringLiteral("   ")); },
         {{"reason", "noText"}, {"app", editor}, {"source", "ax"}, {"scope", "run"}},
         nullptr, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConversionRig t;
        c.setUp(t);
        // These keys reach the tracker, not the fake field. The row with three blanks thus has
        // "typed" in the buffer and still ends as noText, because the readable field decides.
        t.type(QStringLiteral("typed"));
        // Keys posted earlier are dropped, so a space found below can only come from this press.
        t.tap.clearPosted();
        const QString before = t.fieldText();
        if (QLatin1String(c.name) == QLatin1String("no permission")) {
            // The tap would not even run without the permission; the entry is what decides.
            t.controller->trigger(space, runTrigger, TextRun::Scope::Run);
            t.settle();
        } else {
            t.press();
        }
        EXPECT_EQ(t.fieldText(), before);
        EXPECT_EQ(t.requestCount(), 0);
        const auto declined = t.events("convert.declined");
        ASSERT_EQ(declined.size(), 1);
        // The whole object is compared, so an extra key fails. The first two rows have no source
        // because they end before any text is read.
        EXPECT_EQ(declined[0].properties, c.event);
        if (c.toast) {
            ASSERT_EQ(t.hud.shown.size(), 1);
            EXPECT_EQ(t.hud.shown[0].text, ConversionRig::text(c.toast));
            EXPECT_FALSE(t.hud.shown[0].working);
        } else {
            EXPECT_TRUE(t.hud.shown.isEmpty());
        }
        const auto posted = t.tap.posted();
        const bool replayed = std::any_of(posted.cbegin(), posted.cend(),
                                          [](const EventTap::PostedKey &k) { return k.keyCode == space; });
        EXPECT_EQ(replayed, c.replayed);
        EXPECT_EQ(t.tracker->bufferText().isEmpty(), c.bufferEmptied);
        EXPECT_TRUE(t.underline.calls.isEmpty());
        EXPECT_FALSE(t.controller->last());
        EXPECT_FALSE(t.controller->isConverting());
    }
}

// The service's answer goes nowhere when it fails or the user moved on; the underline and capsule say how.
TEST(Converting, ResultsThatAreNotWrittenEndTheUnderlineAndSayWhy)
{
    // The expectations cover each place that reports the end of a press, so a row fails if the
    // event, the underline and the capsule tell different stories.
    struct Case
    {
        const char *name;
        std::function<void(ConversionRig &)> script;
        const char *reason;
        bool ok;
        // Counts the usable candidates that arrived, written or not: the click row expects 2
        // although both are dropped, and an answer of blanks counts as 0.
        int candidates;
        const char *underlineEnd; // what ends the underline: the result, or the user's activity hiding it
        const char *toast; // nullptr: the capsule is hidden, no message
        bool placed;       // the message sits at the caret
    };
    const Case cases[] = {
        {"signed out", [](ConversionRig &t) { t.keychain.items.clear(); }, "notSignedIn", false, 0, "finish fail",
         "toast.signIn", true},
        {"quota", [](ConversionRig &t) { t.answerStatus(429, R"({"error":"quota_exceeded"})"); }, "quota", false, 0,
         "finish fail", "toast.quota", true},
        {"server error", [](ConversionRig &t) { t.answerStatus(500); }, "failed", false, 0, "finish fail",
         "toast.failed", true},
        {"no candidate", [](ConversionRig &t) { t.answer({QStringLiteral("  ")}); }, "failed", false, 0, "finish fail",
         "toast.failed", true},
        {"the run itself", [](ConversionRig &t) { t.answer({QStringLiteral("helo wrld")}); }, "nothingToFix", true, 1,
         "finish quiet", "toast.nothingToFix", true},
        {"a click meanwhile",
         [](ConversionRig &t) {
             t.answer({QStringLiteral("hello world"), QStringLiteral("hello word")});
             // Runs inside the service's handler, when the underline or capsule is already up and
             // the answer has not been sent.
             t.duringRequest = [&t] { t.tap.mouseDown(); };
         },
         "discarded", false, 2, "hide", "toast.discarded", false},
        {"a switch to another application meanwhile",
         [](ConversionRig &t) {
             t.answer({QStringLiteral("hello world")});
             t.duringRequest = [&t] { t.desktop.focusField(QStringLiteral("other"), QStringLiteral("org.example.other")); };
         },
         "discarded", false, 1, "hide", "toast.discarded", false},
        {"a key meanwhile",
         [](ConversionRig &t) {
             t.answer({QStringLiteral("hello world")});
             // A key drops the result like a click or a switch does, but the capsule just goes
             // away without a message.
             t.duringRequest = [&t] { t.tap.keyDown(0, 0, u"x"); };
         },
         "discarded", false, 1, "hide", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConversionRig t;
        // The node is kept because one row moves the focus: fieldText() would then read the other
        // application's field.
        const FakeDesktop::NodePtr node = t.field(QStringLiteral("helo wrld"));
        // The script comes after the field, so the signed-out row takes the token away from an
        // account that already exists.
        c.script(t);
        t.press();

        EXPECT_EQ(t.valueOf(node), QStringLiteral("helo wrld"));
        const auto results = t.events("convert.result");
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].properties.value("reason").toString(), c.reason);
        EXPECT_EQ(results[0].properties.value("ok").toBool(), c.ok);
        EXPECT_EQ(results[0].properties.value("candidates").toInt(), c.candidates);
        // Exactly two calls: an underline hidden by the user's activity must not be finished again
        // when the answer comes in.
        EXPECT_EQ(t.underline.calls, QStringList({"show 1", c.underlineEnd}));
        ASSERT_FALSE(t.hud.shown.isEmpty());
        if (c.toast) {
            const FakeCaretHUD::Shown &shown = t.hud.shown.last();
            EXPECT_EQ(shown.text, ConversionRig::text(c.toast));
            EXPECT_EQ(shown.caretRect.has_value(), c.placed);
            // A message away from the caret must name "none" as its source. For a placed one any
            // source will do, so that row accepts what was shown.
            EXPECT_EQ(shown.source, c.placed ? shown.source : QStringLiteral("none"));
        } else {
            EXPECT_FALSE(t.hud.visible);
            EXPECT_EQ(t.hud.shown.size(), 1); // only the working capsule
        }
        // Nothing was replaced, so nothing is shown as done.
        EXPECT_EQ(t.hud.finishes, 0);
        EXPECT_FALSE(t.controller->last());
    }
}

TEST_F(ConvertingTest, ASecondPressWhileConvertingIsIgnored)
{
    // Has to come before the spy, which needs the controller this creates.
    field(QStringLiteral("helo wrld"));
    answer({QStringLiteral("hello world")});
    LogWatch log;
    QSignalSpy finished(controller.get(), &ConversionController::finished);
    // Both presses are queued before either runs, as under key repeat.
    tap.keyDown(space, runTrigger);
    // press() would wait for the first conversion to end, so the tap is used directly. A second
    // request would find no scripted answer left, get the echo and raise the count to 2.
    tap.keyDown(space, runTrigger);
    ASSERT_TRUE(finished.wait(5000));
    // Gives the second press time to be handled before the requests are counted.
    settle();
    EXPECT_EQ(requestCount(), 1);
    EXPECT_EQ(fieldText(), QStringLiteral("hello world"));
    EXPECT_EQ(log.count("converting=true"), 1);
}

TEST_F(ConvertingTest, ACaretTheFieldOnlyAssumedAndATerminalChangeHowTheTextIsRead)
{
    // No readable field: the typed characters are the text, and the replacement cannot look before writing.
    unreadableApp();
    // Typed after the switch has settled, because the activation notice clears the buffer.
    type(QStringLiteral("helo"));
    answer({QStringLiteral("hello")});
    press();
    EXPECT_EQ(lastRequest().value("text").toString(), "helo");
    EXPECT_EQ(lastRequest().value("client").toObject().value("source").toString(), "buffer");
    EXPECT_EQ(events("convert.result").value(0).properties.value("underline").toString(), "none");
}

TEST_F(ConvertingTest, AShellPromptIsNotPartOfTheLine)
{
    // The prompt up to and including "$ " has to be left out, so that "gti status" alone is sent.
    const auto node = field(QStringLiteral("user@host:~$ gti status"));
    {
        // Set after the field has the focus and before the press, which must see a text area that
        // cannot be edited.
        QMutexLocker lock(&desktop.mutex());
        node->role = AXRole::TextArea; // what a terminal answers
        node->editable = false;
    }
    answer({QStringLiteral("git status")});
    LogWatch log;
    press(lineTrigger);
    EXPECT_EQ(lastRequest().value("text").toString(), "gti status");
}

} // namespace

namespace {

TEST_F(ConvertingTest, ARejectedTokenAsksTheAccountWhichSignsOutWhenTheServiceAgrees)
{
    field(QStringLiteral("helo "));
    // Two refusals are set up separately. The convert route answers from the script, so its 401 is
    // queued by hand; revoking the token is what makes the account's own check fail.
    standin.revokeToken(keychain.items.value(QStringLiteral("cloudToken")));
    answerStatus(401, R"({"error":"unauthorized"})");
    press();
    EXPECT_EQ(hud.shown.last().text, text("toast.signIn"));
    EXPECT_EQ(events("convert.result").value(0).properties.value("reason").toString(), "notSignedIn");
    // The account's own check runs on after the press and finds the token rejected too.
    EXPECT_TRUE(waitUntilSettled([&] { return !keychain.items.contains(QStringLiteral("cloudToken")); }));
    // One rejected conversion leads to one check, not a series of them.
    EXPECT_EQ(standin.requestsTo(QStringLiteral("/api/me")).size(), 1);
    EXPECT_FALSE(account->state().signedIn);
}

} // namespace
