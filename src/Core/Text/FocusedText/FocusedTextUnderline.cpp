/*
 * Finds where an underline goes below a run of text near the caret, as one span per visual line.
 * underlineSpansOfPreceding turns the caret and the counts into a range and tries three sources in
 * order: caret boxes from range requests, boxes of single characters, and text markers walked from
 * the end of the selection. Lines come from splitIntoLines, unless one request covers the whole
 * run, and spans pass withinFocusedWindow before they are returned. The screens are read once and
 * handed down, so one call judges its boxes against one layout.
 */
#include "FocusedText.h"
#include "FocusedTextInternal.h"
#include "FocusedTextUnderlineLayout.h"

#include "Support/DebugLog.h"
#include "Core/Text/Rules/TextRun.h"
#include "Platform/Workspace.h"
#include "Support/Graphemes.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace UnderlineLayout;

namespace {

using FocusedText::Element;
using FocusedText::UnderlineSpan;
using TextMarker = Accessibility::TextMarker;
using TextMarkerRange = Accessibility::TextMarkerRange;

Accessibility &ax()
{
    return Accessibility::shared();
}

// Each marker step is a request of its own, so this bounds how many a single walk may cost.
constexpr qint64 maxMarkerSteps = 200;

std::optional<TextMarker> previousMarker(const Element &element, const TextMarker &from)
{
    return ax().parameterizedAttribute(element, AXAttribute::PreviousTextMarkerForTextMarker, from).toTextMarker();
}

std::optional<TextMarker> nextMarker(const Element &element, const TextMarker &from)
{
    return ax().parameterizedAttribute(element, AXAttribute::NextTextMarkerForTextMarker, from).toTextMarker();
}

// Equal markers ask for the caret box at that point, neighbouring ones for the character between
// them. An unusable box counts as none.
std::optional<QRectF> boundsForMarkerRange(const Element &element, const TextMarker &start, const TextMarker &end,
                                           const Screens &screens)
{
    const auto rect = ax()
                          .parameterizedAttribute(element, AXAttribute::BoundsForTextMarkerRange,
                                                  TextMarkerRange{start, end})
                          .toRect();
    if (rect && FocusedText::isUsable(*rect, screens))
        return rect;
    return std::nullopt;
}

// A run whose ends lie on one line is that line: one range request gives its box, where laying it out asks a
// box per position. None when the ends are on different lines or the range has no plausible box.
std::optional<UnderlineSpan> oneLineSpan(const Element &element, qint64 runStart, qint64 runEnd, const Screens &screens)
{
    if (runEnd <= runStart)
        return std::nullopt;
    // Empty ranges stand for the caret at each end. The last must lie to the right of the first,
    // so a run without width or one that runs leftward is left to the layout by lines.
    const auto first = FocusedText::boundsForRange(element, runStart, 0, screens);
    const auto last = FocusedText::boundsForRange(element, runEnd, 0, screens);
    if (!first || !last || !onOneLine(*first, *last) || last->left() <= first->left())
        return std::nullopt;
    const auto whole = FocusedText::boundsForRange(element, runStart, runEnd - runStart, screens);
    // The box has to agree with the carets, or it may be the whole element's. With a caret height
    // of 16 and carets at 100 and 180, it may be at most 32 high, start from 84 to 116 and end
    // from 164 to 196.
    if (!whole || !onOneLine(*whole, *first) || whole->height() > 2 * std::max(first->height(), 1.0)
        || std::abs(whole->left() - first->left()) > first->height()
        || std::abs(whole->right() - last->left()) > first->height())
        return std::nullopt;
    // The sides come from the carets, which are exact to the position; the bottom is the lowest of
    // the three boxes, so the line does not cut into the text.
    return UnderlineSpan{first->left(), last->left(), std::max({whole->bottom(), first->bottom(), last->bottom()})};
}

// ok stays false on each path that returns no spans, and the caller then gives up instead of
// trying the next source.
QList<UnderlineSpan> rangeMethod(const Element &element, qint64 runStart, qint64 runEnd, const Screens &screens,
                                 bool *ok)
{
    *ok = false;
    if (const auto line = oneLineSpan(element, runStart, runEnd, screens)) {
        const QList<UnderlineSpan> spans = withinFocusedWindow({*line}, element);
        if (spans.isEmpty())
            return {};
        DebugLog::log(QStringLiteral("underline: 1 line(s) via AXBoundsForRange — %1").arg(FocusedText::describe(spans)));
        *ok = true;
        return spans;
    }
    // Positions here are carets, so runEnd is one of them: a run of 5 characters has 6 positions.
    std::vector<Line> lines = splitIntoLines(runStart, runEnd, [&](qint64 p) {
        return FocusedText::boundsForRange(element, p, 0, screens);
    });
    // A line with a single caret position covers no character.
    std::erase_if(lines, [](const Line &l) { return !(l.from < l.to); });
    for (Line &line : lines) {
        // The first line begins where the run begins; only the lines after a break can start too
        // late.
        if (line.from <= runStart)
            continue;
        // The caret before a wrapped line's first character may be answered at the end of the line
        // above, which leaves this line one character short on the left. The box of the character
        // before the first caret shows whether that happened.
        const auto box = FocusedText::boundsForRange(element, std::max<qint64>(line.from - 1, 0), 1, screens);
        if (!box)
            continue;
        const double gap = line.rect.left() - box->left();
        // With a line starting at 28, a box at 20 and a height of 16, the gap of 8 is within 40
        // and the line now starts at 20. A larger gap is taken for a box elsewhere. setLeft keeps
        // the right edge, so the line grows.
        if (gap > 0 && gap <= 2.5 * line.rect.height())
            line.rect.setLeft(line.rect.left() - gap);
    }
    QList<UnderlineSpan> spans;
    for (const Line &line : lines) {
        if (line.rect.width() < 2)
            continue;
        double bottom = line.rect.bottom();
        // line.to is the caret behind the last character, hence the minus one. A character box can
        // reach lower than the caret box, and the lower bottom is used.
        if (const auto box = FocusedText::boundsForRange(element, line.to - 1, 1, screens);
            box && box->bottom() >= bottom)
            bottom = box->bottom();
        spans.append(UnderlineSpan{line.rect.left(), line.rect.right(), bottom});
    }
    if (spans.isEmpty()) {
        DebugLog::log(QStringLiteral("underline: could not lay out the run"));
        return {};
    }
    spans = withinFocusedWindow(spans, element);
    if (spans.isEmpty())
        return {};
    DebugLog::log(QStringLiteral("underline: %1 line(s) via AXBoundsForRange — %2")
                      .arg(spans.size())
                      .arg(FocusedText::describe(spans)));
    *ok = true;
    return spans;
}

// Positions here are characters, not carets, so the run's last one is runEnd - 1. The caller makes
// sure that the run is not empty.
QList<UnderlineSpan> charBoxUnderlineSpans(const Element &element, qint64 runStart, qint64 runEnd,
                                           const Screens &screens)
{
    auto box = [&](qint64 p) -> std::optional<QRectF> {
        const auto rect = FocusedText::boundsForRange(element, p, 1, screens);
        if (rect && isPlausibleCharBox(*rect, screens))
            return rect;
        return std::nullopt;
    };
    // Probing both ends first avoids a full layout where the application answers for neither; one
    // missing end is tolerated.
    if (!box(runStart) && !box(runEnd - 1))
        return {};
    const std::vector<Line> lines = splitIntoLines(runStart, runEnd - 1, box);
    QList<UnderlineSpan> spans;
    for (const Line &line : lines) {
        if (line.rect.width() < 2)
            continue;
        double bottom = line.rect.bottom();
        // line.to is already the last character of the line, so unlike in rangeMethod nothing is
        // subtracted.
        if (const auto last = box(line.to); last && last->bottom() >= bottom)
            bottom = last->bottom();
        spans.append(UnderlineSpan{line.rect.left(), line.rect.right(), bottom});
    }
    spans = withinFocusedWindow(spans, element);
    if (!spans.isEmpty()) {
        DebugLog::log(QStringLiteral("underline: %1 line(s) via char boxes — %2")
                          .arg(spans.size())
                          .arg(FocusedText::describe(spans)));
    }
    return spans;
}

// How far the marker walk goes: back over the run, forward past the caret, back over the trailing part.
struct MarkerWalk
{
    qint64 back = 0;
    qint64 after = 0;
    qint64 trailing = 0;
};

// Markers step over characters, so an expected text gives both counts in characters; none when the part
// after the caret does not end on a character boundary of it.
std::optional<MarkerWalk> markerWalk(qint64 utf16Count, qint64 trailingCount, qint64 extendingAfter,
                                     const std::optional<QString> &expecting)
{
    MarkerWalk walk{utf16Count, extendingAfter, trailingCount};
    if (!expecting)
        return walk;
    // A text of a, a two-unit emoji and b has 4 units but 3 characters, so the walk back takes 3
    // steps. Its boundaries are 0, 1, 3, 4.
    walk.back = Graphemes::count(*expecting);
    if (walk.after < 1)
        return walk;
    const qint64 cut = expecting->size() - walk.after;
    if (cut < 0)
        return std::nullopt;
    const QList<qsizetype> bounds = Graphemes::boundaries(*expecting);
    // In that text, 3 units after the caret give a cut at 1, which is boundary 1 of 0 to 3, so 2
    // steps forward. With 2 units the cut falls inside the emoji and no walk is possible.
    const qsizetype index = bounds.indexOf(qsizetype(cut));
    if (index < 0)
        return std::nullopt;
    walk.after = qint64(bounds.size() - 1 - index);
    return walk;
}

// The markers of the run's positions, first to last.
std::optional<QList<TextMarker>> runMarkers(const Element &element, TextMarker marker, const MarkerWalk &walk)
{
    // First to the end of the extended part, then back over the trailing part: the marker then
    // stands at the end of the run. One missing neighbour gives up the run, as a shorter one would
    // underline the wrong text.
    for (qint64 i = 0; i < walk.after; ++i) {
        const auto next = nextMarker(element, marker);
        if (!next)
            return std::nullopt;
        marker = *next;
    }
    for (qint64 i = 0; i < walk.trailing; ++i) {
        const auto previous = previousMarker(element, marker);
        if (!previous)
            return std::nullopt;
        marker = *previous;
    }
    // Starts with the end marker, so walk.back steps give walk.back + 1 markers, one more than
    // there are characters.
    QList<TextMarker> markers{marker};
    for (qint64 i = 0; i < walk.back; ++i) {
        const auto previous = previousMarker(element, markers.last());
        if (!previous)
            return std::nullopt;
        markers.append(*previous);
    }
    std::reverse(markers.begin(), markers.end());
    return markers;
}

// The run's ends moved until its text reads as expected; none when the two cannot be made to agree.
std::optional<QList<TextMarker>> matchedToText(const Element &element, QList<TextMarker> markers,
                                               const QString &expecting)
{
    const QString exp = FocusedText::underlineMatchKey(expecting);
    if (exp.isEmpty())
        return markers;
    // Each pass moves one end by one marker and reads the range again; the limit bounds the number
    // of requests.
    for (int adjustment = 0; adjustment < 12; ++adjustment) {
        // Fewer than two markers enclose no text.
        if (markers.size() < 2)
            return std::nullopt;
        const auto text = ax()
                              .parameterizedAttribute(element, AXAttribute::StringForTextMarkerRange,
                                                      TextMarkerRange{markers.first(), markers.last()})
                              .toString();
        if (!text || text->isEmpty())
            break;
        const QString got = FocusedText::underlineMatchKey(*text);
        if (got == exp)
            break;
        // Against "abc", a reading of "xabc" loses its first marker and "bc" gains one in front;
        // "abcx" and "ab" are corrected at the end in the same way. The front is tried first, so
        // "abab" against "ab" is shortened from the left.
        if (got.endsWith(exp)) {
            markers.removeFirst();
        } else if (exp.endsWith(got)) {
            const auto previous = previousMarker(element, markers.first());
            if (!previous)
                return std::nullopt;
            markers.prepend(*previous);
        } else if (got.startsWith(exp)) {
            markers.removeLast();
        } else if (exp.startsWith(got)) {
            const auto next = nextMarker(element, markers.last());
            if (!next)
                return std::nullopt;
            markers.append(*next);
        } else {
            DebugLog::log(QStringLiteral("underline: marker range reads differently than the run — no underline"));
            return std::nullopt;
        }
    }
    return markers;
}

std::vector<Line> markerLines(const Element &element, const QList<TextMarker> &markers, const Screens &screens)
{
    const qint64 count = markers.size();
    auto caretRect = [&](qint64 p) -> std::optional<QRectF> {
        const auto rect = boundsForMarkerRange(element, markers[p], markers[p], screens);
        if (rect && isPlausibleCharBox(*rect, screens))
            return rect;
        return std::nullopt;
    };
    bool assembled = false;
    // Positions are characters between neighbouring markers, so count markers have their last
    // position at count - 2.
    const std::vector<Line> lines = splitIntoLines(0, count - 2, [&](qint64 p) -> std::optional<QRectF> {
        if (p + 1 >= count)
            return std::nullopt;
        if (const auto box = boundsForMarkerRange(element, markers[p], markers[p + 1], screens);
            box && isPlausibleCharBox(*box, screens))
            return box;
        // The box was missing or too large for a character, so it is rebuilt from the caret boxes
        // at both of its markers.
        const auto c1 = caretRect(p);
        if (!c1)
            return std::nullopt;
        assembled = true;
        // Joining the carets gives the character's width. If the next caret is missing or on
        // another line, joining would stretch the box across lines, so the first caret stands
        // alone.
        const auto c2 = caretRect(p + 1);
        if (c2 && onOneLine(*c1, *c2))
            return c1->united(*c2);
        return c1;
    });
    if (assembled)
        DebugLog::log(QStringLiteral("underline: char rects look like element bounds — assembled from caret points"));
    return lines;
}

QList<UnderlineSpan> markerLineSpans(const Element &element, const QList<TextMarker> &markers,
                                     const std::vector<Line> &lines, const Screens &screens)
{
    const qint64 count = markers.size();
    QList<UnderlineSpan> spans;
    for (const Line &line : lines) {
        if (line.rect.width() < 2)
            continue;
        double bottom = line.rect.bottom();
        // The last character's box needs the marker behind it as well, which has to exist in the
        // list.
        if (line.to + 1 < count) {
            const auto box = boundsForMarkerRange(element, markers[line.to], markers[line.to + 1], screens);
            if (box && isPlausibleCharBox(*box, screens) && box->bottom() >= bottom)
                bottom = box->bottom();
        }
        spans.append(UnderlineSpan{line.rect.left(), line.rect.right(), bottom});
    }
    spans = withinFocusedWindow(spans, element);
    if (!spans.isEmpty()) {
        DebugLog::log(QStringLiteral("underline: %1 line(s) via text markers — %2")
                          .arg(spans.size())
                          .arg(FocusedText::describe(spans)));
    }
    return spans;
}

// The walk starts from the end of the selection, not from the offset the caller computed. Each
// failure gives an empty list, which lets markerMethod go on to the next candidate.
QList<UnderlineSpan> markerUnderlineSpans(const Element &element, qint64 utf16Count, qint64 trailingCount,
                                          qint64 extendingAfter, const std::optional<QString> &expecting,
                                          const Screens &screens)
{
    const auto selection = ax().attribute(element, AXAttribute::SelectedTextMarkerRange).toTextMarkerRange();
    if (!selection)
        return {};
    const auto walk = markerWalk(utf16Count, trailingCount, extendingAfter, expecting);
    if (!walk)
        return {};
    const auto walked = runMarkers(element, selection->end, *walk);
    if (!walked)
        return {};
    const auto markers = expecting ? matchedToText(element, *walked, *expecting) : walked;
    if (!markers)
        return {};
    const std::vector<Line> lines = markerLines(element, *markers, screens);
    return markerLineSpans(element, *markers, lines, screens);
}

// A NUL-padded terminal lays the run out in cells, not in units.
qint64 runLength(const Element &focused, qint64 utf16Count, const std::optional<QString> &expecting)
{
    // Only a field without an editable ancestor whose value contains NULs is measured in cells.
    // There the padding takes up offsets too: if 2 units fill 4 cells, the run starts 4 positions
    // before its end.
    if (!expecting || FocusedText::hasEditableAncestor(focused))
        return utf16Count;
    const auto value = FocusedText::stringValue(focused);
    if (!value || !value->contains(QChar(0x0000)))
        return utf16Count;
    const qint64 cells = TextRun::terminalCellLength(*expecting);
    if (cells == utf16Count)
        return utf16Count;
    DebugLog::log(QStringLiteral("underline: NUL-padded terminal — using cell length %1 (was %2)")
                      .arg(cells)
                      .arg(utf16Count));
    return cells;
}

// Every marker candidate, and all of them once more after a pause: a tree still warming up answers late.
std::optional<QList<UnderlineSpan>> markerMethod(const Element &focused, qint64 count, qint64 skippingTrailing,
                                                 qint64 extendingAfter, const std::optional<QString> &expecting,
                                                 const Screens &screens)
{
    for (const Element &candidate : FocusedText::markerCandidates(focused)) {
        const auto spans = markerUnderlineSpans(candidate, count, skippingTrailing, extendingAfter, expecting, screens);
        if (!spans.isEmpty())
            return spans;
    }
    ax().pause(50);
    // The candidates are gathered again, since the tree may have changed during the pause.
    for (const Element &candidate : FocusedText::markerCandidates(focused)) {
        const auto spans = markerUnderlineSpans(candidate, count, skippingTrailing, extendingAfter, expecting, screens);
        if (!spans.isEmpty()) {
            DebugLog::log(QStringLiteral("underline: succeeded on the second try (the AX tree was still warming up)"));
            return spans;
        }
    }
    return std::nullopt;
}

FocusedText::Underline none()
{
    return {{}, QStringLiteral("none")};
}

} // namespace

namespace FocusedText {

QString describe(const QList<UnderlineSpan> &spans)
{
    QStringList parts;
    for (const UnderlineSpan &span : spans)
        parts.append(QStringLiteral("x%1..%2 y%3").arg(whole(span.minX)).arg(whole(span.maxX)).arg(whole(span.bottom)));
    return parts.join(QStringLiteral(" | "));
}

// Both sides in matchedToText go through this, so missing line breaks or other kinds of blanks do
// not make them differ. Unlike caretMatchUnits it keeps zero-width spaces.
QString underlineMatchKey(QStringView text)
{
    QString key;
    key.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0x0000:
        case 0x00A0:
            key += QLatin1Char(' ');
            break;
        case 0x0009:
        case 0x000A:
        case 0x000D:
        case 0xFFFC:
            break;
        default:
            key += c;
        }
    }
    return key;
}

// The run ends skippingTrailing units before the caret, or further on by extendingAfter. With the
// caret at 20, a count of 5 and 1 unit skipped, it covers 14 to 19.
Underline underlineSpansOfPreceding(qint64 utf16Count, qint64 skippingTrailing, qint64 extendingAfter,
                                    const std::optional<QString> &expecting)
{
    if (utf16Count < 1)
        return none();
    const Element system = systemWide();
    if (!system)
        return none();
    const Element focused = focusedElement(system);
    if (!focused) {
        DebugLog::log(QStringLiteral("underline: no focused element"));
        return none();
    }
    const auto caretInfo = caretLocationDetailed(focused);
    if (!caretInfo) {
        DebugLog::log(QStringLiteral("underline: selectedTextRange unavailable"));
        return none();
    }
    const qint64 caret = caretInfo->location;

    // From here on the count replaces utf16Count, which may be smaller in a padded terminal.
    const qint64 count = runLength(focused, utf16Count, expecting);
    // Keeps runStart from going below 0: with the caret at 3, a run of 5 would begin at -2.
    if (caret + extendingAfter < count + skippingTrailing) {
        DebugLog::log(QStringLiteral("underline: caret(%1) shorter than run(%2+%3)")
                          .arg(caret)
                          .arg(count)
                          .arg(skippingTrailing));
        return none();
    }
    const qint64 runEnd = caret + extendingAfter - skippingTrailing;
    const qint64 runStart = runEnd - count;

    const Screens screens = Workspace::shared().screenFrames();
    // The run's range first: where the toolkit answers it in one request, the boxes of its ends come along.
    if (runStart < runEnd)
        boundsForRange(focused, runStart, runEnd - runStart, screens);
    // Both ends must have a caret box. Once they do, the range method decides alone, and its
    // failure ends the search without an underline.
    if (boundsForRange(focused, runStart, 0, screens) && boundsForRange(focused, runEnd, 0, screens)) {
        bool ok = false;
        const QList<UnderlineSpan> spans = rangeMethod(focused, runStart, runEnd, screens, &ok);
        if (!ok)
            return none();
        return {spans, QStringLiteral("ax-range")};
    }
    // An application that refuses empty ranges may still give boxes for single characters. The run
    // can be empty here when the cell length is 0.
    if (runStart < runEnd) {
        const QList<UnderlineSpan> spans = charBoxUnderlineSpans(focused, runStart, runEnd, screens);
        if (!spans.isEmpty())
            return {spans, QStringLiteral("ax-char")};
    }
    DebugLog::log(QStringLiteral("underline: AXBoundsForRange unavailable — trying text markers"));
    // Checked before the first step, because a walk over a long run would hold up the caller with
    // requests.
    const qint64 steps = count + skippingTrailing + extendingAfter;
    if (steps > maxMarkerSteps) {
        DebugLog::log(QStringLiteral("underline: run too long to walk markers (%1 steps) — no underline").arg(steps));
        return none();
    }
    if (const auto spans = markerMethod(focused, count, skippingTrailing, extendingAfter, expecting, screens))
        return {*spans, QStringLiteral("marker")};
    DebugLog::log(QStringLiteral("underline: text markers unavailable here either — no underline"));
    return none();
}

} // namespace FocusedText
