#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/FocusedText/FocusedTextInternal.h"

#include "FakeDesktop.h"
#include "LogWatch.h"

#include <gtest/gtest.h>

namespace {

using Range = Accessibility::Range;
using FocusedText::UnderlineSpan;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// No field is created here, because the tests need different texts and layouts. Each one focuses
// its own field before asking for spans.
class UnderlineGeometry : public ::testing::Test
{
protected:
    FakeDesktop desktop;
    LogWatch log;
};

TEST_F(UnderlineGeometry, NothingToUnderline)
{
    desktop.focusField(u("hello"));
    // An empty run is an ordinary case and not a failure, so it yields the path "none" without a
    // log line. The two cases below do log why nothing could be measured.
    auto result = FocusedText::underlineSpansOfPreceding(0, 0, 0, std::nullopt);
    EXPECT_TRUE(result.spans.isEmpty());
    EXPECT_EQ(result.path, u("none"));
    EXPECT_TRUE(log.text().isEmpty());

    desktop.focusedNode()->value = u("abc");
    desktop.focusedNode()->selection = Range{3, 0};
    result = FocusedText::underlineSpansOfPreceding(5, 0, 0, std::nullopt);
    EXPECT_EQ(result.path, u("none"));
    EXPECT_TRUE(log.contains(QStringLiteral("underline: caret(3) shorter than run(5+0)")));

    desktop.focusedNode()->selection.reset();
    FocusedText::underlineSpansOfPreceding(2, 0, 0, std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("underline: selectedTextRange unavailable")));
}

TEST_F(UnderlineGeometry, OneLineFromCaretBoxesWithTheCharacterBottom)
{
    auto field = desktop.focusField(u("hello world"));
    field->charBoxExtraBottom = 2;
    const auto result = FocusedText::underlineSpansOfPreceding(5, 0, 0, u("world"));
    EXPECT_EQ(result.path, u("ax-range"));
    ASSERT_EQ(result.spans.size(), 1);
    // "world" covers units 6 to 11: 100 + 6 * 8 = 148 and 100 + 11 * 8 = 188. The bottom is the
    // usual 216 plus the 2 by which the character box reaches lower than the caret box.
    EXPECT_EQ(result.spans[0], (UnderlineSpan{148, 188, 218}));
    EXPECT_TRUE(log.contains(QStringLiteral("underline: 1 line(s) via AXBoundsForRange — x148..188 y218")));
}

TEST_F(UnderlineGeometry, TrailingAndAfterCaretShiftTheRun)
{
    auto field = desktop.focusField(u("say hello  there"));
    field->selection = Range{11, 0}; // after "say hello  "
    // Run "hello there"-like: 5 units, 2 trailing spaces skipped, nothing after.
    auto result = FocusedText::underlineSpansOfPreceding(5, 2, 0, std::nullopt);
    ASSERT_EQ(result.spans.size(), 1);
    EXPECT_EQ(result.spans[0].minX, 100 + 4 * 8);
    EXPECT_EQ(result.spans[0].maxX, 100 + 9 * 8);
    // A run reaching 5 units past the caret.
    result = FocusedText::underlineSpansOfPreceding(5, 0, 5, std::nullopt);
    // Here the end is 11 + 5 = 16 and the start 16 - 5 = 11, so the run is "there", which lies
    // wholly after the caret.
    EXPECT_EQ(result.spans[0].minX, 100 + 11 * 8);
    EXPECT_EQ(result.spans[0].maxX, 100 + 16 * 8);
}

TEST_F(UnderlineGeometry, WrappedLineGetsItsFirstCharacterBack)
{
    auto field = desktop.focusField(u("0123456789abcdef"));
    field->columns = 10;
    const auto result = FocusedText::underlineSpansOfPreceding(8, 0, 0, std::nullopt);
    EXPECT_EQ(result.path, u("ax-range"));
    ASSERT_EQ(result.spans.size(), 2);
    // The run covers units 8 to 16 and the line breaks at 10. The first span is columns 8 to 10, x
    // 164 to 180; the other six units fill columns 0 to 6 on the next line, x 100 to 148.
    EXPECT_EQ(result.spans[0], (UnderlineSpan{164, 180, 216}));
    // The wrap position is reported at the end of the first line; the second line starts at its first character.
    EXPECT_EQ(result.spans[1], (UnderlineSpan{100, 148, 232}));
}

// A run on one line is laid out from one range request and its two ends, however long it is.
TEST_F(UnderlineGeometry, OneLineRunIsOneRangeRequest)
{
    auto field = desktop.focusField(QString(300, QLatin1Char('x')));
    field->columns = 1000;
    field->charWidth = 2;
    // Setting up the field may cost requests too, so only the difference from this count is
    // compared.
    const int before = desktop.requestCount();
    const auto result = FocusedText::underlineSpansOfPreceding(250, 0, 0, std::nullopt);
    EXPECT_EQ(result.path, u("ax-range"));
    ASSERT_EQ(result.spans.size(), 1);
    // The run starts at 300 - 250 = 50, and characters are 2 wide here.
    EXPECT_EQ(result.spans[0].minX, 100 + 50 * 2);
    EXPECT_EQ(result.spans[0].maxX, 100 + 300 * 2);
    EXPECT_LT(desktop.requestCount() - before, 20) << "not a request per character";
}

// A run over several lines is laid out position by position, so a very long one is not.
TEST_F(UnderlineGeometry, TooLongToLayOutGivesNothing)
{
    auto field = desktop.focusField(QString(300, QLatin1Char('x')));
    // At 150 columns the 201 units from 99 to 300 cross a line break, so the cheap layout for a
    // single line does not apply.
    field->columns = 150;
    field->charWidth = 2;
    // Markers are made available on purpose: their absence from the log then shows that a run too
    // long to lay out is not handed on to them.
    field->answersMarkers = true;
    const auto result = FocusedText::underlineSpansOfPreceding(201, 0, 0, std::nullopt);
    EXPECT_EQ(result.path, u("none"));
    EXPECT_TRUE(log.contains(QStringLiteral("underline: run too long to lay out (201 points)")));
    EXPECT_TRUE(log.contains(QStringLiteral("underline: could not lay out the run")));
    EXPECT_FALSE(log.contains(QStringLiteral("trying text markers")));
}

TEST_F(UnderlineGeometry, SixLinesAtMost)
{
    auto field = desktop.focusField(u("a1\na2\na3\na4\na5\na6\na7"));
    const auto result = FocusedText::underlineSpansOfPreceding(20, 0, 0, std::nullopt);
    // The 20 units are seven lines of two characters and six line breaks. The lines kept are
    // counted from the top, so the first span still has the bottom 216 of line one.
    EXPECT_EQ(result.spans.size(), 6);
    EXPECT_EQ(result.spans.first().bottom, 216);
    EXPECT_TRUE(log.contains(QStringLiteral("underline: run spans 7 lines — showing the first 6")));
}

TEST_F(UnderlineGeometry, DocumentCoordinatesAreDropped)
{
    auto field = desktop.focusField(u("hello world"));
    field->documentOffsetY = 700; // below the focused window, still on the screen
    // The offset moves the bottom from 216 to 916, below the window's lower edge at 850. The span
    // is dropped, since a line drawn there would lie outside the window that holds the text.
    const auto result = FocusedText::underlineSpansOfPreceding(5, 0, 0, std::nullopt);
    EXPECT_EQ(result.path, u("none"));
    EXPECT_TRUE(log.contains(QStringLiteral("underline: dropped 1 span(s) outside the focused window (document-space "
                                            "coords?) — span x148..188 y916 window x0..1000 y50..850")));
    EXPECT_FALSE(log.contains(QStringLiteral("trying text markers"))) << "the range method's answer is final";
}

TEST_F(UnderlineGeometry, CharacterBoxesWhenCaretBoxesAreMissing)
{
    auto field = desktop.focusField(u("hello world"));
    field->answersEmptyRangeBounds = false;
    field->lineHeight = 12;
    field->charWidth = 90; // within max(8 x 12, 80) = 96
    field->columns = 200;
    // The run ends at 100 + 11 * 90 = 1090, beyond the default window edge at 1000. Screen and
    // window are widened so that the spans are not dropped as lying outside.
    desktop.setScreens({QRectF(0, 0, 4000, 1080)});
    field->parent.lock()->parent.lock()->frame = QRectF(0, 0, 3000, 1000);
    auto result = FocusedText::underlineSpansOfPreceding(5, 0, 0, std::nullopt);
    EXPECT_EQ(result.path, u("ax-char"));
    ASSERT_EQ(result.spans.size(), 1);
    EXPECT_EQ(result.spans[0], (UnderlineSpan{100 + 6 * 90, 100 + 11 * 90, 212}));

    // One point over the limit of 96, the box no longer passes for a single character. The result
    // is no underline, not one drawn from a doubtful box.
    field->charWidth = 97; // too wide for a character
    result = FocusedText::underlineSpansOfPreceding(5, 0, 0, std::nullopt);
    EXPECT_EQ(result.path, u("none"));
}

TEST_F(UnderlineGeometry, ElementBoundsAreNotCharacterBoxes)
{
    auto field = desktop.focusField(u("hello world"));
    field->answersEmptyRangeBounds = false;
    field->boundsAreElementBounds = true; // 300 points high
    const auto result = FocusedText::underlineSpansOfPreceding(5, 0, 0, std::nullopt);
    EXPECT_EQ(result.path, u("none"));
    EXPECT_FALSE(log.contains(QStringLiteral("point(s) had no rect"))) << "gave up before laying anything out";
    EXPECT_TRUE(log.contains(QStringLiteral("underline: text markers unavailable here either — no underline")));
    // Both methods fail on the first pass and again after one pause. The total shows that the
    // retry is not repeated.
    EXPECT_EQ(desktop.totalPausedMs(), 50) << "one retry";
}

TEST_F(UnderlineGeometry, TextMarkersWithATextCheck)
{
    auto field = desktop.focusField(u("xhello"));
    field->answersRangeBounds = false;
    field->answersMarkers = true;
    // Markers that step over "lo" at once: walking back five steps from the end lands one character early.
    field->markerStops = {0, 1, 2, 3, 4, 6};
    // Five steps back from 6 visit 4, 3, 2, 1 and 0, so the markers span "xhello". Comparing with
    // the expected "hello" drops one character in front and moves the left edge from 100 to 108.
    const auto result = FocusedText::underlineSpansOfPreceding(5, 0, 0, u("hello"));
    EXPECT_EQ(result.path, u("marker"));
    ASSERT_EQ(result.spans.size(), 1);
    EXPECT_EQ(result.spans[0].minX, 108) << "the extra character in front was left out";
    EXPECT_EQ(result.spans[0].maxX, 148);
    EXPECT_TRUE(log.contains(QStringLiteral("underline: AXBoundsForRange unavailable — trying text markers")));
    EXPECT_TRUE(log.contains(QStringLiteral("underline: 1 line(s) via text markers — x108..148 y216")));
}

TEST_F(UnderlineGeometry, MarkerTextThatCannotBeReconciled)
{
    auto field = desktop.focusField(u("something else"));
    field->answersRangeBounds = false;
    field->answersMarkers = true;
    // The five characters before the caret read " else" and do not contain "hello". Leaving out
    // characters in front cannot help, so no underline is given rather than one under other text.
    const auto result = FocusedText::underlineSpansOfPreceding(5, 0, 0, u("hello"));
    EXPECT_EQ(result.path, u("none"));
    EXPECT_TRUE(log.contains(QStringLiteral("underline: marker range reads differently than the run — no underline")));
}

TEST_F(UnderlineGeometry, MarkersOnTheSecondTry)
{
    auto field = desktop.focusField(u("hello"));
    field->answersRangeBounds = false;
    field->answersMarkers = true;
    field->answersBounds = false; // the tree is still warming up on the first pass
    // The hook runs when the code under test pauses between its two tries, so the first pass finds
    // no bounds and the second does. It changes the field while holding the desktop's mutex.
    desktop.onPause = [&] {
        QMutexLocker lock(&desktop.mutex());
        field->answersBounds = true;
    };
    const auto result = FocusedText::underlineSpansOfPreceding(5, 0, 0, u("hello"));
    EXPECT_EQ(result.path, u("marker"));
    EXPECT_EQ(result.spans.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("underline: succeeded on the second try (the AX tree was still warming up)")));
}

TEST_F(UnderlineGeometry, TooLongAMarkerWalk)
{
    auto field = desktop.focusField(QString(300, QLatin1Char('x')));
    field->answersRangeBounds = false;
    field->answersMarkers = true;
    // The 51 trailing units have to be walked as well: 150 + 51 = 201 steps, although the run
    // itself is only 150 long.
    const auto result = FocusedText::underlineSpansOfPreceding(150, 51, 0, std::nullopt);
    EXPECT_EQ(result.path, u("none"));
    EXPECT_TRUE(log.contains(QStringLiteral("underline: run too long to walk markers (201 steps) — no underline")));
}

TEST_F(UnderlineGeometry, NulPaddedTerminalUsesCellLength)
{
    // Each wide character is followed by a NUL that fills its second cell. The NULs are appended
    // as QChar(0), because converting a C string would stop at the first one.
    auto field = desktop.focusField(QStringLiteral("日") + QChar(0) + QStringLiteral("本") + QChar(0));
    field->editable = false;
    const auto result = FocusedText::underlineSpansOfPreceding(2, 0, 0, u("日本"));
    EXPECT_TRUE(log.contains(QStringLiteral("underline: NUL-padded terminal — using cell length 4 (was 2)")));
    EXPECT_EQ(result.path, u("ax-range"));
    ASSERT_EQ(result.spans.size(), 1);
    EXPECT_EQ(result.spans[0].minX, 100);
    // The two characters take 4 cells, so the span ends at 100 + 4 * 8 = 132. With the plain
    // length of 2 it would start at 116 and miss the first character.
    EXPECT_EQ(result.spans[0].maxX, 132);
}

TEST_F(UnderlineGeometry, MatchKeyAndDescription)
{
    // Tab, line breaks and the object placeholder U+FFFC disappear, while the no-break space and
    // the NUL each become a plain space. A key can therefore be shorter than its text, and offsets
    // into one do not fit the other.
    EXPECT_EQ(FocusedText::underlineMatchKey(u("a\tb\nc\rd\uFFFCe\u00A0f") + QChar(0)), u("abcde f "));
    // Fractions are cut off towards zero, not rounded: 120.9 gives 120 and -1.5 gives -1.
    EXPECT_EQ(FocusedText::describe({UnderlineSpan{120.9, 342.2, 518.7}, UnderlineSpan{-1.5, 2, 3}}),
              u("x120..342 y518 | x-1..2 y3"));
}

} // namespace
