#include "Core/Text/WriteBack/TextReplacer.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/Rules/TextRun.h"
#include "Platform/Workspace.h"
#include "Support/UserDefaults.h"

#include "ClockDriver.h"
#include "FakeDesktop.h"
#include "FakeEventTap.h"
#include "FakeKeyboard.h"
#include "FakePasteboard.h"
#include "LogWatch.h"

#include <QTest>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Range = Accessibility::Range;
using TextReplacer::Method;
using TextReplacer::Outcome;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// What a test asks of the replacer; original and with are filled in by replace(), and the application is the
// editor unless the test names another.
using Ask = TextReplacer::Request;

class TextReplacerTest : public ::testing::Test
{
protected:
    ClockDriver driver;
    FakeDesktop desktop;
    FakeEventTap tap;
    FakeKeyboard keyboard{tap, desktop};
    FakePasteboard board;
    LogWatch log;
    // The lists the replacer keeps; one application in it undoes edits made through a selection.
    UserDefaults defaults{QString()};
    const QString unsafe = [this] {
        defaults.setStringList(TextReplacer::selectionUnsafeList, {u("org.example.unsafe")});
        return u("org.example.unsafe");
    }();
    // "I saw teh| cat": the run "teh" ends at the caret.
    FakeDesktop::NodePtr field = [this] {
        auto node = desktop.focusField(u("I saw teh cat"));
        node->selection = Range{9, 0};
        return node;
    }();

    ~TextReplacerTest() override
    {
        driver.settle();
        UserDefaults::standard().remove(QStringLiteral("axSelectionUnsafeBundleIDs"));
    }

    Outcome replace(const QString &original, const QString &with, Ask ask = {})
    {
        ask.original = original;
        ask.with = with;
        if (!ask.bundleID)
            ask.bundleID = u("org.example.editor");
        if (!ask.defaults)
            ask.defaults = &defaults;
        return driver.run(TextReplacer::replace(ask));
    }

    int sets(const QString &attribute) const
    {
        int n = 0;
        for (const auto &set : field->sets)
            n += set.first == attribute;
        return n;
    }

    int keysDown(qint64 keyCode, quint64 flags = 0) const
    {
        int n = 0;
        for (const auto &key : tap.posted())
            n += key.down && key.text.isEmpty() && key.keyCode == keyCode && key.flags == flags;
        return n;
    }

    QString typed() const
    {
        QString text;
        for (const auto &key : tap.posted())
            if (key.down)
                text += key.text;
        return text;
    }
};

// Each way through the entry, by what the caller asks and what the field does.
TEST_F(TextReplacerTest, StrategyTable)
{
    struct Row
    {
        const char *name;
        std::function<void(FakeDesktop::Node &, FakeEventTap &)> script;
        QString original;
        Ask ask;
        Method method;
        QString field;
        bool keys;
        QString line;
    };
    const auto none = [](FakeDesktop::Node &, FakeEventTap &) {};
    const QList<Row> rows{
        {"accessibility write", none, u("teh"), {}, Method::accessibility, u("I saw the cat"), false,
         u("AX replace: confirmed immediately")},
        {"text no longer there", none, u("tha"), {}, Method::aborted, u("I saw teh cat"), false,
         u("AX replace: text before the caret is no longer the target — aborting")},
        {"write refused: typed over the selected run",
         [](FakeDesktop::Node &n, FakeEventTap &) { n.rejectsWrites = true; }, u("teh"), {}, Method::accessibility,
         u("I saw the cat"), true, u("AX replace: typed over the selected run — confirmed")},
        {"write and selection refused: keys in pieces",
         [](FakeDesktop::Node &n, FakeEventTap &) {
             n.rejectsWrites = true;
             n.refusesSelectionOf = [](Range r) { return r == Range{6, 3}; };
         },
         u("teh"), {}, Method::keyboard, u("I saw the cat"), true,
         u("AX replace unavailable — falling back to backspace + synthesized keys")},
        {"keyboard preferred", none, u("teh"), {.preferKeyboard = true}, Method::keyboard, u("I saw the cat"), true,
         u("insert: AX segmented edit — ")},
        {"keyboard preferred, text gone", none, u("tha"), {.preferKeyboard = true}, Method::aborted,
         u("I saw teh cat"), false, u("keyboard replace: text before the caret is no longer the target — aborting")},
        {"model-safe", none, u("teh"), {.bundleID = unsafe, .preferKeyboard = true}, Method::keyboard,
         u("I saw the cat"), true, u("insert: model-safe segmented edit — ")},
        {"retype only", none, u("teh"), {.preferKeyboard = true, .retypeOnly = true}, Method::keyboard,
         u("I saw the cat"), true, u("insert: sending 1 unicode key event(s)")},
        {"caret unreadable: full retype",
         [](FakeDesktop::Node &n, FakeEventTap &) {
             n.value = u("I saw teh");
             n.selection.reset();
             n.answersRangeReads = false;
         },
         u("teh"), {.preferKeyboard = true}, Method::keyboard, u("I saw the"), true,
         u("insert: verified — the typed text is in place")},
        {"blind", none, u("teh"), {.blind = true}, Method::keyboard, u("I saw the cat"), true, u("(open loop)")},
        {"blind wins over keyboard", none, u("teh"), {.preferKeyboard = true, .blind = true}, Method::keyboard,
         u("I saw the cat"), true, u("insert(blind): segmented edit — ")},
        {"blind, secure input", [](FakeDesktop::Node &, FakeEventTap &t) { t.secureInput = true; }, u("teh"),
         {.blind = true}, Method::failed, u("I saw teh cat"), false,
         u("replace: secure event input enabled — synthesized keys will be dropped")},
        {"keyboard, secure input", [](FakeDesktop::Node &, FakeEventTap &t) { t.secureInput = true; }, u("teh"),
         {.preferKeyboard = true}, Method::failed, u("I saw teh cat"), false,
         u("replace: secure event input enabled — synthesized keys will be dropped")},
        {"refused while composing", [](FakeDesktop::Node &n, FakeEventTap &) { n.rejectsWrites = true; }, u("teh"),
         {.composing = true}, Method::aborted, u("I saw teh cat"), false,
         u("AX replace unavailable while an input method is composing — no keys sent")},
        {"caret outside the run", none, u("teh"), {.after = 4, .blind = true}, Method::failed,
         u("I saw teh cat"), false, QString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        {
            QMutexLocker lock(&desktop.mutex());
            *field = FakeDesktop::Node{};
            field->value = u("I saw teh cat");
            field->selection = Range{9, 0};
        }
        tap.secureInput = false;
        tap.clearPosted();
        defaults.remove(TextReplacer::keyboardOnlyList); // learnt from an earlier row
        row.script(*field, tap);
        LogWatch rowLog;
        const Outcome outcome = replace(row.original, u("the"), row.ask);
        EXPECT_EQ(TextReplacer::methodName(outcome.method), TextReplacer::methodName(row.method));
        EXPECT_EQ(field->value.value_or(QString()), row.field);
        EXPECT_EQ(!tap.posted().isEmpty(), row.keys);
        EXPECT_FALSE(outcome.keysPosted) << "nothing failed after keys went out";
        if (!row.line.isEmpty()) {
            EXPECT_TRUE(rowLog.contains(row.line)) << rowLog.text().toStdString();
        }
        driver.settle();
    }
}

// The task may outlive the caller's texts (it is started, kept and awaited later).
TEST_F(TextReplacerTest, TheCallerMayLetItsTextsGo)
{
    auto task = [this] {
        const QString original = u("teh");
        const QString with = u("the");
        const std::optional<QString> bundleID = u("org.example.editor");
        const Ask ask{.original = original, .with = with, .bundleID = bundleID, .preferKeyboard = true, .defaults = &defaults};
        return TextReplacer::replace(ask);
    }();
    EXPECT_EQ(driver.run(std::move(task)).method, Method::keyboard);
    driver.settle();
    EXPECT_EQ(field->value, u("I saw the cat"));
}

// An application that took only keys is written with keys from then on, and a composing input method there
// is left alone; keys that went out and did not make the text teach nothing.
TEST_F(TextReplacerTest, AnApplicationThatTookOnlyKeysIsWrittenWithKeysNextTime)
{
    const auto refuseEverything = [this] {
        QMutexLocker lock(&desktop.mutex());
        field->value = u("I saw teh cat");
        field->selection = Range{9, 0};
        field->rejectsWrites = true;
        field->refusesSelectionOf = [](Range r) { return r == Range{6, 3}; };
    };
    refuseEverything();
    EXPECT_EQ(replace(u("teh"), u("the")).method, Method::keyboard);
    EXPECT_EQ(TextReplacer::bundleList(defaults, TextReplacer::keyboardOnlyList), QStringList{u("org.example.editor")});
    EXPECT_TRUE(TextReplacer::takesOnlyKeys(defaults, u("org.example.editor")));

    refuseEverything();
    LogWatch next;
    EXPECT_EQ(replace(u("teh"), u("the")).method, Method::keyboard);
    EXPECT_FALSE(next.contains(u("AX replace"))) << next.text().toStdString();

    const Outcome composing = replace(u("the"), u("teh"), {.composing = true});
    EXPECT_EQ(composing, (Outcome{Method::aborted, false, true}));

    refuseEverything();
    // The keys go somewhere else: the field never changes.
    tap.onPost = [](const EventTap::PostedKey &) {};
    EXPECT_EQ(replace(u("teh"), u("the"), {.bundleID = u("org.example.menu")}).method, Method::failed);
    EXPECT_FALSE(TextReplacer::takesOnlyKeys(defaults, u("org.example.menu")));
}

// Keys go only where the focus was when the run was read: when a menu or another window took it, nothing is
// deleted or typed, and the application is not learnt as taking only keys. Where nothing can be compared
// (no accessibility and no window), or the focus stayed, keys go as before.
TEST_F(TextReplacerTest, KeysNeverGoWhereTheFocusMovedTo)
{
    enum class Focus { stays, menu, otherWindow, sameWindowUnreadable, nothingToCompare };
    struct Row
    {
        const char *name;
        Focus focus;
        Ask ask;
        Method method;
    };
    const Row rows[] = {
        {"a menu took it, keys", Focus::menu, {.preferKeyboard = true}, Method::failed},
        {"a menu took it, keys only", Focus::menu, {.preferKeyboard = true, .retypeOnly = true}, Method::failed},
        {"a menu took it, blind", Focus::menu, {.blind = true}, Method::failed},
        {"a menu took it, after the write was refused", Focus::menu, {}, Method::failed},
        {"another window, no accessibility", Focus::otherWindow, {.preferKeyboard = true, .retypeOnly = true},
         Method::failed},
        {"another window, no accessibility, blind", Focus::otherWindow, {.blind = true}, Method::failed},
        {"it stayed", Focus::stays, {.preferKeyboard = true}, Method::keyboard},
        {"same window, no accessibility", Focus::sameWindowUnreadable, {.preferKeyboard = true, .retypeOnly = true},
         Method::keyboard},
        {"nothing to compare", Focus::nothingToCompare, {.preferKeyboard = true, .retypeOnly = true},
         Method::keyboard},
    };
    const qint64 pid = Workspace::shared().frontmostApplication()->processId;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeDesktop::NodePtr menu;
        {
            QMutexLocker lock(&desktop.mutex());
            *field = FakeDesktop::Node{};
            field->value = u("I saw teh cat");
            field->selection = Range{9, 0};
            field->rejectsWrites = true;
            field->refusesSelectionOf = [](Range r) { return r == Range{6, 3}; };
            desktop.app(pid)->focused = field;
            desktop.app(pid)->windowId = row.focus == Focus::nothingToCompare ? 0 : 7;
        }
        const bool unreadable = row.focus == Focus::otherWindow || row.focus == Focus::sameWindowUnreadable ||
                                row.focus == Focus::nothingToCompare;
        {
            // Like a terminal: keys reach the field, but no focused element answers.
            QMutexLocker lock(&desktop.mutex());
            desktop.app(pid)->needsManualAccessibility = unreadable;
        }
        desktop.setSystemWideAnswersFocus(!unreadable);
        defaults.remove(TextReplacer::keyboardOnlyList);
        tap.clearPosted();
        Ask ask = row.ask;
        ask.focus = FocusedText::read().focus;
        ASSERT_EQ(bool(ask.focus.element), !unreadable);
        // Between the read and the write.
        if (row.focus == Focus::menu) {
            menu = desktop.addNode();
            menu->role = AXRole::MenuItem;
            menu->value.reset();
            menu->selection.reset();
            menu->answersRangeReads = false;
            QMutexLocker lock(&desktop.mutex());
            desktop.app(pid)->focused = menu;
        } else if (row.focus == Focus::otherWindow) {
            QMutexLocker lock(&desktop.mutex());
            desktop.app(pid)->windowId = 8;
        }
        LogWatch rowLog;
        const Outcome outcome = replace(u("teh"), u("the"), ask);
        driver.settle();
        EXPECT_EQ(TextReplacer::methodName(outcome.method), TextReplacer::methodName(row.method));
        if (row.method == Method::failed) {
            EXPECT_FALSE(outcome.keysPosted);
            EXPECT_TRUE(tap.posted().isEmpty()) << "no key went out";
            EXPECT_EQ(field->value, u("I saw teh cat"));
            EXPECT_FALSE(TextReplacer::takesOnlyKeys(defaults, u("org.example.editor")));
            EXPECT_TRUE(rowLog.contains(row.focus == Focus::menu
                                            ? u("insert: the focus left the field that was read — no key sent")
                                            : u("insert: another window has the focus than when the text was read — "
                                                "no key sent")))
                << rowLog.text().toStdString();
        } else {
            EXPECT_EQ(field->value, u("I saw the cat"));
        }
    }
    desktop.setSystemWideAnswersFocus(true);
    desktop.app(pid)->needsManualAccessibility = false;
}

TEST_F(TextReplacerTest, EmptyTextsDoNothing)
{
    const int requests = desktop.requestCount();
    EXPECT_EQ(replace(QString(), u("x")).method, Method::failed);
    EXPECT_EQ(replace(u("teh"), QString(), {.blind = true}).method, Method::failed);
    EXPECT_EQ(desktop.requestCount(), requests);
    EXPECT_TRUE(tap.posted().isEmpty());
    EXPECT_TRUE(log.text().isEmpty());
}

TEST_F(TextReplacerTest, ModelSafeEditSelectsWithArrowKeysOnly)
{
    const Outcome outcome = replace(u("teh cat"), u("the cat"), {.after = 4, .bundleID = unsafe, .preferKeyboard = true});
    EXPECT_EQ(outcome.method, Method::keyboard);
    EXPECT_EQ(field->value, u("I saw the cat"));
    EXPECT_EQ(sets(AXAttribute::SelectedTextRange), 0);
    EXPECT_EQ(sets(AXAttribute::SelectedText), 0);
    EXPECT_GT(keysDown(TextReplacer::leftArrowKey), 0);
    EXPECT_EQ(field->selection, (Range{13, 0})) << "the caret ends after the new run";
    EXPECT_TRUE(log.contains(u("insert: verified — the edit produced the expected text")));
}

TEST_F(TextReplacerTest, BlindEditReadsNothing)
{
    const int requests = desktop.requestCount();
    // The caret sits before "cat"; the run reaches two characters past it.
    field->selection = Range{10, 0};
    EXPECT_EQ(replace(u("teh ca"), u("the ca"), {.after = 2, .blind = true}).method, Method::keyboard);
    EXPECT_EQ(field->value, u("I saw the cat"));
    EXPECT_EQ(desktop.requestCount(), requests);
    EXPECT_TRUE(log.contains(u("caret at -2 (open loop)")));
}

// Twelve pieces are edited piece by piece, thirteen are retyped whole, on every path.
TEST_F(TextReplacerTest, TwelveSegmentsAreEditedThirteenRetyped)
{
    auto words = [](const char *word, int n) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list.append(QString::fromUtf8(word));
        return list.join(QLatin1Char(' '));
    };
    for (const int n : {12, 13}) {
        for (const Ask &ask : {Ask{.preferKeyboard = true}, Ask{.bundleID = unsafe, .preferKeyboard = true},
                              Ask{.blind = true}}) {
            SCOPED_TRACE(testing::Message() << n << " segments, blind " << ask.blind << " model-safe " << (ask.bundleID == unsafe));
            const QString original = words("x", n);
            const QString with = words("y", n);
            ASSERT_EQ(TextRun::editSegments(original, with).size(), n);
            {
                QMutexLocker lock(&desktop.mutex());
                field->value = u("> ") + original;
                field->selection = Range{field->value->size(), 0};
            }
            tap.clearPosted();
            LogWatch rowLog;
            EXPECT_EQ(replace(original, with, ask).method, Method::keyboard);
            EXPECT_EQ(field->value, u("> ") + with);
            const bool retyped = keysDown(TextReplacer::deleteKey) == int(original.size());
            EXPECT_EQ(retyped, n == 13) << rowLog.text().toStdString();
            if (n == 13) {
                EXPECT_TRUE(rowLog.contains(ask.blind ? u("insert(blind): deleting 25+0 graphemes, typing 25 (13 segments is too many)")
                                                      : u("(13 segments is too many)")));
            }
            driver.settle();
        }
    }
}

TEST_F(TextReplacerTest, FullRetypeDeletesTheTailForwardFirst)
{
    field->value = u("abcde");
    field->selection = Range{3, 0};
    EXPECT_EQ(replace(u("abcde"), u("vwxyz"), {.after = 2, .preferKeyboard = true, .retypeOnly = true}).method,
              Method::keyboard);
    EXPECT_EQ(field->value, u("vwxyz"));
    const auto posted = tap.posted();
    ASSERT_GE(posted.size(), 12);
    for (int i = 0; i < 4; i += 2)
        EXPECT_EQ(posted[i].keyCode, TextReplacer::forwardDeleteKey);
    for (int i = 4; i < 10; i += 2)
        EXPECT_EQ(posted[i].keyCode, TextReplacer::deleteKey);
}

TEST_F(TextReplacerTest, NothingToChange)
{
    for (const Ask &ask : {Ask{.preferKeyboard = true}, Ask{.bundleID = unsafe, .preferKeyboard = true}, Ask{.blind = true}}) {
        EXPECT_EQ(replace(u("teh"), u("teh"), ask).method, Method::keyboard);
        EXPECT_TRUE(tap.posted().isEmpty());
    }
    EXPECT_TRUE(log.contains(u("insert: nothing to change")));
    EXPECT_TRUE(log.contains(u("insert: model-safe mode — nothing to change")));
    EXPECT_TRUE(log.contains(u("insert(blind): nothing to change")));
    // Retyping everything was asked for: it happens even when nothing differs.
    EXPECT_EQ(replace(u("teh"), u("teh"), {.preferKeyboard = true, .retypeOnly = true}).method, Method::keyboard);
    EXPECT_EQ(keysDown(TextReplacer::deleteKey), 3);
    EXPECT_EQ(field->value, u("I saw teh cat"));
}

// The caret probe moves the caret: the run is then found around where it started, not before the caret.
TEST_F(TextReplacerTest, SegmentedEditFindsTheRunAgainAfterTheProbe)
{
    field->value = QString(100, u'.') + u("teh cat");
    field->selection = Range{107, 0};
    EXPECT_EQ(replace(u("teh cat"), u("the cat"), {.preferKeyboard = true}).method, Method::keyboard);
    EXPECT_EQ(field->value, QString(100, u'.') + u("the cat"));
    EXPECT_FALSE(log.contains(u("target vanished")));
    EXPECT_EQ(field->selection, (Range{107, 0}));

    // A field that grows two characters ahead of the run when the caret first moves into it.
    field->value = QString(100, u'.') + u("teh cat");
    field->selection = Range{107, 0};
    bool grown = false;
    field->refusesSelectionOf = [&](Range) {
        if (!grown) {
            grown = true;
            field->value->prepend(u"++");
        }
        return false;
    };
    EXPECT_EQ(replace(u("teh cat"), u("the cat"), {.preferKeyboard = true}).method, Method::keyboard);
    EXPECT_EQ(field->value, u("++") + QString(100, u'.') + u("the cat"));
    EXPECT_TRUE(log.contains(u("insert: target moved 100 → 102 after probing (widget expansion?) — adjusting")));
    EXPECT_TRUE(log.contains(u("insert: verified — the edit produced the expected text")));
}

// A refused probe leaves the caret where the user had it, so the retype deletes the run and nothing else.
TEST_F(TextReplacerTest, RefusedProbeRetypesFromTheUsersCaret)
{
    field->value = u("one teh two");
    field->selection = Range{8, 0}; // "one teh |two", the run "teh t" reaches one character past the caret
    field->refusesSelectionOf = [](Range r) { return r.length == 0 && r.location != 8; };
    EXPECT_EQ(replace(u("teh t"), u("the t"), {.after = 1, .preferKeyboard = true}).method, Method::keyboard);
    EXPECT_TRUE(log.contains(u("insert: caret probe failed at +"))) << log.text().toStdString();
    EXPECT_EQ(field->value, u("one the two"));

    // When not even the caret can be put back, nothing is deleted.
    field->value = u("one teh two");
    field->selection = Range{8, 0};
    field->refusesSelectionOf = [](Range r) { return r.length == 0; };
    tap.clearPosted();
    EXPECT_EQ(replace(u("teh t"), u("the t"), {.after = 1, .preferKeyboard = true}).method, Method::failed);
    EXPECT_TRUE(tap.posted().isEmpty());
    EXPECT_EQ(field->value, u("one teh two"));
}

TEST_F(TextReplacerTest, ModelSafeCaretThatNeverSettlesStopsBeforeDeleting)
{
    // The field reports the caret one character too far left, whatever the keys do.
    field->staleSelection = Range{5, 0};
    const Outcome outcome = replace(u("teh"), u("the"), {.bundleID = unsafe, .preferKeyboard = true, .retypeOnly = false});
    EXPECT_EQ(outcome.method, Method::aborted) << "the stale caret is not where the run ends";

    field->staleSelection.reset();
    field->value = u("I saw teh cat");
    field->selection = Range{9, 0};
    // Located correctly, then every caret read during the edit answers the same place inside the run.
    tap.clearPosted();
    LogWatch rowLog;
    bool editing = false;
    tap.onPost = [&](const EventTap::PostedKey &key) {
        keyboard.apply(key);
        if (!editing) {
            editing = true;
            QMutexLocker lock(&desktop.mutex());
            field->staleSelection = Range{7, 0};
        }
    };
    const Outcome drifting = replace(u("teh"), u("the"), {.bundleID = unsafe, .preferKeyboard = true});
    EXPECT_EQ(drifting.method, Method::failed);
    EXPECT_TRUE(drifting.keysPosted);
    EXPECT_EQ(rowLog.count(u(", got 7) — correcting")), 4) << rowLog.text().toStdString();
    EXPECT_TRUE(rowLog.contains(u("insert: could not settle the caret — aborting before deleting")));
    EXPECT_EQ(keysDown(TextReplacer::deleteKey), 0);
}

// A write that answers failure after part of it went through must stop every fallback.
TEST_F(TextReplacerTest, AWriteThatMayHaveLandedIsNeverFollowedByKeys)
{
    struct Row
    {
        const char *name;
        bool lands, deletes, unreadable;
        Method method;
        std::optional<QString> value;
    };
    const QList<Row> rows{
        {"landed late", true, false, false, Method::accessibility, u("I saw the cat")},
        {"run deleted, field readable", false, true, false, Method::failed, u("I saw  cat")},
        {"run deleted, field gone quiet", false, true, true, Method::failed, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        {
            QMutexLocker lock(&desktop.mutex());
            *field = FakeDesktop::Node{};
            field->value = u("I saw teh cat");
            field->selection = Range{9, 0};
            field->refusedWriteLands = row.lands;
            field->refusedWriteDeletes = row.deletes;
            field->unreadableAfterRefusal = row.unreadable;
        }
        tap.clearPosted();
        const Outcome outcome = replace(u("teh"), u("the"));
        EXPECT_EQ(outcome.method, row.method);
        EXPECT_EQ(outcome.keysPosted, row.method == Method::failed) << "the field may have changed";
        EXPECT_TRUE(tap.posted().isEmpty());
        EXPECT_EQ(field->value, row.value);
    }
    EXPECT_TRUE(log.contains(u("AX replace: the write landed although the app reported failure")));
    EXPECT_TRUE(log.contains(u("AX replace: the write failed and the field changed or cannot be read — no fallback")));
}

// Fields that take no accessibility write (as browsers): the run is selected and the new text typed over it in
// one go, then read back; what does not read back as typed is a failure, never a conversion.
TEST_F(TextReplacerTest, AFieldThatTakesNoWriteIsTypedOver)
{
    struct Row
    {
        const char *name;
        std::function<void(FakeDesktop::Node &)> script;
        Method method;
        QString value;
    };
    const QList<Row> rows{
        {"says it takes no write, selects late", [](FakeDesktop::Node &n) {
             n.selectedTextSettable = false;
             n.selectionLagReads = 3;
         }, Method::accessibility, u("I saw the cat")},
        {"refuses the write", [](FakeDesktop::Node &n) { n.rejectsWrites = true; }, Method::accessibility,
         u("I saw the cat")},
        {"ignores writes and keys", [](FakeDesktop::Node &n) { n.ignoresWrites = true; }, Method::failed,
         u("I saw teh cat")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        {
            QMutexLocker lock(&desktop.mutex());
            *field = FakeDesktop::Node{};
            field->value = u("I saw teh cat");
            field->selection = Range{9, 0};
            row.script(*field);
        }
        tap.clearPosted();
        const Outcome outcome = replace(u("teh"), u("the"));
        EXPECT_EQ(TextReplacer::methodName(outcome.method), TextReplacer::methodName(row.method));
        EXPECT_EQ(outcome.keysPosted, row.method == Method::failed);
        EXPECT_EQ(field->value, row.value);
        EXPECT_EQ(typed(), u("the")) << "the new text once, over the selection";
        EXPECT_EQ(keysDown(TextReplacer::deleteKey) + keysDown(TextReplacer::leftArrowKey), 0) << "no deletes, no arrows";
        driver.settle();
    }
}

// A field that takes no accessibility write and drops the first selection asked of it (a busy browser) is
// still typed over in one burst: the selection is asked again instead of the run being edited piece by piece.
TEST_F(TextReplacerTest, ADroppedSelectionIsAskedAgainBeforeKeysTakeOver)
{
    field->rejectsWrites = true;
    field->selectedTextSettable = false;
    field->dropsSelections = 1;
    EXPECT_EQ(replace(u("teh"), u("the")).method, Method::accessibility) << log.text().toStdString();
    EXPECT_EQ(field->value, u("I saw the cat"));
    EXPECT_EQ(typed(), u("the"));
    EXPECT_EQ(keysDown(TextReplacer::deleteKey), 0);
    EXPECT_FALSE(log.contains(u("insert: AX segmented edit")));
}

TEST_F(TextReplacerTest, AFailureAfterKeysSaysSo)
{
    tap.refuses = [](const EventTap::PostedKey &key) { return !key.text.isEmpty() || key.keyCode == 9; };
    const Outcome outcome = replace(u("teh"), u("the"), {.preferKeyboard = true, .retypeOnly = true});
    EXPECT_EQ(outcome.method, Method::failed);
    EXPECT_TRUE(outcome.keysPosted);
    EXPECT_EQ(field->value, u("I saw  cat"));
    EXPECT_TRUE(log.contains(u("insert: unicode key events unavailable — falling back to ⌘V")));
}

// Keys that went out without making the text are no conversion: the result is a failure with keys posted, so
// nobody learns the application as one that takes keys.
TEST_F(TextReplacerTest, KeysThatDidNotMakeTheTextFail)
{
    struct Row
    {
        const char *name;
        bool dropsText;     // something else (a menu) took the typed characters
        bool userTypes;     // the user presses a key once the first key is out
        const char *value;
        const char *logged;
    };
    const QList<Row> rows{
        {"typed text went elsewhere", true, false, "I saw  cat", "insert: typed text did not land as expected (not retried)"},
        {"the user typed during the write", false, true, "I saw  cat", "insert: stopped — the user pressed a key"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        field->value = u("I saw teh cat");
        field->selection = Range{9, 0};
        LogWatch rowLog;
        tap.onPost = [&](const EventTap::PostedKey &key) {
            if (row.userTypes)
                ++tap.userKeys;
            if (!(row.dropsText && !key.text.isEmpty()))
                keyboard.apply(key);
        };
        const Outcome outcome = replace(u("teh"), u("the"), {.preferKeyboard = true, .retypeOnly = true});
        tap.onPost = nullptr;
        EXPECT_EQ(outcome.method, Method::failed);
        EXPECT_TRUE(outcome.keysPosted);
        EXPECT_EQ(field->value, u(row.value));
        EXPECT_TRUE(rowLog.contains(u(row.logged))) << rowLog.text().toStdString();
    }
}

// Unicode keys that cannot be made: the text goes in by pasting, and the clipboard holds what it held.
TEST_F(TextReplacerTest, PasteFallbackPutsTheClipboardBack)
{
    FakePasteboard selection(true);
    const QList<Pasteboard::Item> held{
        {{u("text/plain"), QByteArrayLiteral("earlier")}, {u("text/html"), QByteArrayLiteral("<b>earlier</b>")}},
        {{u("image/png"), QByteArray("\x89PNG\r\n\x1a\n", 8)}},
    };
    board.writeFromElsewhere(held);
    selection.writeFromElsewhere({{{u("text/plain"), QByteArrayLiteral("picked")}}});
    tap.refuses = [](const EventTap::PostedKey &key) { return !key.text.isEmpty(); };
    QList<Pasteboard::Item> armed;
    board.onWrite = [&] {
        if (armed.isEmpty())
            armed = board.items();
    };

    EXPECT_EQ(replace(u("teh"), u("thé"), {.preferKeyboard = true, .retypeOnly = true}).method, Method::keyboard);
    EXPECT_EQ(field->value, u("I saw thé cat"));
    EXPECT_EQ(board.items(), held);
    EXPECT_EQ(selection.items(), (QList<Pasteboard::Item>{{{u("text/plain"), QByteArrayLiteral("picked")}}}));
    ASSERT_EQ(armed.size(), 1);
    EXPECT_TRUE(armed.first().contains(u("org.nspasteboard.TransientType")));
    EXPECT_TRUE(armed.first().contains(u("org.nspasteboard.AutoGeneratedType")));
    for (const auto &key : tap.posted())
        EXPECT_EQ(key.sourceUserData, TextReplacer::syntheticEventTag);

    // An empty clipboard is empty again afterwards.
    board.clear();
    field->value = u("I saw teh cat");
    field->selection = Range{9, 0};
    EXPECT_EQ(replace(u("teh"), u("the"), {.preferKeyboard = true, .retypeOnly = true}).method, Method::keyboard);
    EXPECT_TRUE(board.items().isEmpty());

    // Someone copies while the paste is under way: theirs stays.
    board.writeFromElsewhere(held);
    field->value = u("I saw teh cat");
    field->selection = Range{9, 0};
    tap.onPace = [&](int ms) {
        if (ms == 600) // the wait between the paste and the restore
            board.writeFromElsewhere({{{u("text/plain"), QByteArrayLiteral("theirs")}}});
    };
    EXPECT_EQ(replace(u("teh"), u("the"), {.preferKeyboard = true, .retypeOnly = true}).method, Method::keyboard);
    tap.onPace = nullptr;
    EXPECT_EQ(field->value, u("I saw the cat"));
    EXPECT_EQ(board.items(), (QList<Pasteboard::Item>{{{u("text/plain"), QByteArrayLiteral("theirs")}}}));
}

// The clipboard's owner hands its content over late or never: the paste waits at most 400 ms for it, goes on
// without it when it does not come, and says in the log that the content is lost; a late but timely owner
// gets its content back. The two clipboards are read side by side.
TEST_F(TextReplacerTest, PasteWaitsForTheClipboardAtMost400Ms)
{
    FakePasteboard selection(true);
    const QList<Pasteboard::Item> held{{{u("text/plain"), QByteArrayLiteral("earlier")}}};
    const QList<Pasteboard::Item> picked{{{u("text/plain"), QByteArrayLiteral("picked")}}};
    tap.refuses = [](const EventTap::PostedKey &key) { return !key.text.isEmpty(); };
    struct Row
    {
        const char *name;
        std::optional<qint64> clipboardDelay;
        std::optional<qint64> selectionDelay;
        bool clipboardKept;
        bool selectionKept;
    };
    const QList<Row> rows{
        {"clipboard never answers", 3'600'000, std::nullopt, false, true},
        {"selection never answers", std::nullopt, 3'600'000, true, false},
        {"both answer late but in time", 390, 390, true, true},
        {"both never answer", 3'600'000, 3'600'000, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LogWatch rowLog;
        {
            QMutexLocker lock(&desktop.mutex());
            field->value = u("I saw teh cat");
            field->selection = Range{9, 0};
        }
        board.writeFromElsewhere(held);
        selection.writeFromElsewhere(picked);
        board.answerDelayMs = row.clipboardDelay;
        selection.answerDelayMs = row.selectionDelay;
        // The paste's reads begin with the clipboard's.
        qint64 started = -1;
        board.onRead = [&] { started = Clock::shared().monotonicMs(); };
        qint64 armedAt = -1;
        board.onWrite = [&] {
            if (armedAt < 0)
                armedAt = Clock::shared().monotonicMs() - started;
        };
        EXPECT_EQ(replace(u("teh"), u("the"), {.preferKeyboard = true, .retypeOnly = true}).method, Method::keyboard);
        board.onRead = nullptr;
        board.onWrite = nullptr;
        EXPECT_EQ(field->value, u("I saw the cat"));
        EXPECT_LE(armedAt, 400) << "the paste waited longer than the deadline for the clipboards";
        const auto armed = [](const QList<Pasteboard::Item> &items) {
            return items.size() == 1 && items.first().value(u("text/plain")) == "the"
                && items.first().contains(u("org.nspasteboard.TransientType"));
        };
        if (row.clipboardKept)
            EXPECT_EQ(board.items(), held);
        else
            EXPECT_TRUE(armed(board.items()));
        if (row.selectionKept)
            EXPECT_EQ(selection.items(), picked);
        else
            EXPECT_TRUE(armed(selection.items()));
        EXPECT_EQ(rowLog.contains(u("paste: the clipboard's owner did not answer within 400 ms — its content is not kept")),
                  !row.clipboardKept);
        EXPECT_EQ(rowLog.contains(u("paste: the primary selection's owner did not answer within 400 ms")),
                  !row.selectionKept);
    }
    board.answerDelayMs.reset();
    selection.answerDelayMs.reset();
}

// A selection made in the field takes the desktop's primary selection, as a browser's does: what the user had
// selected elsewhere is put back after the edit; where it held nothing, where nothing took it, or where its
// owner did not answer, nothing is written.
TEST_F(TextReplacerTest, TypingOverASelectedRunKeepsThePrimarySelection)
{
    FakePasteboard primary(true);
    const QList<Pasteboard::Item> picked{{{u("text/plain"), QByteArrayLiteral("picked elsewhere")}}};
    struct Row
    {
        const char *name;
        bool held;
        bool fieldTakesIt;
        std::optional<qint64> answerDelay;
        bool putBack;
    };
    const QList<Row> rows{
        {"held and taken", true, true, std::nullopt, true},
        {"held, taken, answered late but in time", true, true, 390, true},
        {"held nothing", false, true, std::nullopt, false},
        {"nothing took it", true, false, std::nullopt, false},
        {"its owner never answered", true, true, 3'600'000, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        {
            QMutexLocker lock(&desktop.mutex());
            field->value = u("I saw teh cat");
            field->selection = Range{9, 0};
            // A browser: it answers edits by offset and refuses them, and takes typing over a selection.
            field->editsByOffset = true;
            field->rejectsWrites = true;
            // The field's selection becomes the primary selection (with the desktop's lock held).
            field->refusesSelectionOf = [&, takes = row.fieldTakesIt](Range range) {
                if (takes && range.length > 0)
                    primary.writeFromElsewhere({{{u("text/plain"), field->value->mid(range.location, range.length).toUtf8()}}});
                return false;
            };
        }
        if (row.held)
            primary.writeFromElsewhere(picked);
        else
            primary.clear();
        primary.answerDelayMs = row.answerDelay;
        const int writesBefore = primary.writes();
        EXPECT_EQ(replace(u("teh"), u("the")).method, Method::accessibility);
        EXPECT_EQ(field->value, u("I saw the cat"));
        if (row.putBack)
            EXPECT_EQ(primary.items(), picked);
        else
            EXPECT_EQ(primary.writes(), writesBefore) << "the primary selection was written";
    }
    QMutexLocker lock(&desktop.mutex());
    field->refusesSelectionOf = nullptr;
}

TEST_F(TextReplacerTest, FailedPasteLeavesTheClipboardAsItWas)
{
    const QList<Pasteboard::Item> held{{{u("text/plain"), QByteArrayLiteral("earlier")}}};
    const QList<Pasteboard::Item> picked{{{u("text/plain"), QByteArrayLiteral("picked")}}};
    FakePasteboard selection(true);
    board.writeFromElsewhere(held);
    selection.writeFromElsewhere(picked);
    tap.refuses = [](const EventTap::PostedKey &key) { return !key.text.isEmpty() || key.keyCode == 9; };
    EXPECT_EQ(replace(u("teh"), u("the"), {.preferKeyboard = true, .retypeOnly = true}).method, Method::failed);
    EXPECT_EQ(board.items(), held);
    EXPECT_EQ(selection.items(), picked);

    // The paste would go out, but arming one of the two clipboards fails: neither is left empty or armed, and
    // no paste key is sent.
    const auto arming = [](const QList<Pasteboard::Item> &items) {
        return !items.isEmpty() && items.first().contains(u("org.nspasteboard.TransientType"));
    };
    for (FakePasteboard *refusing : {&board, &selection}) {
        SCOPED_TRACE(refusing == &board ? "clipboard refuses" : "selection refuses");
        {
            QMutexLocker lock(&desktop.mutex());
            field->value = u("I saw teh cat");
            field->selection = Range{9, 0};
        }
        tap.clearPosted();
        tap.refuses = [](const EventTap::PostedKey &key) { return !key.text.isEmpty(); };
        refusing->refuses = arming;
        EXPECT_EQ(replace(u("teh"), u("the"), {.preferKeyboard = true, .retypeOnly = true}).method, Method::failed);
        refusing->refuses = nullptr;
        EXPECT_EQ(board.items(), held);
        EXPECT_EQ(selection.items(), picked);
        for (const auto &key : tap.posted())
            EXPECT_NE(key.keyCode, 9) << "a paste key went out";
    }
}

// Typing stops partway: only what was not typed is pasted, so no chunk lands twice.
TEST_F(TextReplacerTest, PasteAfterPartialTypingAddsOnlyTheRest)
{
    const QString with = u("abcdefghijklmnopqrstuvwxyz0123456789 ☃");
    tap.refuses = [](const EventTap::PostedKey &key) { return key.text.contains(u'☃'); };
    field->value = u("teh");
    field->selection = Range{3, 0};
    EXPECT_EQ(replace(u("teh"), with, {.preferKeyboard = true, .retypeOnly = true}).method, Method::keyboard);
    EXPECT_EQ(field->value, with);
}

TEST_F(TextReplacerTest, AnAppThatRevertsTheEditIsLearned)
{
    defaults.remove(TextReplacer::selectionUnsafeList);
    // After the edit, the app puts its old text back just before the given check (1 is the first, +300 ms).
    auto editThenRevert = [&](const QString &bundleID, int beforeCheck) {
        {
            QMutexLocker lock(&desktop.mutex());
            field->value = u("I saw teh cat");
            field->selection = Range{9, 0};
        }
        EXPECT_EQ(replace(u("teh"), u("the"), {.bundleID = bundleID, .preferKeyboard = true}).method,
                  Method::keyboard);
        int jumps = 0;
        driver.beforeJump = [&] {
            if (++jumps == beforeCheck) {
                QMutexLocker lock(&desktop.mutex());
                field->value = u("I saw teh cat");
            }
        };
        driver.settle();
        driver.beforeJump = nullptr;
    };
    // The checks run at +300, +1100, +2300, +4300, +7800 and +13800 ms (the last about 14 s after the edit);
    // each is labelled with its own wait.
    struct Row
    {
        int beforeCheck;
        const char *wait;
    };
    const Row rows[] = {{2, "800"}, {3, "1200"}, {4, "2000"}, {5, "3500"}, {6, "6000"}};
    QStringList learned{u("com.getupnote.desktop")};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.wait);
        LogWatch rowLog;
        const QString app = u("org.example.notes") + QString::number(row.beforeCheck);
        editThenRevert(app, row.beforeCheck);
        EXPECT_TRUE(rowLog.contains(u("post-check +%1ms: the edit was REVERTED by the app").arg(u(row.wait))))
            << rowLog.text().toStdString();
        EXPECT_EQ(rowLog.count(u("REVERTED")), 1);
        EXPECT_TRUE(rowLog.contains(u("learned: %1 reverts AX-selection edits — using ⇧← from now on").arg(app)));
        learned.append(app);
    }
    EXPECT_EQ(TextReplacer::bundleList(defaults, TextReplacer::selectionUnsafeList), learned);

    // A second revert by the same app is logged but changes nothing.
    LogWatch again;
    editThenRevert(u("org.example.notes2"), 2);
    EXPECT_TRUE(again.contains(u("REVERTED")));
    EXPECT_FALSE(again.contains(u("learned:")));

    // An edit that holds teaches nothing, and neither does one that was gone before the first check saw it.
    for (const int beforeCheck : {0, 1}) {
        LogWatch holding;
        editThenRevert(u("org.example.other"), beforeCheck);
        EXPECT_FALSE(holding.contains(u("REVERTED"))) << beforeCheck;
        EXPECT_FALSE(TextReplacer::bundleList(defaults, TextReplacer::selectionUnsafeList).contains(u("org.example.other")));
    }
}

// The quit stops the event loop: the checks a replacement left asleep end there instead of staying suspended.
TEST_F(TextReplacerTest, ChecksAsleepAtTheQuitEndThere)
{
    EXPECT_EQ(replace(u("teh"), u("the"), {.bundleID = u("org.example.notes"), .preferKeyboard = true}).method,
              Method::keyboard);
    // The checks read the focused element on the pool before their first pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.clock.pendingCount() > 0; }, 5000)) << "the checks are asleep";
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    QCoreApplication::exec();
    EXPECT_EQ(driver.clock.pendingCount(), 0);
    driver.settle();
    EXPECT_FALSE(log.contains(u("post-check +"))) << log.text().toStdString();
}

// The program's next edit of the same run (a cycle step) takes the earlier text away; that is not the
// application reverting it. A revert by the application itself is still found.
TEST_F(TextReplacerTest, TheProgramsNextEditIsNotARevert)
{
    defaults.remove(TextReplacer::selectionUnsafeList);
    EXPECT_EQ(replace(u("teh"), u("the"), {.bundleID = u("org.example.notes"), .preferKeyboard = true}).method,
              Method::keyboard);
    // Once the first check has seen the edit, the next press cycles on; later the application itself puts
    // the typed text back.
    std::optional<QCoro::Task<Outcome>> cycle;
    int jumps = 0;
    driver.beforeJump = [&] {
        ++jumps;
        if (jumps == 2)
            cycle.emplace(TextReplacer::replace(
                {.original = u("the"), .with = u("tea"), .bundleID = u("org.example.notes"), .preferKeyboard = true,
                 .defaults = &defaults}));
        if (jumps == 6) {
            QMutexLocker lock(&desktop.mutex());
            field->value = u("I saw teh cat");
        }
    };
    driver.settle();
    driver.beforeJump = nullptr;
    EXPECT_EQ(log.text().count(u("the edit was REVERTED by the app")), 1) << log.text().toStdString();
    EXPECT_TRUE(log.contains(u("post-check: the field was edited again by this program — checks of the earlier edit end")));
}

TEST_F(TextReplacerTest, FindingsAtTheSameMomentAreAllKept)
{
    defaults.remove(TextReplacer::keyboardOnlyList);
    QList<QThread *> threads;
    for (int t = 0; t < 8; ++t) {
        threads.append(QThread::create([this, t] {
            for (int i = 0; i < 25; ++i)
                TextReplacer::addToBundleList(defaults, TextReplacer::keyboardOnlyList, QStringLiteral("app.%1.%2").arg(t).arg(i));
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(TextReplacer::bundleList(defaults, TextReplacer::keyboardOnlyList).size(), 200);
    EXPECT_FALSE(TextReplacer::addToBundleList(defaults, TextReplacer::keyboardOnlyList, u("app.3.7")));
    defaults.remove(TextReplacer::keyboardOnlyList);
}

TEST_F(TextReplacerTest, ComposingWatchReportsAnEditThatVanishes)
{
    struct Row
    {
        QList<std::optional<bool>> present; // per check: present, absent, unreadable
        QString line;
    };
    const QList<Row> rows{
        {{true, false}, u("composing-watch +800ms: the AX edit VANISHED while the IME was composing (app=org.ime)")},
        {{false, false, true, false}, u("composing-watch +4000ms: the AX edit VANISHED")},
        {{true, std::nullopt, false}, u("composing-watch +2000ms: the AX edit VANISHED")},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, u("composing-watch: the AX edit held (seen=false, app=org.ime)")},
        {{true, true, true, true}, u("composing-watch: the AX edit held (seen=true, app=org.ime)")},
    };
    for (const Row &row : rows) {
        LogWatch rowLog;
        int check = -1;
        auto show = [&] {
            ++check;
            QMutexLocker lock(&desktop.mutex());
            const auto state = row.present.value(check, false);
            if (!state)
                field->value.reset();
            else
                field->value = *state ? u("I saw the cat") : u("I saw t cat");
        };
        show();
        driver.beforeJump = show;
        check = -1;
        TextReplacer::scheduleComposingWatch(u("the"), u("org.ime"));
        driver.settle();
        driver.beforeJump = nullptr;
        EXPECT_EQ(rowLog.count(u("composing-watch")), 1) << rowLog.text().toStdString();
        EXPECT_TRUE(rowLog.contains(row.line)) << rowLog.text().toStdString();
        field->value = u("I saw teh cat");
    }
}

TEST_F(TextReplacerTest, AccessibilityWriteWhileComposingStartsTheWatch)
{
    EXPECT_EQ(replace(u("teh"), u("the"), {.composing = true}).method, Method::accessibility);
    driver.settle();
    EXPECT_TRUE(log.contains(u("composing-watch: the AX edit held (seen=true, app=org.example.editor)")));
}

} // namespace
