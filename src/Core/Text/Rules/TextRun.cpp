/*
 * Finds the text around the caret that a conversion should take, and the context on either side of
 * it. Text is split into user-perceived characters, held as views into the caller's string, and
 * the extraction functions then search those views for line breaks, terminators and whitespace.
 * The string must stay alive and unchanged while the views are in use; the extracted results are
 * copies. Counts in an Extraction are in characters, apart from afterCount. Long input is normally
 * segmented only near the caret, within a window that grows when it yields too few characters.
 */
#include "TextRun.h"
#include "TextRunCharacters.h"

#include "Support/Graphemes.h"

#include <unicode/uchar.h>
#include <vector>

namespace {

// An ASCII unit followed by another ASCII unit (or the end) is a character of its own, CR LF aside: no ASCII
// unit extends or prepends to a neighbour. Only the stretches between such units go through the cluster rules.
bool isSimpleUnit(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (c >= 0x80)
        return false;
    if (i + 1 == text.size())
        return true;
    const char16_t next = text[i + 1].unicode();
    return next < 0x80 && !(c == u'\r' && next == u'\n');
}

} // namespace

namespace TextRunCharacters {

// The views come out in text order with no gaps between them, which join relies on.
Chars splitCharacters(QStringView text)
{
    Chars chars;
    chars.reserve(size_t(text.size()));
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (isSimpleUnit(text, i)) {
            chars.push_back(text.sliced(i, 1));
            ++i;
            continue;
        }
        // The stretch ends before a simple unit whose predecessor is plain ASCII (not CR): a sure boundary.
        qsizetype end = i + 1;
        // A non-ASCII predecessor may be a character that joins the unit after it, so it cannot
        // end the stretch. In "abe" plus U+0301 plus "c", a and b are taken singly, while e, the
        // accent and c go to the cluster rules together.
        while (end < n
               && !(isSimpleUnit(text, end) && text[end - 1].unicode() < 0x80 && text[end - 1] != u'\r'))
            ++end;
        const QStringView stretch = text.sliced(i, end - i);
        const QList<qsizetype> b = Graphemes::boundaries(stretch);
        for (qsizetype k = 0; k + 1 < b.size(); ++k)
            chars.push_back(stretch.sliced(b[k], b[k + 1] - b[k]));
        i = end;
    }
    return chars;
}

// Gives 0 for an empty view and the bare unit for a lone surrogate, so a caller that must tell
// empty from NUL has to check first.
char32_t firstCodePoint(QStringView c)
{
    if (c.isEmpty())
        return 0;
    if (c.size() >= 2 && c[0].isHighSurrogate() && c[1].isLowSurrogate())
        return QChar::surrogateToUcs4(c[0], c[1]);
    return c[0].unicode();
}

bool isExactly(QStringView c, char16_t ch)
{
    return c.size() == 1 && c[0].unicode() == ch;
}

bool isWhitespaceChar(QStringView c)
{
    return TextRun::isWhitespace(firstCodePoint(c));
}

} // namespace TextRunCharacters

using namespace TextRunCharacters;

namespace {

// Needs end above 0. Steps back over a whole surrogate pair and reports where the code point
// begins, so that the trim never cuts a pair in half.
char32_t lastCodePoint(QStringView s, qsizetype end, qsizetype *startOut)
{
    qsizetype start = end - 1;
    if (start > 0 && s[start].isLowSurrogate() && s[start - 1].isHighSurrogate())
        --start;
    *startOut = start;
    return firstCodePoint(s.sliced(start, end - start));
}

// CR LF is one character of two units, so it needs its own test to count as ASCII.
bool isAsciiChar(QStringView c)
{
    return (c.size() == 1 && c[0].unicode() < 0x80) || c == u"\r\n";
}

// Judges by the first code point, so CR LF counts as one line break through its CR.
bool isLineBreakChar(QStringView c)
{
    return TextRun::isLineBreak(firstCodePoint(c));
}

bool isLetterOrNumber(QStringView c)
{
    const char32_t cp = firstCodePoint(c);
    return u_hasBinaryProperty(UChar32(cp), UCHAR_ALPHABETIC)
        || u_getIntPropertyValue(UChar32(cp), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Matches single-unit characters only. The full stop counts wherever it stands, so
// sentenceBoundaries reports position 1 for "3.5".
bool isTerminator(QStringView c)
{
    if (c.size() != 1)
        return false;
    switch (c[0].unicode()) {
    case 0x3002: case 0xFF0E: case 0xFF01: case 0xFF1F: case 0x0021: case 0x003F: case 0x002E: case 0x2026:
    case 0x0964: case 0x0965: case 0x06D4: case 0x061F: case 0x000A: case 0x000D: case 0x200B:
        return true;
    default:
        return false;
    }
}

bool isOpener(QStringView c)
{
    if (c.size() != 1)
        return false;
    switch (c[0].unicode()) {
    case 0x300C: case 0x300E: case 0xFF08: case 0x0028: case 0x3010: case 0x3014: case 0x300A: case 0x3008:
    case 0xFF3B: case 0x005B: case 0x201C:
        return true;
    default:
        return false;
    }
}

bool isCloser(QStringView c)
{
    if (c.size() != 1)
        return false;
    switch (c[0].unicode()) {
    case 0x300D: case 0x300F: case 0xFF09: case 0x0029: case 0x3011: case 0x3015: case 0x300B: case 0x3009:
    case 0xFF3D: case 0x005D: case 0x201D:
        return true;
    default:
        return false;
    }
}

// Positions of the characters of chars[0, count) that end a sentence.
std::vector<int> sentenceBoundaries(const Chars &chars, size_t from, size_t count)
{
    // Positions are relative to from. Terminators inside brackets or straight quotes do not count:
    // "a(b.c)d." gives only 7. A line break always counts and clears both states, so an unclosed
    // bracket or quote has no effect beyond its own line.
    std::vector<int> result;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < count; ++i) {
        const QStringView c = chars[from + i];
        if (isLineBreakChar(c)) {
            result.push_back(int(i));
            depth = 0;
            quoted = false;
        } else if (isExactly(c, u'"')) {
            quoted = !quoted;
        } else if (isOpener(c)) {
            ++depth;
        } else if (isCloser(c)) {
            // Held at 0 so that a stray closer, as in "a) b.", does not make the depth negative
            // and hide the stop that follows.
            depth = qMax(0, depth - 1);
        } else if (isTerminator(c) && depth == 0 && !quoted) {
            result.push_back(int(i));
        }
    }
    return result;
}

// Copies the span from the first view's start to the last view's end, so all the views must lie
// next to each other in one buffer. An empty range gives an empty string.
QString join(const Chars &chars, size_t from, size_t to)
{
    if (from >= to)
        return QString();
    const QChar *begin = chars[from].data();
    const QChar *end = chars[to - 1].data() + chars[to - 1].size();
    return QStringView(begin, end).toString();
}

// The longest run of non-line-break whitespace characters at the end of chars[0, end).
size_t trailingWhitespaceStart(const Chars &chars, size_t end)
{
    size_t i = end;
    while (i > 0 && isWhitespaceChar(chars[i - 1]) && !isLineBreakChar(chars[i - 1]))
        --i;
    return i;
}

// The space separator category also takes in the no-break space and the ideographic space U+3000,
// but not U+200B.
bool isSpaceOrTab(char32_t c)
{
    return c == 0x09 || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

bool isTrimmedLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Works by code point, not by cluster. The second loop stops at start, so text made up wholly of
// trimmed characters gives an empty string.
template <typename Pred> QString trimCodePoints(QStringView text, Pred pred)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const char32_t c = firstCodePoint(text.sliced(start));
        if (!pred(c))
            break;
        start += c > 0xFFFF ? 2 : 1;
    }
    qsizetype end = text.size();
    while (end > start) {
        qsizetype cpStart = 0;
        const char32_t c = lastCodePoint(text, end, &cpStart);
        if (!pred(c))
            break;
        end = cpStart;
    }
    return text.sliced(start, end - start).toString();
}

bool hasNonAscii(const Chars &chars, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (!isAsciiChar(chars[i]))
            return true;
    return false;
}

// A position every cluster rule breaks at: after a line feed, after a CR not followed by LF, and between two
// ASCII units other than CR LF.
bool isSureBoundary(QStringView text, qsizetype p)
{
    if (p <= 0 || p >= text.size())
        return true;
    const char16_t before = text[p - 1].unicode();
    const char16_t after = text[p].unicode();
    if (before == u'\r')
        return after != u'\n';
    return before == u'\n' || (before < 0x80 && after < 0x80);
}

// The last n characters (all when fewer). Only a tail of the text is segmented: a document of any length
// costs no more than its last few hundred characters.
Chars lastCharacters(QStringView text, size_t n)
{
    // For n = 600 the first span is 964 units. It doubles until the tail holds n characters or
    // would cover the whole text, which is then split in full below.
    for (qsizetype span = qsizetype(n) * 3 / 2 + 64;; span *= 2) {
        if (span >= text.size())
            break;
        qsizetype start = text.size() - span;
        // Moves the cut forward to a sure boundary, because starting inside a cluster would split
        // it differently from a full segmentation. If there is none before the end, a larger span
        // is tried.
        while (start < text.size() && !isSureBoundary(text, start))
            ++start;
        if (start >= text.size())
            continue;
        Chars chars = splitCharacters(text.sliced(start));
        if (chars.size() >= n) {
            chars.erase(chars.begin(), chars.end() - qsizetype(n));
            return chars;
        }
    }
    Chars chars = splitCharacters(text);
    if (chars.size() > n)
        chars.erase(chars.begin(), chars.end() - qsizetype(n));
    return chars;
}

// The first n characters (all when fewer), segmenting only a head of the text.
Chars firstCharacters(QStringView text, size_t n)
{
    for (qsizetype span = qsizetype(n) * 3 / 2 + 64;; span *= 2) {
        if (span >= text.size())
            break;
        qsizetype end = span;
        // Here the cut moves back, so the head ends on a whole character. Cutting between a letter
        // and its combining mark would return the letter without the mark.
        while (end > 0 && !isSureBoundary(text, end))
            --end;
        if (end <= 0)
            continue;
        Chars chars = splitCharacters(text.first(end));
        if (chars.size() >= n) {
            chars.resize(n);
            return chars;
        }
    }
    Chars chars = splitCharacters(text);
    if (chars.size() > n)
        chars.resize(n);
    return chars;
}

// The window of the last 600 characters.
Chars windowOf(QStringView text)
{
    return lastCharacters(text, size_t(TextRun::windowCharacters));
}

} // namespace

namespace TextRun {

QList<QStringView> characters(QStringView text)
{
    const Chars chars = splitCharacters(text);
    return QList<QStringView>(chars.begin(), chars.end());
}

QString modeName(Mode mode)
{
    return mode == Mode::Proofread ? QStringLiteral("proofread") : QStringLiteral("latin");
}

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespace(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}

// Takes a whole code point: the ranges above U+FFFF match only once a surrogate pair has been
// joined, and a lone surrogate falls in none of them.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

QString trimSpacesAndTabs(QStringView text)
{
    return trimCodePoints(text, isSpaceOrTab);
}

QString trimWhitespaceAndLineBreaks(QStringView text)
{
    return trimCodePoints(text, [](char32_t c) { return isSpaceOrTab(c) || isTrimmedLineBreak(c); });
}

// The last character before any trailing whitespace decides the case. If it is ASCII, the run is
// the ASCII stretch back to a line break or non-ASCII character, provided it holds a letter or
// number. Otherwise the run is the current sentence, with proofread set. A caret on an empty or
// blank line gives nothing.
std::optional<Extraction> extract(QStringView before)
{
    const Chars window = windowOf(before);
    const size_t length = window.size();
    if (length == 0 || isLineBreakChar(window.back()))
        return std::nullopt;

    const size_t end = trailingWhitespaceStart(window, length);
    if (end == 0 || isLineBreakChar(window[end - 1]))
        return std::nullopt;
    const QString trailing = join(window, end, length);

    if (isAsciiChar(window[end - 1])) {
        size_t start = end;
        // For 日本hello with one space before the caret, length is 8, end is 7 and start stops at 2,
        // so the run is "hello", trailing is the space and replaceCount is 6.
        while (start > 0 && isAsciiChar(window[start - 1]) && !isLineBreakChar(window[start - 1]))
            --start;
        const QString candidate = trimSpacesAndTabs(join(window, start, end));
        if (candidate.isEmpty())
            return std::nullopt;
        // The stretch holds only single-unit ASCII characters, so characters are code units here.
        bool hasWord = false;
        for (QChar c : candidate)
            hasWord = hasWord || isLetterOrNumber(QStringView(&c, 1));
        if (hasWord) {
            return Extraction{candidate.right(runCharacters), false, int(length - start), trailing, 0};
        }
        // Nothing in the window precedes the bare punctuation, so there is no sentence to attach
        // it to. With 你好!! start is 2, and the sentence branch below takes all four characters.
        if (start == 0)
            return std::nullopt;
    }

    // Terminators next to the caret belong to the sentence being taken. In 你好。再见。 stop becomes 5,
    // the last boundary before it is 2, and the run is 再见。 Without this step the final stop would
    // be the boundary and the sentence would be empty.
    size_t stop = end;
    while (stop > 0 && isTerminator(window[stop - 1]) && !isLineBreakChar(window[stop - 1]))
        --stop;
    const std::vector<int> bounds = sentenceBoundaries(window, 0, stop);
    const size_t from = bounds.empty() ? 0 : size_t(bounds.back() + 1);
    const QString sentence = trimSpacesAndTabs(join(window, from, end));
    if (sentence.isEmpty())
        return std::nullopt;
    const QString run = end - from > size_t(runCharacters) ? Graphemes::suffix(sentence, runCharacters) : sentence;
    return Extraction{run, true, int(length - from), trailing, 0};
}

// Takes the caret's line, bounded on both sides by a line break or U+200B. Text after the caret is
// joined to the text before it; when there is none, the whitespace before the caret is returned as
// trailing instead.
std::optional<Extraction> extractLine(QStringView before, QStringView following)
{
    const Chars window = windowOf(before);
    const size_t length = window.size();
    size_t lineStart = 0;
    for (size_t i = length; i > 0; --i) {
        const QStringView c = window[i - 1];
        if (isLineBreakChar(c) || firstCodePoint(c) == 0x200B) {
            lineStart = i;
            break;
        }
    }

    Chars after = firstCharacters(following, size_t(runCharacters));
    for (size_t i = 0; i < after.size(); ++i) {
        if (isLineBreakChar(after[i]) || firstCodePoint(after[i]) == 0x200B) {
            after.resize(i);
            break;
        }
    }
    // If only whitespace follows the caret on its line, this empties after, and the caret is
    // treated as standing at the line's end.
    while (!after.empty() && isWhitespaceChar(after.back()))
        after.pop_back();

    if (!after.empty()) {
        Chars line(window.begin() + qsizetype(lineStart), window.end());
        line.insert(line.end(), after.begin(), after.end());
        size_t first = 0;
        while (first < line.size() && isWhitespaceChar(line[first]))
            ++first;
        if (line.size() - first > size_t(runCharacters))
            return std::nullopt;
        // These views come from two strings, before and following, so they are appended one by
        // one; join needs a single buffer.
        QString run;
        for (size_t i = first; i < line.size(); ++i)
            run += line[i];
        // With "ab" before the caret and "cd" plus two spaces after it, the run is "abcd",
        // replaceCount is 2 and afterCount is 2, so the spaces stay untouched.
        const QString afterText = join(after, 0, after.size());
        return Extraction{run, hasNonAscii(line, first, line.size()), int(length - lineStart), QString(),
                          int(afterText.size())};
    }

    // On a line that holds only blanks, end equals lineStart, so core is empty and there is no
    // result.
    const size_t end = qMax(trailingWhitespaceStart(window, length), lineStart);
    const QString trailing = join(window, end, length);
    const QString core = trimSpacesAndTabs(join(window, lineStart, end));
    if (core.isEmpty())
        return std::nullopt;
    const Chars coreChars = splitCharacters(core);
    return Extraction{Graphemes::suffix(core, runCharacters), hasNonAscii(coreChars, 0, coreChars.size()),
                      int(length - lineStart), trailing, 0};
}

// Text over the limit is cut to its last 100 characters and then starts after the first sentence
// boundary among them, if there is one, to drop a partial sentence. Blank text gives no context.
std::optional<QString> contextBefore(QStringView text)
{
    // One more than the limit tells whether the text is longer than it.
    const Chars chars = lastCharacters(text, size_t(contextCharacters) + 1);
    QString result;
    if (chars.size() > size_t(contextCharacters)) {
        const size_t from = chars.size() - size_t(contextCharacters);
        const std::vector<int> bounds = sentenceBoundaries(chars, from, size_t(contextCharacters));
        // The boundary is relative to from, hence the offset: with 101 characters from is 1, and a
        // first boundary at 10 makes start 12.
        const size_t start = bounds.empty() ? from : from + size_t(bounds.front()) + 1;
        result = join(chars, start, chars.size());
    } else {
        result = text.toString();
    }
    result = trimWhitespaceAndLineBreaks(result);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

// Mirrors contextBefore: long text ends with its last sentence boundary inside the first 100
// characters, or at the limit if there is none. A last boundary at 79 keeps 80 characters,
// terminator included.
std::optional<QString> contextAfter(QStringView text)
{
    const Chars chars = firstCharacters(text, size_t(contextCharacters) + 1);
    QString result;
    if (chars.size() > size_t(contextCharacters)) {
        const std::vector<int> bounds = sentenceBoundaries(chars, 0, size_t(contextCharacters));
        const size_t end = bounds.empty() ? size_t(contextCharacters) : size_t(bounds.back()) + 1;
        result = join(chars, 0, end);
    } else {
        result = text.toString();
    }
    result = trimWhitespaceAndLineBreaks(result);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace TextRun
