/*
 * Checks replacing, selecting, locating and matching the text before the caret, run against a
 * scripted field in a fake desktop. A test sets the field's value, caret and quirks, calls a
 * FocusedText function, then compares the returned outcome with the field's final state, the
 * attribute writes it recorded and the log lines. The outcomes matter because they tell a caller
 * what may follow: NotWritable goes with falling back to keys, while Mismatch and Unsettled go
 * with leaving the text alone. Tests that change the field in stages depend on the order of their
 * steps, since a successful replacement alters the text that the next call must name.
 */
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/FocusedText/FocusedTextInternal.h"
#include "Support/UserDefaults.h"

#include "FakeDesktop.h"
#include "LogWatch.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Range = Accessibility::Range;
using FocusedText::Located;
using FocusedText::MatchOutcome;
using FocusedText::ReplaceOutcome;

// Offsets in these tests count UTF-16 units of the converted string, not bytes of the literal: an
// emoji takes two units and a no-break space one.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// GoogleTest builds a new fixture for each test, so quirks set on the field do not carry over to
// the next one. The field is created through desktop in its initializer, so desktop has to stay
// declared above it.
class FocusedTextWrite : public ::testing::Test
{
protected:
    FakeDesktop desktop;
    LogWatch log;
    // "abcdefgteh": the target "teh" sits just before the caret at 10.
    FakeDesktop::NodePtr field = desktop.focusField(u("abcdefgteh"));

    // Counts only writes of replacement text. Selection requests are recorded in the same list
    // under SelectedTextRange, so the length of the list alone would not show whether text was
    // written.
    int textWrites() const
    {
        int n = 0;
        for (const auto &set : field->sets)
            n += set.first == AXAttribute::SelectedText;
        return n;
    }
};

TEST_F(FocusedTextWrite, ReplacesTheRunAndConfirmsIt)
{
    // The run ends at the caret and is 3 units long, so it starts at 10 - 3 = 7; that is the 7+3
    // checked below.
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::Replaced);
    EXPECT_EQ(field->value, u("abcdefgthe"));
    // The selection request and the text write make at least two entries. The fatal assertion also
    // guards the indexing on the next line.
    ASSERT_GE(field->sets.size(), 2);
    EXPECT_EQ(field->sets[0].second.toRange(), (Range{7, 3}));
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: range 7+3 → 3 units (value 10 units, caret 10)")));
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: confirmed immediately")));
}

TEST_F(FocusedTextWrite, RunWithAPartAfterTheCaret)
{
    field->selection = Range{8, 0}; // "abcdefgt|eh"
    // With 2 units of the run after the caret it ends at 8 + 2 = 10 and starts at 10 - 3 = 7, the
    // same range as with the caret at 10.
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 2), ReplaceOutcome::Replaced);
    EXPECT_EQ(field->value, u("abcdefgthe"));
}

TEST_F(FocusedTextWrite, NoLongerTheTargetWritesNothing)
{
    // Two ways to mismatch: "xyz" fits but differs from the "teh" on screen, while the 11-unit run
    // would have to start at 10 - 11 = -1 and is turned down for lack of room.
    EXPECT_EQ(FocusedText::replacePreceding(u("xyz"), u("the"), 0), ReplaceOutcome::Mismatch);
    EXPECT_EQ(FocusedText::replacePreceding(u("0abcdefgteh"), u("x"), 0), ReplaceOutcome::Mismatch);
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: caret(10) leaves no room for the run(11, after=0) — aborting")));
    // Both refusals come before the selection is touched, so not even a range request may have
    // been recorded.
    EXPECT_TRUE(field->sets.isEmpty());
    EXPECT_EQ(field->value, u("abcdefgteh"));
    EXPECT_FALSE(log.contains(QStringLiteral("onScreen="))) << "quotes text only in tester mode";

    // The flag is kept in UserDefaults::standard() and not in a fixture member, so the test
    // removes it itself once the call is done.
    UserDefaults::standard().setBool(QStringLiteral("testerModeEnabled"), true);
    FocusedText::replacePreceding(u("xyz"), u("the"), 0);
    UserDefaults::standard().remove(QStringLiteral("testerModeEnabled"));
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: onScreen=\"teh\" want=\"xyz\"")));
}

TEST_F(FocusedTextWrite, CannotWriteHere)
{
    EXPECT_EQ(FocusedText::replacePreceding(QString(), u("x"), 0), ReplaceOutcome::NotWritable);

    // The reported caret of 12 lies beyond the 10 readable units, so no offset computed from it
    // can be relied on. That is a reason to fall back, not a mismatch of the text.
    field->staleSelection = Range{12, 0};
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::NotWritable);
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: caret(12) is outside the readable value(10) — falling back")));
    field->staleSelection.reset();

    // The setting has three states: a clear "no" stops the replacement, whereas an unanswered
    // question further down lets it continue.
    field->selectedTextSettable = false;
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::NotWritable);
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: app reports selected-text is not settable — keyboard path")));
    field->selectedTextSettable.reset(); // the question fails: go on
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::Replaced);

    desktop.setTrusted(false);
    // The previous call turned the text into "the", so the target is swapped here. With "teh" as
    // the target a mismatch could hide the effect of the missing trust.
    EXPECT_EQ(FocusedText::replacePreceding(u("the"), u("teh"), 0), ReplaceOutcome::NotWritable);
}

TEST_F(FocusedTextWrite, RangeCoordinatesThatDisagreeUseTheKeyboard)
{
    // In the value, 7+3 is "teh". Without the newline the text is "abcdefteh" and offset 7 falls
    // on the "e", so a selection made by these numbers would cover the wrong text.
    field->value = u("ab\ncdefteh");
    field->selection = Range{10, 0};
    field->rangeDropsNewlines = true;
    field->staleSelection = Range{10, 0};
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::NotWritable);
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: value and range coordinates disagree — using the keyboard path")));
    EXPECT_TRUE(field->sets.isEmpty()) << "nothing selected";
}

TEST_F(FocusedTextWrite, NoBreakSpaceMatchesASpace)
{
    // The run is 8 units long and starts at 12 - 8 = 4. The no-break space at offset 6 counts as
    // equal to the plain space in the target, and it is replaced along with the rest of the run.
    field->value = u("say hi\u00A0there");
    field->selection = Range{12, 0};
    EXPECT_EQ(FocusedText::replacePreceding(u("hi there"), u("hello there"), 0), ReplaceOutcome::Replaced);
    EXPECT_EQ(field->value, u("say hello there"));
}

TEST_F(FocusedTextWrite, AFieldThatIgnoresWritesFallsBack)
{
    field->ignoresWrites = true;
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::NotWritable);
    // This is the whole wait before giving up, three times the 150 ms that three retries cost in
    // the late-answer test below.
    EXPECT_EQ(desktop.totalPausedMs(), 450);
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: value unchanged after the write — falling back")));
}

TEST_F(FocusedTextWrite, AFieldThatAnswersLateIsConfirmedOnRetry)
{
    // The first reads after the write still show the old value. That must not count as a failed
    // write, or the fallback would make the same edit a second time.
    field->writeDelayReads = 3;
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::Replaced);
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: confirmed after 3 retries")));
    EXPECT_EQ(desktop.totalPausedMs(), 150);
}

TEST_F(FocusedTextWrite, AFieldThatChangesTheInsertionIsLeftAlone)
{
    // The field ends up with "the!!", which is neither the old text nor the expected one. The
    // outcome is still Replaced, because NotWritable would send the keyboard path over text that
    // has already changed.
    field->transformInsert = [](const QString &text) { return text + QStringLiteral("!!"); };
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::Replaced);
    EXPECT_TRUE(log.contains(
        QStringLiteral("AX replace: value changed but differs from the expected result — leaving it as is")));
}

TEST_F(FocusedTextWrite, AFieldThatMovesTheSelectionIsNotWrittenTo)
{
    field->selectionShift = -2;
    // The caret cannot be put back either (it lands two units early): keys from there would delete the wrong
    // text, so nothing may follow.
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::Unsettled);
    EXPECT_EQ(field->value, u("abcdefgteh")) << "the wrong text would have been replaced";
    EXPECT_EQ(textWrites(), 0);
    // This is the range that was requested last, not where the caret ended up: the shift of -2
    // turns the request for 10 into 8.
    EXPECT_EQ(field->sets.last().second.toRange(), (Range{10, 0})) << "collapsed back to the caret";
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: app selected 5+3 instead of 7+3 — falling back")));
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: the caret did not go back to 10 — no fallback")));

    // A field that moves only non-empty selections gets its caret back: keys may take over.
    field->selectionShift = 0;
    // The first half left the caret two units early, so it is put back before the second scenario;
    // otherwise "teh" would no longer end at the caret.
    field->selection = Range{10, 0};
    // The request for 7+3 is refused but the empty range 10+0 is accepted. A caret known to be in
    // place is what separates NotWritable from the Unsettled above.
    field->refusesSelectionOf = [](Range r) { return r.length > 0; };
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::NotWritable);
}

TEST_F(FocusedTextWrite, ARefusedWriteCollapsesTheSelection)
{
    field->rejectsWrites = true;
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::NotWritable);
    // The run was already selected when the write was refused. If 7+3 stayed selected, the first
    // fallback key would act on the whole selection and not on the unit before the caret.
    EXPECT_EQ(field->selection, (Range{10, 0}));
    field->rejectsWrites = false;
    field->refusesSelection = true;
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::NotWritable);
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: could not set the selected range — falling back")));
}

// A field that edits by offsets is written without any selection (a selection would take the desktop's primary
// selection); one that refuses such an edit is left as it was, with its caret where it was.
TEST_F(FocusedTextWrite, AFieldThatEditsByOffsetsIsNotSelected)
{
    field->editsByOffset = true;
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::Replaced);
    EXPECT_EQ(field->value, u("abcdefgthe"));
    // "teh" and "the" have the same length, so the caret belongs at 10 after the edit as well.
    EXPECT_EQ(field->selection, (Range{10, 0}));
    for (const auto &set : field->sets)
        EXPECT_NE(set.first, AXAttribute::SelectedTextRange);

    // Clearing the record limits the second loop to the refused edit. Its target is "the", since
    // the first edit has already gone through.
    field->sets.clear();
    field->rejectsWrites = true;
    EXPECT_EQ(FocusedText::replacePreceding(u("the"), u("tea"), 0), ReplaceOutcome::NotWritable);
    EXPECT_EQ(field->value, u("abcdefgthe"));
    EXPECT_EQ(field->selection, (Range{10, 0}));
    // An empty range only places the caret and is allowed here; what must not appear is a request
    // that selects text.
    for (const auto &set : field->sets)
        EXPECT_TRUE(set.first != AXAttribute::SelectedTextRange || set.second.toRange()->length == 0);
}

// Browsers apply a new selection a few milliseconds after they answer: the write waits for it instead of
// taking the old selection for one the field moved.
TEST_F(FocusedTextWrite, ASelectionAppliedLateIsWaitedFor)
{
    field->selectionLagReads = 2;
    EXPECT_EQ(FocusedText::replacePreceding(u("teh"), u("the"), 0), ReplaceOutcome::Replaced);
    EXPECT_EQ(field->value, u("abcdefgthe"));
    // Both the message for a moved selection and the one for asking again contain "instead of", so
    // its absence rules out either reaction to the lag.
    EXPECT_FALSE(log.contains(QStringLiteral("instead of")));
}

// A busy browser answers a selection request and never applies it: each way of selecting asks once more, and
// only a second drop counts as the field not taking the range, with the field as it was.
TEST_F(FocusedTextWrite, ADroppedSelectionIsAskedForAgain)
{
    // The selecting functions return different types, so each row reduces its result to one bool
    // and the same checks can serve them all.
    struct Row
    {
        const char *name;
        std::function<bool()> selects; // whether the range was taken
        QString field;                 // what the field holds afterwards when it was
    };
    const QList<Row> rows{
        {"write over the selection", [] { return FocusedText::replacePreceding(u("teh"), u("the"), 0) == ReplaceOutcome::Replaced; },
         u("abcdefgthe")},
        {"typing over", [] { return FocusedText::selectForTyping(u("teh"), u("the"), 0).has_value(); }, u("abcdefgteh")},
        {"exact range", [] { return FocusedText::selectRange(7, 3); }, u("abcdefgteh")},
        {"highlight", [] { return FocusedText::selectPreceding(3).has_value(); }, u("abcdefgteh")},
    };
    for (const Row &row : rows) {
        for (const int drops : {1, 2}) {
            SCOPED_TRACE(testing::Message() << row.name << ", " << drops << " dropped");
            // Earlier rows change the text or leave a selection behind. Value and caret are
            // restored so that each case again asks for 7+3 from a bare caret at 10.
            field->value = u("abcdefgteh");
            field->selection = Range{10, 0};
            // With one drop the repeated request gets through; with two, both requests are lost
            // and the call has to report failure.
            field->dropsSelections = drops;
            // A log of its own keeps a message from an earlier case from satisfying the check
            // below. That message is due in both cases, because the first request is always
            // dropped.
            LogWatch rowLog;
            const bool taken = row.selects();
            EXPECT_EQ(taken, drops == 1) << rowLog.text().toStdString();
            EXPECT_TRUE(rowLog.contains(u("select: the app answered but shows 10+0 instead of 7+3 — asking again")));
            if (taken) {
                EXPECT_EQ(field->value, row.field);
            } else {
                EXPECT_EQ(field->value, u("abcdefgteh"));
                EXPECT_EQ(field->selection, (Range{10, 0})) << "the caret stays where the user left it";
            }
        }
    }
}

TEST_F(FocusedTextWrite, ConfirmationEdges)
{
    // The element is fetched while the field still has its value; only then does the value become
    // unreadable, as it might between a write and its check.
    const auto element = FocusedText::focusedElement(FocusedText::systemWide());
    field->value.reset();
    // An unreadable value proves neither success nor failure. Counting it as landed avoids a
    // fallback that could insert the text twice.
    EXPECT_TRUE(FocusedText::confirmWrite(element, 0, u("x"), u("y"), 5));
    EXPECT_TRUE(log.contains(QStringLiteral("AX replace: value became unreadable after the write — assuming it landed")));
}

TEST_F(FocusedTextWrite, SelectingTheRunBeforeTheCaret)
{
    field->value = u("abcdef");
    field->selection = Range{3, 0};
    // Five units do not fit before a caret at 3, and the request is turned down before the
    // selection is touched. It is not shortened to the three units that exist.
    EXPECT_FALSE(FocusedText::selectPreceding(5));
    EXPECT_TRUE(field->sets.isEmpty());
    EXPECT_FALSE(FocusedText::selectPreceding(0));

    field->selection = Range{6, 0};
    EXPECT_EQ(FocusedText::selectPreceding(3), (FocusedText::SelectionHold{Range{3, 3}}));

    field->selection = Range{6, 0};
    field->selectionShift = 1; // asked 1+5, takes 2+4
    // Shifted by one, 1+5 would end at 7, but the text has 6 units, so the field holds 2+4. The
    // result carries that actual range, not the requested one.
    EXPECT_EQ(FocusedText::selectPreceding(5), (FocusedText::SelectionHold{Range{2, 4}}));
    EXPECT_EQ(log.count(QStringLiteral("select: app adjusted the range to 2+4 (asked for 1+5) — tracking what it "
                                       "actually selected")),
              1);

    field->selection = Range{6, 0};
    field->selectionShift = 6; // selects nothing
    // The request for 4+2 is shifted to offset 10, past the end of the 6 units. An empty selection
    // is reported as no selection, even though the request itself succeeded.
    EXPECT_FALSE(FocusedText::selectPreceding(2));
    EXPECT_TRUE(log.contains(QStringLiteral("select: set reported success but nothing got selected — no highlight")));
}

TEST_F(FocusedTextWrite, PrecedingMatches)
{
    EXPECT_EQ(FocusedText::precedingMatches(u("teh"), 0), MatchOutcome::Match);
    EXPECT_EQ(FocusedText::precedingMatches(u("xyz"), 0), MatchOutcome::Mismatch);
    // Twelve units cannot fit before a caret at 10, so this is a definite Mismatch and not
    // Unknown.
    EXPECT_EQ(FocusedText::precedingMatches(u("0123456789ab"), 0), MatchOutcome::Mismatch);
    EXPECT_TRUE(log.contains(QStringLiteral("match: caret(10) is shorter than the text(12, after=0)")));
    EXPECT_EQ(FocusedText::precedingMatches(QString(), 0), MatchOutcome::Unknown);

    // The range read is shifted but the value agrees: unknown.
    field->rangeDropsNewlines = true;
    field->value = u("a\nbcdefteh");
    field->staleSelection = Range{10, 0};
    // Without the newline, range 7+3 no longer starts at the "t", although the value does hold
    // "teh" there. Two sources that disagree cannot prove a mismatch, hence Unknown.
    EXPECT_EQ(FocusedText::precedingMatches(u("teh"), 0), MatchOutcome::Unknown);
    EXPECT_TRUE(log.contains(QStringLiteral("match: range read is shifted but the value agrees — treating as unknown")));

    // Nothing readable.
    field->rangeDropsNewlines = false;
    field->staleSelection.reset();
    field->answersRangeReads = false;
    // A caret at 3 leaves exactly enough room for "abc", so the answer cannot come from the length
    // check used above.
    field->selection = Range{3, 0};
    field->value = QString();
    EXPECT_EQ(FocusedText::precedingMatches(u("abc"), 0), MatchOutcome::Unknown);
}

TEST_F(FocusedTextWrite, PrecedingMatchesInATerminal)
{
    field->editable = false;
    // The caret at 0 has no room for the run, so the match has to come from the end of the value,
    // past the trailing blank lines and spaces.
    field->value = u("$ git stauts\n\n   \n");
    field->selection = Range{0, 0};
    EXPECT_EQ(FocusedText::precedingMatches(u("git stauts"), 0), MatchOutcome::Match);
    EXPECT_EQ(FocusedText::precedingMatches(u("git status"), 0), MatchOutcome::Mismatch);

    // Not at the end of the screen, but right before the caret.
    field->value = u("$ git stauts\nother output");
    // "$ git stauts" is 12 units long, so the 6-unit run before the caret starts at 6. The output
    // after it defeats the check at the end of the value.
    field->selection = Range{12, 0};
    EXPECT_EQ(FocusedText::precedingMatches(u("stauts"), 0), MatchOutcome::Match);
    EXPECT_TRUE(log.contains(
        QStringLiteral("match(terminal): not at the end of the value, but the caret-relative range matches")));
}

TEST_F(FocusedTextWrite, LocatingTheRunWhenTheCaretIsOff)
{
    field->value = u("ahello!");
    field->selection = Range{7, 0}; // expected start 2, the text is at 1
    // Offset 2 reads "ello!", one unit too far right. The text is found at 1 and that start is
    // returned, so the caller works on the right range despite the wrong caret.
    EXPECT_EQ(FocusedText::locatePreceding(u("hello"), 0), Located::at(1));
    EXPECT_TRUE(log.contains(
        QStringLiteral("locate: the caret is off by -1 — using the range where the text actually is")));

    field->value = u("hello");
    field->selection = Range{5, 0};
    EXPECT_EQ(FocusedText::locatePreceding(u("hello"), 0), Located::at(0));
    EXPECT_EQ(FocusedText::locatePreceding(u("world"), 0), Located::mismatch());
    EXPECT_TRUE(log.contains(QStringLiteral("locate: text before the caret(5) is not the target — aborting")));

    // Range reads shifted, the value agrees: blind keys.
    field->value = u("\n\n\nxxxxxxteh");
    // The value has 12 units, but only 9 without its three newlines, so range 9+3 starts where
    // that text ends. The value still shows "teh", so the result is unavailable and not mismatch,
    // which would abort.
    field->selection = Range{12, 0};
    field->rangeDropsNewlines = true;
    field->staleSelection = Range{12, 0};
    EXPECT_EQ(FocusedText::locatePreceding(u("teh"), 0), Located::unavailable());
    EXPECT_TRUE(log.contains(QStringLiteral("locate: range reads are shifted but the value agrees — blind keys")));

    // Nothing can be read at all.
    LogWatch quiet;
    field->answersRangeReads = false;
    field->value.reset();
    EXPECT_EQ(FocusedText::locatePreceding(u("teh"), 0), Located::unavailable());
    EXPECT_TRUE(quiet.text().isEmpty());
}

TEST_F(FocusedTextWrite, SelectingAnExactRange)
{
    EXPECT_TRUE(FocusedText::selectRange(2, 3));
    EXPECT_EQ(field->selection, (Range{2, 3}));
    EXPECT_FALSE(FocusedText::selectRange(-1, 3));

    field->selectionShift = 1;
    // The field takes 3+3. Unlike selectPreceding, which goes on with an adjusted range, this call
    // accepts nothing but the exact one.
    EXPECT_FALSE(FocusedText::selectRange(2, 3));
    EXPECT_EQ(desktop.totalPausedMs(), 160) << "asked twice, each waited for";
    EXPECT_TRUE(log.contains(QStringLiteral("select: the app did not take the exact range (asked 2+3, got 3+3)")));
}

TEST_F(FocusedTextWrite, CheckingTextAtAnOffsetAndCollapsing)
{
    EXPECT_EQ(FocusedText::textMatches(u("def"), 3), MatchOutcome::Match);
    EXPECT_EQ(FocusedText::textMatches(u("xyz"), 3), MatchOutcome::Mismatch);
    // Offset 30 lies beyond the 10 units, so there is nothing to compare; this is Unknown, while
    // the readable but different text above is a Mismatch.
    EXPECT_EQ(FocusedText::textMatches(u("xyz"), 30), MatchOutcome::Unknown);

    LogWatch quiet;
    // A bare caret needs no collapsing: the call returns false and logs nothing, so true means
    // that a live selection was really removed.
    EXPECT_FALSE(FocusedText::collapseSelectionIfNeeded());
    EXPECT_TRUE(quiet.text().isEmpty());
    field->selection = Range{2, 4};
    EXPECT_TRUE(FocusedText::collapseSelectionIfNeeded());
    // The selection 2+4 collapses to its end, 2 + 4 = 6, not to its start.
    EXPECT_EQ(field->selection, (Range{6, 0}));
    EXPECT_TRUE(log.contains(QStringLiteral("replace: collapsing a live 4-unit selection before backspacing")));
}

TEST_F(FocusedTextWrite, TextInRangeFallsBackToTheValue)
{
    const auto element = FocusedText::focusedElement(FocusedText::systemWide());
    field->answersRangeReads = false;
    EXPECT_EQ(FocusedText::textInRange(element, 7, 3), u("teh"));
    // 8 + 3 = 11 exceeds the 10 units of the value. The slice is refused as a whole, not cut down
    // to the two units that are left.
    EXPECT_FALSE(FocusedText::textInRange(element, 8, 3));
    EXPECT_FALSE(FocusedText::textInRange(element, -1, 3));
    // A slice that cuts a surrogate pair is repaired.
    field->value = u("a😀b");
    // The emoji takes units 1 and 2, so 0+2 ends after its first half. The lone half becomes
    // U+FFFD, which keeps the result at two units.
    EXPECT_EQ(FocusedText::textInRange(element, 0, 2), u("a\uFFFD"));
}

} // namespace
