/*
 * Checks how the text around a caret is cut into a run to convert, how surrounding context is
 * gathered, how terminal lines are cleaned up, and how a new text is turned into small edits of
 * the old one. Most expectations count user-visible characters (grapheme clusters) while QString
 * indexes UTF-16 units, and much of the input is emoji, flags and combining marks, where the two
 * differ. Graphemes serves as the independent reference for those counts.
 */
#include "Core/Text/Rules/TextRun.h"
#include "Support/Graphemes.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QString repeat(const QString &piece, int times)
{
    QString result;
    for (int i = 0; i < times; ++i)
        result += piece;
    return result;
}

// An expected value of nullopt means that there is nothing to convert before the caret.
struct ExtractCase
{
    const char *name;
    QString before;
    std::optional<TextRun::Extraction> expected;
};

TEST(TextRunExtract, CutsTheRunBeforeTheCaret)
{
    using E = TextRun::Extraction;
    const QString longLatin = repeat(QStringLiteral("abcde "), 60) + QStringLiteral("xyz"); // 363 characters
    const ExtractCase cases[] = {
        {"latin line", u("teh quick brwon fox"), E{u("teh quick brwon fox"), false, 19, {}, 0}},
        {"trailing spaces kept apart", u("teh quick brwon fox  "), E{u("teh quick brwon fox"), false, 21, u("  "), 0}},
        {"ascii stretch stops at a non-ascii letter", u("Déjà vu, I thnik"), E{u("vu, I thnik"), false, 12, {}, 0}},
        {"ending in a non-ascii letter is proofread", u("Je suis allé"), E{u("Je suis allé"), true, 12, {}, 0}},
        {"cjk sentence cut at the previous terminator", u("昨日は雨でした。今日は晴れです。"),
         E{u("今日は晴れです。"), true, 8, {}, 0}},
        {"terminator inside brackets does not cut", u("前（注。）です"), E{u("前（注。）です"), true, 7, {}, 0}},
        {"terminator inside ascii quotes does not cut", u("彼は\"はい。\"と言った"),
         E{u("彼は\"はい。\"と言った"), true, 11, {}, 0}},
        {"unmatched closer keeps depth at zero", u("あ）。い"), E{u("い"), true, 1, {}, 0}},
        {"line break always cuts", u("上の行（\n下の行"), E{u("下の行"), true, 3, {}, 0}},
        {"line break cuts the ascii stretch", u("first line\nsecond"), E{u("second"), false, 6, {}, 0}},
        {"ending in a line break", u("hello\n"), std::nullopt},
        {"line break then spaces", u("hello\n   "), std::nullopt},
        {"only whitespace", u(" \t "), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"punctuation alone", u("!!!"), std::nullopt},
        {"punctuation after cjk goes the sentence way", u("日本 ..."), E{u("日本 ..."), true, 6, {}, 0}},
        {"emoji run", u("great 👍🏽"), E{u("great 👍🏽"), true, 7, {}, 0}},
        {"combining mark makes it non-ascii", u("cafe\u0301"), E{u("cafe\u0301"), true, 4, {}, 0}},
        {"right-to-left sentence", u("مرحبا. كيف حالك؟"), E{u("كيف حالك؟"), true, 10, {}, 0}},
        {"devanagari danda", u("नमस्ते। आप कैसे हैं"), E{u("आप कैसे हैं"), true, 8, {}, 0}},
        {"long run keeps its last 300 and counts from its start", longLatin,
         E{Graphemes::suffix(longLatin, 300), false, 363, {}, 0}},
    };
    for (const auto &c : cases) {
        const auto got = TextRun::extract(c.before);
        // ASSERT leaves the test at the first mismatch, which keeps the dereference of c.expected
        // below from reaching an empty optional.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(got->run, c.expected->run) << c.name;
            EXPECT_EQ(got->proofread, c.expected->proofread) << c.name;
            EXPECT_EQ(got->replaceCount, c.expected->replaceCount) << c.name;
            EXPECT_EQ(got->trailing, c.expected->trailing) << c.name;
            // The call receives no text after the caret, so this count must stay zero whatever the
            // input.
            EXPECT_EQ(got->afterCount, 0) << c.name;
        }
    }
}

TEST(TextRunExtract, WindowIsTheLast600Characters)
{
    // 700 characters of one ASCII line: the stretch runs to the window's start, not the text's.
    const QString text = repeat(QStringLiteral("word "), 140) + QStringLiteral("end");
    // The text has 703 characters and no cut point, so two limits apply in turn: the window
    // reduces the count to 600, and the run keeps the last 300 of those.
    const auto got = TextRun::extract(text);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->replaceCount, 600);
    EXPECT_EQ(Graphemes::count(got->run), 300);
    EXPECT_TRUE(got->run.endsWith(QStringLiteral("end")));

    // Emoji count as one character each toward the window.
    const QString emoji = repeat(u("😀"), 650);
    const auto e = TextRun::extract(emoji);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->replaceCount, 600);
    EXPECT_EQ(Graphemes::count(e->run), 300);
}

TEST(TextRunExtract, LongDocumentsGiveTheSameCutsAsTheirTail)
{
    // The leading line break is a cut that nothing before it can get past, so 3000 repeated pieces
    // in front must not change the result. Used as the following text, the same string ends the
    // line right at the caret.
    const QString tail = u("\nLe café était fermé. Nous sommes partis 👍🏽 teh end");
    const QString document = repeat(u("日本語のテキスト、🇫🇷🇩🇪 mixed text é. "), 3000) + tail;
    EXPECT_EQ(TextRun::extract(document), TextRun::extract(tail));
    EXPECT_EQ(TextRun::extractLine(document, tail), TextRun::extractLine(tail, tail));
    EXPECT_EQ(TextRun::contextBefore(document), TextRun::contextBefore(document.right(400)));
    EXPECT_EQ(TextRun::contextAfter(document), TextRun::contextAfter(document.left(400)));

    // No ASCII and no line break anywhere: flags stay whole however the text is cut.
    const QString flags = repeat(u("🇫🇷"), 1001);
    // Regional indicators pair up from the left. A cut that began on the second half of a flag
    // would re-pair all the rest as R+F instead of F+R, and the comparisons below would fail.
    const auto run = TextRun::extract(flags);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->replaceCount, 600);
    EXPECT_EQ(run->run, repeat(u("🇫🇷"), 300));
    // The x moves each flag to an odd UTF-16 offset, yet the context must still begin on a whole
    // flag.
    const auto context = TextRun::contextBefore(u("x") + flags);
    ASSERT_TRUE(context);
    EXPECT_EQ(*context, repeat(u("🇫🇷"), 100));
}

TEST(TextRunExtractLine, TakesTheWholeLineAroundTheCaret)
{
    struct Case
    {
        const char *name;
        QString before;
        QString following;
        std::optional<TextRun::Extraction> expected;
    };
    using E = TextRun::Extraction;
    // The two counts use different units: the one before the caret is in characters, the last one
    // in UTF-16 units, so a single emoji after the caret gives 2. Blanks dropped at the start of
    // the line still count: "  indented" gives 10 for an 8-letter word. Blanks at the end of the
    // following text do not, so "def   " gives 3.
    const Case cases[] = {
        {"caret inside the line", u("hello wrld"), u(" again"), E{u("hello wrld again"), false, 10, {}, 6}},
        {"text after stops at a line break", u("one\ntwo thre"), u("e four\nnext"), E{u("two three four"), false, 8, {}, 6}},
        {"zero width space starts a line", u("prev\u200Bthis lin"), u("e"), E{u("this line"), false, 8, {}, 1}},
        {"emoji after the caret counts two units", u("nice "), u("😀"), E{u("nice 😀"), true, 5, {}, 2}},
        {"trailing spaces after the caret are dropped", u("abc"), u("def   "), E{u("abcdef"), false, 3, {}, 3}},
        {"leading whitespace of the line is removed", u("  indented"), u(" x"), E{u("indented x"), false, 10, {}, 2}},
        {"caret at the line end", u("first\nsecond line  "), QString(), E{u("second line"), false, 13, u("  "), 0}},
        {"blank after the caret counts as the end", u("mot accentué"), u("   \nmore"), E{u("mot accentué"), true, 12, {}, 0}},
        {"empty line", u("abc\n"), QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        const auto got = TextRun::extractLine(c.before, c.following);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.name;
        }
    }
}

TEST(TextRunExtractLine, LongLinesAreRefusedWithTextAfterAndShortenedWithout)
{
    const QString line = repeat(QStringLiteral("x"), 300);
    // With text after the caret, a line over 300 characters gives no result at all. Without it,
    // the line is treated like an ordinary long run: the last 300 characters are kept while the
    // count still covers all 303.
    EXPECT_FALSE(TextRun::extractLine(line, QStringLiteral("y")));  // 301 characters
    ASSERT_TRUE(TextRun::extractLine(line.left(299), QStringLiteral("y"))); // exactly 300
    const auto shortened = TextRun::extractLine(line + QStringLiteral("abc"), QString());
    ASSERT_TRUE(shortened);
    EXPECT_EQ(Graphemes::count(shortened->run), 300);
    EXPECT_EQ(shortened->replaceCount, 303);
}

TEST(TextRunContext, CutBackToSentenceBoundaries)
{
    // 250 characters: 15 sentences of "Sentence nn." plus spaces.
    QString text;
    for (int i = 0; text.size() < 250; ++i)
        text += QStringLiteral("Sentence %1. ").arg(i, 2, 10, QLatin1Char('0'));
    text.truncate(250);
    const auto before = TextRun::contextBefore(text);
    ASSERT_TRUE(before);
    EXPECT_LE(before->size(), 100);
    // A sentence with its space takes 13 characters, so position 150 falls inside one (11 × 13 =
    // 143). The context drops that partial sentence and begins after the first full stop in the
    // window.
    const QString last100 = text.right(100);
    const qsizetype firstEnd = last100.indexOf(QLatin1Char('.'));
    EXPECT_EQ(*before, TextRun::trimWhitespaceAndLineBreaks(last100.mid(firstEnd + 1)));

    const QString noEnds = repeat(QStringLiteral("word "), 50);
    // With no boundary in the window, the whole window is kept apart from blanks at its ends,
    // rather than nothing.
    EXPECT_EQ(*TextRun::contextBefore(noEnds), TextRun::trimWhitespaceAndLineBreaks(noEnds.right(100)));

    const auto after = TextRun::contextAfter(text);
    ASSERT_TRUE(after);
    // The mirror case: 100 lies inside a sentence (7 × 13 = 91), so the context ends with the last
    // full stop before it.
    const QString first100 = text.left(100);
    EXPECT_EQ(*after, first100.left(first100.lastIndexOf(QLatin1Char('.')) + 1));

    // Text that fits the window is not cut at its first sentence end; doing so here would leave
    // nothing.
    EXPECT_EQ(*TextRun::contextBefore(u("  short one.\n")), u("short one."));
    EXPECT_FALSE(TextRun::contextBefore(u(" \n\t")));
    EXPECT_FALSE(TextRun::contextAfter(QString()));
    // A line break inside the window is a boundary too.
    const QString cjk = repeat(u("あ"), 120) + u("\n続き");
    EXPECT_EQ(*TextRun::contextBefore(cjk), u("続き"));
}

TEST(TextRunTerminal, PromptCaretPaddingAndCells)
{
    struct PromptCase
    {
        QString text;
        QString expected;
    };
    // A prompt sign needs a space after it, so "50%off" stays, and the last such sign on the line
    // wins, so "echo a > b" leaves "b". Earlier lines are untouched. "\r\n" does not count as a
    // line start, which is why "keep" disappears along with the prompt that follows it.
    const PromptCase prompts[] = {
        {u("~/src % git stauts"), u("git stauts")},
        {u("$ echo a > b"), u("b")},
        {u("user@host:~$ ls"), u("ls")},
        {u("❯ npm tset"), u("npm tset")},
        {u("50%off"), u("50%off")},
        {u("$ first\n$ second"), u("$ first\nsecond")},
        {u("keep\r\n% crlf does not start a line"), u("crlf does not start a line")},
        {u("no prompt here"), u("no prompt here")},
    };
    for (const auto &c : prompts)
        EXPECT_EQ(TextRun::trimPromptFromLastLine(c.text), c.expected) << c.text.toStdString();

    EXPECT_EQ(TextRun::terminalCaretIndex(u("ls -la   \n\n")), 6);
    EXPECT_EQ(TextRun::terminalCaretIndex(u(" \n ")), 0);
    // The index is in UTF-16 units: five for "echo " and two for the emoji.
    EXPECT_EQ(TextRun::terminalCaretIndex(u("echo 😀  ")), 7);

    EXPECT_EQ(TextRun::stripWideCellPadding(u("日 本")), u("日本"));
    EXPECT_EQ(TextRun::stripWideCellPadding(u("a b")), u("a b"));
    // After a wide character one filler cell, either a space or a NUL, is removed. Of the two
    // spaces after 本 the first is filler and the second is real text, so one remains.
    EXPECT_EQ(TextRun::stripWideCellPadding(QStringLiteral("日") + QChar(0) + QStringLiteral("本  x")), u("日本 x"));

    // Wide characters take two cells each: 2 + 2 + 1 = 5.
    EXPECT_EQ(TextRun::terminalCellLength(u("日本a")), 5);
    EXPECT_EQ(TextRun::terminalCellLength(u("😀")), 2);
    EXPECT_EQ(TextRun::terminalCellLength(u("é")), 1);
}

TEST(TextRunCharacters, AgreeWithTheClusterRules)
{
    const QString texts[] = {
        u("plain ascii text"), u("e\u0301 at the start, cafe\u0301 inside"), u("crlf\r\nline\r"),
        u("\u0600a prepended"), u("flags 🇫🇷🇩🇪🇯🇵 x"), u("👨‍👩‍👧 family, 👍🏽 tone"), u("日本語とabc混在"),
        u("مرحبا abc"), u("\r\n\r\n"), u("a\u200Db"), u("x\u20E3#\uFE0F\u20E3"), QString(),
    };
    for (const QString &text : texts) {
        const QList<QStringView> chars = TextRun::characters(text);
        const QList<qsizetype> b = Graphemes::boundaries(text);
        // The boundaries include both 0 and the end of the text, so there is one more of them than
        // there are characters; an empty string has one boundary and no characters. The loop reads
        // b[i + 1] and relies on this.
        ASSERT_EQ(chars.size(), b.size() - 1) << text.toStdString();
        for (qsizetype i = 0; i < chars.size(); ++i)
            EXPECT_EQ(chars[i], QStringView(text).sliced(b[i], b[i + 1] - b[i])) << text.toStdString();
    }
}

TEST(TextRunSegments, MinimalEditsInCharacters)
{
    using S = TextRun::Segment;
    struct Case
    {
        const char *name;
        QString from;
        QString to;
        QList<S> expected;
    };
    // Start and length count characters of the old text, and a start is not shifted by earlier
    // inserts: in "hello world" the "!" goes in at 11, the old length, although a comma was added
    // at 5. Spellings that differ only in canonical form need no edit.
    const Case cases[] = {
        {"equal", u("same"), u("same"), {}},
        {"canonically equal", u("caf\u00e9"), u("cafe\u0301"), {}},
        {"insert into empty", QString(), u("new"), {S{0, 0, u("new")}}},
        {"delete everything", u("old"), QString(), {S{0, 3, QString()}}},
        {"insertion", u("color"), u("colour"), {S{4, 0, u("u")}}},
        {"substitution", u("abc"), u("axc"), {S{1, 1, u("x")}}},
        {"two places", u("hello world"), u("hello, world!"), {S{5, 0, u(",")}, S{11, 0, u("!")}}},
        {"emoji with skin tone is one unit", u("a👍🏽b"), u("a👍b"), {S{1, 1, u("👍")}}},
        {"combining accent is one unit", u("ae\u0301b"), u("ab"), {S{1, 1, QString()}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextRun::editSegments(c.from, c.to), c.expected) << c.name;
}

TEST(TextRunSegments, TextsAboveTheBoundAreRetypedWhole)
{
    using S = TextRun::Segment;
    const QString run = QString(u'a').repeated(300);
    const QString atBound = run + QString(u'b').repeated(TextRun::segmentCharacters - 300);
    const QString aboveBound = atBound + u("é");
    // The accented e is one character made of two units, so this text is exactly one character
    // over the bound.
    const QString longOld = QString(u'x').repeated(TextRun::segmentCharacters) + u("e\u0301");
    struct Case
    {
        const char *name;
        QString from;
        QString to;
        QList<S> expected;
    };
    // One character over the bound, on either side, replaces the search for small edits with a
    // single segment covering the whole old text. Canonical equality still comes first, so long
    // texts that differ only in spelling give no segments.
    const Case cases[] = {
        {"at the bound the edit is still minimal", run, atBound, {S{300, 0, atBound.sliced(300)}}},
        {"a long candidate", run, aboveBound, {S{0, 300, aboveBound}}},
        {"a long old text", longOld, u("x"), {S{0, TextRun::segmentCharacters + 1, u("x")}}},
        {"long texts that are canonically equal", longOld, QString(u'x').repeated(TextRun::segmentCharacters) + u("é"),
         {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextRun::editSegments(c.from, c.to), c.expected) << c.name;
}

TEST(TextRunSegments, ApplyingTheSegmentsGivesTheNewText)
{
    const QString pairs[][2] = {
        {u("teh quick brwon fox"), u("the quick brown fox")},
        {u("abcdef"), u("badcfe")},
        {u("日本語のテキスト"), u("日本語テキストです")},
        {u("x"), u("yyyy")},
    };
    for (const auto &p : pairs) {
        const QList<TextRun::Segment> segments = TextRun::editSegments(p[0], p[1]);
        const QList<qsizetype> b = Graphemes::boundaries(p[0]);
        QString result = p[0];
        // Working from the back keeps the boundaries in b valid, since they were measured on the
        // unedited text and a replacement moves just what lies after it.
        for (qsizetype i = segments.size() - 1; i >= 0; --i) {
            const auto &s = segments[i];
            result.replace(b[s.start], b[s.start + s.length] - b[s.start], s.insert);
        }
        EXPECT_EQ(result, p[1]) << p[0].toStdString();
        // Strictly greater means at least one unchanged character lies between two segments; edits
        // that touch must come out as one.
        for (qsizetype i = 1; i < segments.size(); ++i)
            EXPECT_GT(segments[i].start, segments[i - 1].start + segments[i - 1].length);
    }
}

} // namespace
