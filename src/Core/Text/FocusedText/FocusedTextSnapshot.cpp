/*
 * Builds a snapshot of the focused field: caret, text on both sides of it, caret rectangle and
 * state flags. read() collects the element, selection and geometry, then takeTextAround chooses
 * the text source: the value cut at the caret when a range read agrees or fails, the value cut at
 * a remapped caret when it disagrees, or range reads alone. Where the value was cut,
 * reconcileCaret compares the result with the text before the marker selection and may move the
 * cut. A step that fails leaves its fields unset, so a snapshot can be partial.
 */
#include "FocusedText.h"
#include "FocusedTextInternal.h"

#include "Support/DebugLog.h"
#include "Core/Text/FocusedText/FocusedTextSupport.h"
#include "Core/Text/Rules/TextRun.h"
#include "Platform/Workspace.h"
#include "Support/Graphemes.h"

#include <cmath>

using namespace FocusedTextSupport;

namespace {

Accessibility &ax()
{
    return Accessibility::shared();
}

// Tabs, line breaks, zero-width spaces and object placeholders are left out of matching, so texts
// that differ in these alone still match.
bool isDroppedFromMatch(char16_t u)
{
    return u == 0x0009 || u == 0x000A || u == 0x000D || u == 0x200B || u == 0xFFFC;
}

// Maps one unit to one unit, which keeps the offsets recorded in matchUnitsWithOffsets valid.
char16_t matchUnit(char16_t u)
{
    return (u == 0x0000 || u == 0x00A0) ? char16_t(0x20) : u;
}

// The value in match units, with the value offset of every kept unit.
void matchUnitsWithOffsets(QStringView value, QList<char16_t> &units, QList<qsizetype> &offsets)
{
    units.reserve(value.size());
    offsets.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value[i].unicode();
        if (isDroppedFromMatch(u))
            continue;
        // The lists grow together, so units[k] came from value[offsets[k]]: "a\nb" gives a, b with
        // offsets 0, 2.
        units.append(matchUnit(u));
        offsets.append(i);
    }
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

namespace FocusedText {

// Must reduce text by the same rules as matchUnitsWithOffsets, since its result is searched for in
// that function's units.
QList<char16_t> caretMatchUnits(QStringView text)
{
    QList<char16_t> units;
    units.reserve(text.size());
    for (QChar c : text) {
        if (!isDroppedFromMatch(c.unicode()))
            units.append(matchUnit(c.unicode()));
    }
    return units;
}

// Searches from the end, so of repeated texts the last one wins, and returns the index after the
// match: "ab" in "abxab" gives 5. An empty needle matches nothing, and a needle longer than the
// haystack never enters the loop.
std::optional<qsizetype> lastMatchEnd(const QList<char16_t> &needle, const QList<char16_t> &haystack)
{
    const qsizetype n = needle.size();
    if (n == 0)
        return std::nullopt;
    for (qsizetype e = haystack.size(); e >= n; --e) {
        if (std::equal(needle.begin(), needle.end(), haystack.begin() + (e - n)))
            return e;
    }
    return std::nullopt;
}

QString visualizeControls(QStringView text)
{
    QString result = text.toString();
    result.replace(QChar(0x0A), QStringLiteral("\\n"));
    result.replace(QChar(0x0D), QStringLiteral("\\r"));
    result.replace(QChar(0x09), QStringLiteral("\\t"));
    result.replace(QChar(0xFFFC), QStringLiteral("\\u{FFFC}"));
    result.replace(QChar(0x00A0), QStringLiteral("\\u{A0}"));
    return result;
}

std::optional<qsizetype> anchorCaret(const QString &rangeTail, QStringView value)
{
    const QList<char16_t> needle = caretMatchUnits(rangeTail);
    // A short tail is likely to recur in the value, and a wrong occurrence would put the caret in
    // the wrong place.
    if (needle.size() < 8)
        return std::nullopt;
    QList<char16_t> units;
    QList<qsizetype> offsets;
    matchUnitsWithOffsets(value, units, offsets);
    const auto end = lastMatchEnd(needle, units);
    if (!end)
        return std::nullopt;
    // The end counts match units and must go back to a value offset. For "abcd\nefgh" and the tail
    // "abcdefgh" the end is 8, the last matched unit sits at offset 8, and the caret becomes 9.
    return offsets[*end - 1] + 1;
}

// Walks back from the end of the marker selection and reads the text in between. maxUTF16 limits
// the steps, not the length: a marker step over a two-unit character adds both units.
std::optional<QString> markerTail(const Element &element, int maxUTF16)
{
    for (const Element &candidate : markerCandidates(element)) {
        const auto selection =
            ax().attribute(candidate, AXAttribute::SelectedTextMarkerRange).toTextMarkerRange();
        if (!selection)
            continue;
        const Accessibility::TextMarker end = selection->end;
        if (maxUTF16 <= 0)
            continue;
        Accessibility::TextMarker reached = end;
        int steps = 0;
        for (int i = 0; i < maxUTF16; ++i) {
            const auto previous =
                ax().parameterizedAttribute(candidate, AXAttribute::PreviousTextMarkerForTextMarker, reached)
                    .toTextMarker();
            // The start of the text was reached; what has been walked so far is enough.
            if (!previous)
                break;
            reached = *previous;
            ++steps;
        }
        if (steps == 0)
            continue;
        const auto text = ax()
                              .parameterizedAttribute(candidate, AXAttribute::StringForTextMarkerRange,
                                                      Accessibility::TextMarkerRange{reached, end})
                              .toString();
        if (text && !text->isEmpty())
            return text;
    }
    return std::nullopt;
}

// Needs preceding to be set already. Both texts are compared in match units, so line breaks that
// one of them lacks do not count as a disagreement.
void reconcileCaret(Snapshot &snapshot, const Element &focused, QStringView value)
{
    if (!snapshot.preceding)
        return;
    const auto tail = markerTail(focused, 24);
    if (!tail)
        return;
    const QList<char16_t> needle = caretMatchUnits(*tail);
    if (needle.isEmpty())
        return;
    const QList<char16_t> preceding = caretMatchUnits(*snapshot.preceding);
    // The size test comes first because stepping back further than the list is long would give an
    // invalid iterator.
    if (preceding.size() >= needle.size()
        && std::equal(needle.begin(), needle.end(), preceding.end() - needle.size()))
        return;
    QList<char16_t> units;
    QList<qsizetype> offsets;
    matchUnitsWithOffsets(value, units, offsets);
    // The last occurrence in the value is taken as the caret. Only the texts move: caretLocation
    // keeps the range's answer, and caretUnreliable tells users of the snapshot that the two
    // differ.
    if (const auto end = lastMatchEnd(needle, units)) {
        const qsizetype w = offsets[*end - 1] + 1;
        snapshot.preceding = sliceRepaired(value, 0, w);
        snapshot.following = sliceRepaired(value, w, qMin(w + maxFollowingRead, value.size()));
        snapshot.caretUnreliable = true;
        DebugLog::log(QStringLiteral("read: selectedTextRange is stale (range=%1 marker@%2) — trusting the marker; "
                                     "selection APIs disabled")
                          .arg(snapshot.caretLocation.value_or(-1))
                          .arg(w));
        return;
    }
    DebugLog::log(QStringLiteral("read: marker tail not found in the value — keeping the range caret"));
    if (testerMode()) {
        const QString valueTail = Graphemes::suffix(*snapshot.preceding, 40);
        DebugLog::log(QStringLiteral("read: marker tail=\"") + visualizeControls(*tail) + QStringLiteral("\" value tail=\"")
                      + visualizeControls(valueTail) + QStringLiteral("\""));
    }
}

namespace {

void logFieldState(const Element &focused, const std::optional<QString> &subrole,
                   const std::optional<Range> &selection, const Snapshot &snapshot)
{
    const auto role = attribute(focused, AXAttribute::Role);
    const QString sel =
        selection ? QStringLiteral("%1+%2").arg(selection->location).arg(selection->length) : QStringLiteral("nil");
    DebugLog::log(QStringLiteral("read: role=%1/%2 editable=%3 sel=%4 marked=%5")
                      .arg(role.value_or(QStringLiteral("?")), subrole.value_or(QStringLiteral("-")),
                           boolText(snapshot.editable), sel, boolText(snapshot.isComposing)));
}

// None as well when the rectangle lies outside the focused window: some applications answer in document space.
std::optional<std::pair<QRectF, QString>> caretRectInWindow(const Element &focused, std::optional<qint64> caret,
                                                            const std::optional<QRectF> &windowRect)
{
    const auto located = locateCaret(focused, caret, Workspace::shared().screenFrames());
    if (!located || !windowRect)
        return located;
    // The centre may lie up to 50 units outside the window before the rectangle is refused.
    // Without a window rectangle nothing can be checked and the rectangle is passed on as it is.
    const QRectF grown = windowRect->adjusted(-50, -50, 50, 50);
    if (grown.contains(located->first.center()))
        return located;
    const double top = located->first.top();
    // Converting an infinite or NaN coordinate to an integer is undefined, so it is logged as a
    // question mark.
    const QString topText = std::isfinite(top) ? QString::number(qint64(std::trunc(top))) : QStringLiteral("?");
    DebugLog::log(QStringLiteral("read: caret rect y=%1 is outside the focused window (document-space "
                                 "coords?) — ignoring it")
                      .arg(topText));
    return std::nullopt;
}

// w must be an offset into the value itself. The preceding text runs from the start of the value,
// while the following text is limited to maxFollowingRead.
void takeFrom(Snapshot &snapshot, QStringView units, qsizetype w)
{
    snapshot.preceding = sliceRepaired(units, 0, w);
    snapshot.following = sliceRepaired(units, w, qMin(w + maxFollowingRead, units.size()));
}

// The text around the caret through range reads alone, for a field whose value is unusable.
bool takeFromRanges(Snapshot &snapshot, const Element &focused, qint64 caretOffset, qint64 start, qint64 before)
{
    if (caretOffset <= 0)
        return false;
    const auto rangeText = stringForRange(focused, start, before);
    if (!rangeText)
        return false;
    snapshot.preceding = *rangeText;
    // A failed read after the caret gives an empty following text, not a failure, since the
    // preceding text is already known.
    snapshot.following = stringForRange(focused, caretOffset, maxFollowingRead).value_or(QString());
    DebugLog::log(QStringLiteral("read: AXValue unusable but AXStringForRange works — preceding=%1 "
                                 "following=%2")
                      .arg(Graphemes::count(*snapshot.preceding))
                      .arg(Graphemes::count(*snapshot.following)));
    return true;
}

// Where the caret falls in the value when range positions count no line breaks; none if it never does.
std::optional<qsizetype> caretSkippingNewlines(QStringView units, qint64 caretOffset)
{
    // For "ab\ncd" and offset 3 the count reaches 3 at c, so the result is 4, one line break
    // further. The offset must be above 0, because a leading line break would already satisfy a
    // count of 0.
    qint64 counted = 0;
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (units[i] != u'\n' && units[i] != u'\r')
            ++counted;
        if (counted == caretOffset)
            return i + 1;
    }
    return std::nullopt;
}

// The value and the range read before the caret disagree: find the caret in the value, or trust the range.
void takeAgainstRange(Snapshot &snapshot, const Element &focused, QStringView units, const QString &rangeText,
                      qint64 caretOffset)
{
    // This succeeds whenever the value has caretOffset units besides line breaks, so the anchor
    // search below is left for values with fewer.
    if (const auto w = caretSkippingNewlines(units, caretOffset)) {
        takeFrom(snapshot, units, *w);
        DebugLog::log(QStringLiteral("read: range space drops newlines — remapped the caret into the value "
                                     "(+%1 newline unit(s))")
                          .arg(*w - caretOffset));
        reconcileCaret(snapshot, focused, units);
        return;
    }
    const QString rangeTail = Graphemes::suffix(rangeText, 32);
    const auto anchored = anchorCaret(rangeTail, units);
    if (!anchored) {
        DebugLog::log(QStringLiteral("read: AXValue and range coordinates disagree — trusting the range"));
        // The range text is used as it came, and the markers are not consulted, because the value
        // gives no place to move the caret to.
        snapshot.preceding = rangeText;
        snapshot.following = stringForRange(focused, caretOffset, maxFollowingRead).value_or(QString());
        return;
    }
    takeFrom(snapshot, units, *anchored);
    DebugLog::log(
        QStringLiteral("read: range read drops newlines — anchored the caret into the value (@%1)").arg(*anchored));
    reconcileCaret(snapshot, focused, units);
}

void takeTextAround(Snapshot &snapshot, const Element &focused, qint64 caretOffset)
{
    const qint64 before = qMin<qint64>(caretOffset, maxPrecedingRead);
    const qint64 start = caretOffset - before;
    const auto value = stringValue(focused);

    // A value that ends before the caret cannot be cut there. If the ranges fail too, preceding
    // stays unset, which differs from an empty text.
    if (!value || value->isEmpty() || value->size() < caretOffset) {
        if (!takeFromRanges(snapshot, focused, caretOffset, start, before))
            DebugLog::log(QStringLiteral(
                "read: neither AXValue nor AXStringForRange is usable — falling back to the typing buffer"));
        return;
    }

    const QStringView units(*value);
    if (caretOffset > 0) {
        const auto rangeText = stringForRange(focused, start, before);
        // A range read that fails is no disagreement: the value is then cut at the caret
        // unconfirmed.
        if (rangeText && !canonicallyEqual(*rangeText, sliceRepaired(units, start, caretOffset))) {
            takeAgainstRange(snapshot, focused, units, *rangeText, caretOffset);
            return;
        }
    }

    takeFrom(snapshot, units, qsizetype(caretOffset));
    // The padding goes after the cut, because removing units earlier would shift the caret offset
    // against the value.
    if (!snapshot.editable) {
        snapshot.preceding = TextRun::stripWideCellPadding(*snapshot.preceding);
        snapshot.following = TextRun::stripWideCellPadding(*snapshot.following);
    }
    reconcileCaret(snapshot, focused, units);
}

} // namespace

Snapshot read()
{
    Snapshot snapshot;
    const Element system = systemWide();
    if (!system)
        return snapshot;
    // Asked once: each answer is a round trip to the window system.
    const auto frontmost = Workspace::shared().frontmostApplication();
    // Has to come before the focused element is asked for, as an application that exposes its tree
    // on request may have no element to give until then.
    enableManualAccessibilityIfNeeded(frontmost);
    const Element focused = focusedElement(system);
    // Set before the null test, so the window is known even when no element has the focus.
    snapshot.focus.window = frontmost ? frontmost->window : 0;
    if (!focused)
        return snapshot;

    const auto subrole = attribute(focused, AXAttribute::Subrole);
    // A password field returns here, before its element, selection or text is stored or read.
    if (subrole && *subrole == AXSubrole::SecureTextField) {
        snapshot.isSecureField = true;
        return snapshot;
    }
    snapshot.focus.element = focused;

    snapshot.isComposing = hasMarkedText(focused);
    snapshot.editable = hasEditableAncestor(focused);
    // The selection is read once: for the log line and as the caret's first reading.
    const auto selection = selectedRange(focused);
    logFieldState(focused, subrole, selection, snapshot);

    if (const auto caret = caretLocationFrom(focused, selection)) {
        snapshot.caretLocation = caret->location;
        snapshot.caretAssumed = caret->assumed;
    }
    snapshot.windowRect = elementFrame(focusedWindow(frontmost));
    if (const auto located = caretRectInWindow(focused, snapshot.caretLocation, snapshot.windowRect)) {
        snapshot.caretRect = located->first;
        snapshot.caretSource = located->second;
    }

    // Without a caret there is no place to cut the text, but the geometry found above is kept.
    if (!snapshot.caretLocation)
        return snapshot;
    takeTextAround(snapshot, focused, *snapshot.caretLocation);
    return snapshot;
}

} // namespace FocusedText
