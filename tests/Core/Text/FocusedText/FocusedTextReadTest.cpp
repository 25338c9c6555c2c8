/*
 * Checks how FocusedText reads the focused field: the text on both sides of the caret, where the
 * caret is on screen, and when either is to be doubted. The tests shape a fake desktop, whose
 * field can answer, refuse or contradict itself for each accessibility attribute, then call a
 * helper or the complete read and compare the result. Where several sources could have given the
 * same answer, the log line shows which path was taken. Positions are UTF-16 units, counted either
 * in the field's value or in its range space, and the two differ when line breaks are dropped.
 */
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/FocusedText/FocusedTextInternal.h"
#include "Support/InBackground.h"

#include "FakeDesktop.h"
#include "LogWatch.h"
#include "TaskRunner.h"

#include <QThread>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Range = Accessibility::Range;
using Value = Accessibility::Value;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class FocusedTextRead : public ::testing::Test
{
protected:
    FakeDesktop desktop;
    LogWatch log;
};

// --- Element access ---

TEST_F(FocusedTextRead, FrameFallsBackToPositionAndSize)
{
    auto field = desktop.focusField(u("text"));
    const auto element = FocusedText::focusedElement(FocusedText::systemWide());
    ASSERT_TRUE(element);
    EXPECT_EQ(FocusedText::elementFrame(element), QRectF(90, 190, 600, 300));

    // A width that is not a number spoils the whole frame; the rectangle is then put together from
    // Position and Size.
    field->extraAttributes.insert(AXAttribute::Frame, Value(QRectF(1, 2, qQNaN(), 20)));
    field->extraAttributes.insert(AXAttribute::Position, Value(QPointF(5, 6)));
    field->extraAttributes.insert(AXAttribute::Size, Value(QSizeF(70, 80)));
    EXPECT_EQ(FocusedText::elementFrame(element), QRectF(5, 6, 70, 80));

    // Both sources now have a height of zero, so neither gives a frame.
    field->extraAttributes.insert(AXAttribute::Frame, Value(QRectF(1, 2, 30, 0)));
    field->extraAttributes.insert(AXAttribute::Size, Value(QSizeF(70, 0)));
    EXPECT_FALSE(FocusedText::elementFrame(element));

    // A value of the wrong type counts as absent.
    field->extraAttributes.insert(AXAttribute::Frame, Value(QStringLiteral("not a rect")));
    field->extraAttributes.insert(AXAttribute::Size, Value(QSizeF(70, 80)));
    EXPECT_EQ(FocusedText::elementFrame(element), QRectF(5, 6, 70, 80));
}

TEST_F(FocusedTextRead, CaretIsTheEndOfTheSelectionOrTheEndOfTerminalText)
{
    auto field = desktop.focusField(u("some text here"));
    const auto element = FocusedText::focusedElement(FocusedText::systemWide());
    // Start 5 plus length 3 puts the caret at 8, the end of the selection.
    field->selection = Range{5, 3};
    auto caret = FocusedText::caretLocationDetailed(element);
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->location, 8);
    EXPECT_FALSE(caret->assumed);

    // In an editable field a caret at 0 is believed. The same report from a terminal-like surface
    // is not, as the next step shows.
    field->selection = Range{0, 0};
    caret = FocusedText::caretLocationDetailed(element);
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->location, 0);
    EXPECT_FALSE(caret->assumed);

    // A terminal-like surface (no editable ancestor) that reports 0.
    field->editable = false;
    field->value = u("ls -la   \n");
    caret = FocusedText::caretLocationDetailed(element);
    ASSERT_TRUE(caret);
    // "ls -la" is 6 units; the blanks and the line break after it do not count as the end of the
    // text.
    EXPECT_EQ(caret->location, 6);
    EXPECT_TRUE(caret->assumed);
    EXPECT_EQ(log.count(QStringLiteral("caret: terminal-like surface reports 0/nil — assuming end of text (6)")), 1);

    // With no text there is no end to assume, so the reported 0 stands and is not marked as
    // assumed. Without a selection either, there is no caret at all.
    field->value = QString();
    caret = FocusedText::caretLocationDetailed(element);
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->location, 0);
    EXPECT_FALSE(caret->assumed);
    field->selection.reset();
    EXPECT_FALSE(FocusedText::caretLocationDetailed(element));
}

TEST_F(FocusedTextRead, ComposingIsSeenThroughRangesAndMarkers)
{
    auto field = desktop.focusField(u("かな"));
    const auto element = FocusedText::focusedElement(FocusedText::systemWide());
    EXPECT_FALSE(FocusedText::hasMarkedText(element));
    // An empty marked range does not settle the question: the markers are asked as well. Further
    // down the range has length 2 and is enough without them.
    field->markedRange = Range{0, 0};
    field->markedMarkers = true;
    EXPECT_TRUE(FocusedText::hasMarkedText(element));
    field->markedMarkers = false;
    field->markedRange = Range{0, 2};
    EXPECT_TRUE(FocusedText::hasMarkedText(element));
    EXPECT_TRUE(FocusedText::read().isComposing);
}

TEST_F(FocusedTextRead, ChromiumAndElectronApplicationsAreAskedToExposeTheirTree)
{
    struct Case
    {
        const char *bundle;
        bool optIn;
    };
    // A release channel such as "com.google.Chrome.beta" is recognised, but the shorter
    // "com.google" is not: sharing the beginning of a known identifier is not enough.
    const Case cases[] = {
        {"com.google.Chrome.beta", true}, {"com.microsoft.VSCode", true}, {"md.obsidian", true},
        {"com.google", false},            {"org.example.editor", false},
    };
    qint64 pid = 500;
    for (const auto &c : cases) {
        auto &app = desktop.addApp(QString::fromUtf8(c.bundle), ++pid);
        // Such an application shows its text only after being asked, so preceding is filled
        // exactly where the request was made.
        app.needsManualAccessibility = true;
        app.focused = desktop.addNode();
        app.focused->value = u("typed");
        app.focused->selection = Range{5, 0};
        desktop.activate(pid);
        const FocusedText::Snapshot snapshot = FocusedText::read();
        EXPECT_EQ(desktop.manualAccessibilityRequests().contains(pid), c.optIn) << c.bundle;
        EXPECT_EQ(snapshot.preceding.has_value(), c.optIn) << c.bundle;
    }
}

TEST_F(FocusedTextRead, TheFrontmostApplicationAnswersWhenTheSystemWideElementDoesNot)
{
    desktop.focusField(u("from the app"));
    // Focus is then found through the active application instead, and the text must come out the
    // same.
    desktop.setSystemWideAnswersFocus(false);
    EXPECT_EQ(FocusedText::read().preceding, u("from the app"));
    EXPECT_TRUE(desktop.timeoutsSet().contains(1.0));
}

// --- Caret rectangle ---

TEST_F(FocusedTextRead, ScreenTests)
{
    // Screens count as slightly larger than they are: -1 is still inside and -3 is not. The right
    // edge at 1920 + 1280 = 3200 reaches to 3202, which is itself outside.
    desktop.setScreens({QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024)});
    EXPECT_TRUE(FocusedText::onSomeScreen(QPointF(-1, 500)));
    EXPECT_FALSE(FocusedText::onSomeScreen(QPointF(-3, 500)));
    EXPECT_TRUE(FocusedText::onSomeScreen(QPointF(2500, 1000)));
    EXPECT_FALSE(FocusedText::onSomeScreen(QPointF(3202, 500))) << "the grown right edge is outside";
    EXPECT_TRUE(FocusedText::onSomeScreen(QPointF(3201.9, 500)));

    EXPECT_FALSE(FocusedText::isUsable(QRectF(100, 100, 10, 0)));
    // A caret may have no width, but it needs a height, finite numbers and a place on some screen.
    EXPECT_TRUE(FocusedText::isUsable(QRectF(100, 100, 0, 18)));
    EXPECT_FALSE(FocusedText::isUsable(QRectF(qInf(), 100, 10, 18)));
    EXPECT_FALSE(FocusedText::isUsable(QRectF(100, 5000, 10, 18)));

    desktop.setScreens({QRectF(0, 0, 1000, 1000)});
    // On this screen of 1000 by 1000, a height of 401 is just over two fifths of the screen's, and
    // 1667 × 300 = 500,100 is just over half its area. A field that large says too little about
    // where the caret is.
    EXPECT_FALSE(FocusedText::isPlausibleField(QRectF(0, 0, 100, 401)));
    EXPECT_FALSE(FocusedText::isPlausibleField(QRectF(0, 0, 1667, 300)));
    EXPECT_TRUE(FocusedText::isPlausibleField(QRectF(0, 0, 600, 300)));
    desktop.setScreens({});
    EXPECT_FALSE(FocusedText::isPlausibleField(QRectF(0, 0, 10, 10)));
    EXPECT_FALSE(FocusedText::onSomeScreen(QPointF(1, 1)));
}

TEST_F(FocusedTextRead, MarkerCandidatesWalkUpToTheWindow)
{
    auto field = desktop.focusField(u("x"));
    const auto element = FocusedText::focusedElement(FocusedText::systemWide());
    // The group appears twice, once as the editable ancestor and once on the walk through the
    // parents, and is not merged. Without an editable ancestor the first entry falls away and 3
    // becomes 2. The window itself is not a candidate.
    const QList<Accessibility::Element> candidates = FocusedText::markerCandidates(element);
    // The field, its editable ancestor (the group), then the group and the scroll area... here: the group.
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(FocusedText::attribute(candidates[0], AXAttribute::Role), AXRole::TextArea);
    EXPECT_EQ(FocusedText::attribute(candidates[1], AXAttribute::Role), AXRole::Group);
    EXPECT_EQ(FocusedText::attribute(candidates[2], AXAttribute::Role), AXRole::Group);
    field->editable = false;
    EXPECT_EQ(FocusedText::markerCandidates(element).size(), 2);
}

// Switches the field's answers off and on to show which source steps in next. The settings add up
// from step to step, so reordering them changes what the later checks mean.
TEST_F(FocusedTextRead, CaretRectangleChain)
{
    auto field = desktop.focusField(u("hello world"));
    const auto element = FocusedText::focusedElement(FocusedText::systemWide());
    auto located = FocusedText::locateCaret(element, 11);
    ASSERT_TRUE(located);
    EXPECT_EQ(located->second, u("range"));
    EXPECT_EQ(located->first, desktop.caretBox(*field, 11));

    field->answersEmptyRangeBounds = false;
    EXPECT_EQ(FocusedText::locateCaret(element, 11)->second, u("range1"));
    // Range bounds still answer here, so this shows that a marker is preferred to "range1", not
    // merely that it can replace it.
    field->answersMarkers = true;
    EXPECT_EQ(FocusedText::locateCaret(element, 11)->second, u("marker"));
    field->answersMarkers = false;
    field->answersRangeBounds = false;
    EXPECT_EQ(FocusedText::locateCaret(element, 11)->second, u("field"));
    field->frame = QRectF(0, 0, 1800, 1000); // too big to stand for the caret
    EXPECT_EQ(FocusedText::locateCaret(element, 11)->second, u("window"));
    // Ranges answer again, but the call below passes no caret to ask about. The frame is still too
    // big and the markers are off, which leaves the window.
    field->answersRangeBounds = true;
    field->answersEmptyRangeBounds = true;
    EXPECT_EQ(FocusedText::locateCaret(element, std::nullopt)->second, u("window")) << "no range steps without a caret";
}

TEST_F(FocusedTextRead, NothingFoundLeavesTheSourceNone)
{
    auto field = desktop.focusField(u("hello"));
    field->answersBounds = false;
    field->frame.reset();
    // The field's parent is the group, and the group's parent is the window. All three sources of
    // a rectangle must be gone, yet the text is still read.
    field->parent.lock()->parent.lock()->frame.reset(); // the window
    const FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_FALSE(snapshot.caretRect);
    EXPECT_EQ(snapshot.caretSource, u("none"));
    EXPECT_EQ(snapshot.preceding, u("hello"));
}

// --- Snapshot ---

TEST_F(FocusedTextRead, NeutralSnapshots)
{
    // A read that cannot look gives a default snapshot: no text, source "none", and editable left
    // at true.
    EXPECT_EQ(FocusedText::read(), FocusedText::Snapshot()) << "nothing focused";
    desktop.focusField(u("text"));
    desktop.setTrusted(false);
    const FocusedText::Snapshot untrusted = FocusedText::read();
    EXPECT_EQ(untrusted, FocusedText::Snapshot());
    EXPECT_EQ(untrusted.caretSource, u("none"));
    EXPECT_TRUE(untrusted.editable);
}

TEST_F(FocusedTextRead, PasswordFieldsGiveNothingButTheirKind)
{
    auto field = desktop.focusField(u("hunter2"));
    field->subrole = AXSubrole::SecureTextField;
    // Comparing with an otherwise default snapshot proves that no text, caret or rectangle slips
    // out. The log is checked too, since its usual line would describe the field.
    FocusedText::Snapshot expected;
    expected.isSecureField = true;
    EXPECT_EQ(FocusedText::read(), expected);
    EXPECT_FALSE(log.contains(QStringLiteral("read: role=")));
}

TEST_F(FocusedTextRead, AgreeingFieldGivesTheTextAroundTheCaret)
{
    auto field = desktop.focusField(u("hello world"));
    const FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_EQ(snapshot.preceding, u("hello world"));
    EXPECT_EQ(snapshot.following, QString());
    EXPECT_EQ(snapshot.caretLocation, 11);
    EXPECT_EQ(snapshot.caretSource, u("range"));
    EXPECT_EQ(snapshot.caretRect, desktop.caretBox(*field, 11));
    EXPECT_EQ(snapshot.windowRect, QRectF(50, 100, 900, 700));
    EXPECT_TRUE(snapshot.editable);
    EXPECT_FALSE(snapshot.caretUnreliable);
    // Counted before the second read below, which logs again. A field whose sources agree gives
    // this one line and no notes about corrections.
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("read: role=AXTextArea/- editable=true sel=11+0 marked=false")));

    QString long2000;
    for (int i = 0; i < 2000; ++i)
        long2000 += QChar(u'a' + i % 26);
    field->value = long2000;
    field->selection = Range{1500, 0};
    const FocusedText::Snapshot big = FocusedText::read();
    EXPECT_EQ(big.preceding->size(), 1500);
    // 500 units follow the caret at 1500, but the text after it is cut at 400. The 1500 before it
    // are given in full.
    EXPECT_EQ(*big.following, long2000.mid(1500, 400));
}

TEST_F(FocusedTextRead, RangeSpaceWithoutLineBreaksIsRemappedIntoTheValue)
{
    auto field = desktop.focusField(u("ab\ncd"));
    field->rangeDropsNewlines = true;
    // The value has 5 units and the range space 4, "abcd". The caret location stays in range
    // space, while the text is cut from the value one unit further on, so the line break is kept.
    field->selection = Range{5, 0}; // reported as 4
    const FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_EQ(snapshot.caretLocation, 4);
    EXPECT_EQ(snapshot.preceding, u("ab\ncd"));
    EXPECT_EQ(snapshot.following, QString());
    EXPECT_TRUE(log.contains(
        QStringLiteral("read: range space drops newlines — remapped the caret into the value (+1 newline unit(s))")));
}

TEST_F(FocusedTextRead, DisagreeingRangeWithoutAnAnchorIsTrusted)
{
    auto field = desktop.focusField(u("\n\n\n\nab"));
    field->rangeDropsNewlines = true;
    // The value has 6 units, but the range space holds just "ab". Two units are too few to search
    // for in the value, so the text before the caret is taken from the range as it is.
    field->staleSelection = Range{6, 0};
    field->answersMarkers = true;
    const FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_EQ(snapshot.preceding, u("ab"));
    EXPECT_EQ(snapshot.following, QString());
    EXPECT_FALSE(snapshot.caretUnreliable) << "no marker re-anchoring";
    EXPECT_TRUE(log.contains(QStringLiteral("read: AXValue and range coordinates disagree — trusting the range")));
}

TEST_F(FocusedTextRead, RangeTailAnchorsTheCaretInTheValue)
{
    // The reported caret lies beyond what the range space holds; its text is found in the value instead.
    auto field = desktop.focusField(u("abcdefghij\n\n\n"));
    field->rangeDropsNewlines = true;
    // Position 13 fits the value's length, but the range space ends at 10. The ten letters read
    // from it are found in the value, ending at 10, so the three line breaks come after the caret
    // and not before it.
    field->staleSelection = Range{13, 0};
    const FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_EQ(snapshot.preceding, u("abcdefghij"));
    EXPECT_EQ(snapshot.following, u("\n\n\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("read: range read drops newlines — anchored the caret into the value (@10)")));
}

TEST_F(FocusedTextRead, UnusableValueFallsBackToRangeReads)
{
    auto field = desktop.focusField(u("abc"));
    // Replaces just the reported value; range reads still see "abc".
    field->extraAttributes.insert(AXAttribute::Value, Value(QString()));
    field->selection = Range{3, 0};
    FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_EQ(snapshot.preceding, u("abc"));
    EXPECT_EQ(snapshot.following, QString());
    EXPECT_TRUE(log.contains(QStringLiteral("read: AXValue unusable but AXStringForRange works — preceding=3 following=0")));

    field->answersRangeReads = false;
    snapshot = FocusedText::read();
    // Missing rather than empty: the log tells that the typing buffer takes over, while an empty
    // text would mean that nothing stands before the caret.
    EXPECT_FALSE(snapshot.preceding);
    EXPECT_TRUE(log.contains(
        QStringLiteral("read: neither AXValue nor AXStringForRange is usable — falling back to the typing buffer")));
}

TEST_F(FocusedTextRead, CaretRectangleFarOutsideTheWindowIsDropped)
{
    // The window reaches from y 100 to 800 and the caret's box normally starts at 200. An offset
    // of 652 moves it to 852 and one of 632 to 832, so the tolerance lies between the two.
    auto field = desktop.focusField(u("hello world"));
    field->documentOffsetY = 652; // centre 60 points below the window
    FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_FALSE(snapshot.caretRect);
    EXPECT_EQ(snapshot.caretSource, u("none"));
    EXPECT_TRUE(log.contains(
        QStringLiteral("read: caret rect y=852 is outside the focused window (document-space coords?) — ignoring it")));
    field->documentOffsetY = 632; // 40 points below: kept
    snapshot = FocusedText::read();
    EXPECT_TRUE(snapshot.caretRect);
    EXPECT_EQ(snapshot.caretSource, u("range"));
}

TEST_F(FocusedTextRead, StaleSelectionIsReanchoredOnTheTextMarkers)
{
    // The selected range lags at 3; the markers know the caret is after the first "...six".
    const QString text = u("one two three four five six one two three four five six tail");
    auto field = desktop.focusField(text);
    field->answersMarkers = true;
    // Two positions are kept apart: selection is what the markers follow, staleSelection is what
    // the field reports.
    field->selection = Range{27, 0};
    field->staleSelection = Range{3, 0};
    const FocusedText::Snapshot snapshot = FocusedText::read();
    // The reported position is passed on unchanged; the text and the flag are what get corrected.
    // The tail "one two three four five six" ends at 27 and again at 28 + 27 = 55, which gives the
    // marker@55 in the log.
    EXPECT_EQ(snapshot.caretLocation, 3);
    EXPECT_TRUE(snapshot.caretUnreliable);
    // The tail occurs twice; the later occurrence wins.
    EXPECT_EQ(snapshot.preceding, text.left(55));
    EXPECT_EQ(snapshot.following, text.mid(55));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "read: selectedTextRange is stale (range=3 marker@55) — trusting the marker; selection APIs disabled")));
}

TEST_F(FocusedTextRead, ConsistentMarkersChangeNothing)
{
    auto field = desktop.focusField(u("the markers agree with the range"));
    // Switching the markers on must not be enough to set the flag; it takes a disagreement with
    // the range.
    field->answersMarkers = true;
    const FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_FALSE(snapshot.caretUnreliable);
    EXPECT_EQ(snapshot.preceding, u("the markers agree with the range"));
}

TEST_F(FocusedTextRead, MarkerTailNotInTheValueKeepsTheRangeCaret)
{
    auto field = desktop.focusField(u("visible text"));
    field->answersMarkers = true;
    // The reported value is fixed to one text while the field behind it holds another of the same
    // 12 units. The markers thus deliver a tail that the value does not contain, and the emptied
    // StringForRange keeps range reads from settling the matter.
    field->extraAttributes.insert(AXAttribute::Value, Value(u("visible text")));
    field->value = u("other words!");
    field->selection = Range{12, 0};
    field->extraAttributes.insert(AXAttribute::StringForRange, Value());
    const FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_FALSE(snapshot.caretUnreliable);
    EXPECT_TRUE(log.contains(QStringLiteral("read: marker tail not found in the value — keeping the range caret")));
    EXPECT_FALSE(log.contains(QStringLiteral("read: marker tail=\""))) << "quotes text only in tester mode";
}

TEST_F(FocusedTextRead, TerminalTextLosesItsWideCellPadding)
{
    auto field = desktop.focusField(QStringLiteral("日 本 x"));
    field->editable = false;
    const FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_FALSE(snapshot.editable);
    // A wide character fills two cells, and the terminal reports the second as a space. The space
    // after each of the two characters is dropped, including the one before the x.
    EXPECT_EQ(snapshot.preceding, u("日本x"));
}

TEST_F(FocusedTextRead, MatchUnits)
{
    // Zero-width characters and tabs are left out before matching, and a no-break space counts as
    // a space. Ordinary spaces remain, which is why "xyz xyz" has 7 units and the last match ends
    // at 7.
    const QList<char16_t> needle = FocusedText::caretMatchUnits(u("x\u200By\tz"));
    EXPECT_EQ(needle, (QList<char16_t>{u'x', u'y', u'z'}));
    EXPECT_EQ(FocusedText::caretMatchUnits(u("a\u00A0b")), FocusedText::caretMatchUnits(u("a b")));
    const QList<char16_t> haystack = FocusedText::caretMatchUnits(u("xyz xyz"));
    EXPECT_EQ(FocusedText::lastMatchEnd(needle, haystack), 7);
    EXPECT_FALSE(FocusedText::lastMatchEnd({}, haystack));
    EXPECT_FALSE(FocusedText::lastMatchEnd(FocusedText::caretMatchUnits(u("q")), haystack));
    EXPECT_EQ(FocusedText::anchorCaret(u("a\u200Bbcdefgh"), u("zzabcdefgh\nzz")), 10);
    // Even an exact match is refused when the tail is this short, as it could occur by chance in
    // many places.
    EXPECT_FALSE(FocusedText::anchorCaret(u("short"), u("short")));
    // Line breaks and tabs get their usual escapes, other invisible characters their code in
    // braces, so a log entry stays on one line.
    EXPECT_EQ(FocusedText::visualizeControls(u("a\nb\r\t\uFFFC\u00A0")), u("a\\nb\\r\\t\\u{FFFC}\\u{A0}"));
}

TEST_F(FocusedTextRead, ReadsRunOffTheMainThread)
{
    desktop.focusField(u("background"));
    // Written inside the task and compared after runTask has returned the snapshot, so the local
    // variables captured by reference are still alive when the task uses them.
    QThread *readThread = nullptr;
    const FocusedText::Snapshot snapshot = runTask(inBackground([&] {
        readThread = QThread::currentThread();
        return FocusedText::read();
    }));
    EXPECT_EQ(snapshot.preceding, u("background"));
    EXPECT_NE(readThread, QThread::currentThread());
}

} // namespace
