/*
 * Checks whether an expected text stands in the focused field, before the caret or at a given
 * offset, and finds its offset when positions are slightly off. The entry points ask for the
 * focused element anew on each call, so two calls may see different fields. Text comes from a
 * range read first and from a slice of the whole value second; both count UTF-16 units. Unknown
 * and unavailable mean that the field gave no usable answer, while a mismatch means that it
 * answered and the text is not there.
 */
#include "FocusedText.h"
#include "FocusedTextInternal.h"

#include "Support/DebugLog.h"
#include "Core/Text/FocusedText/FocusedTextSupport.h"
#include "Core/Text/Rules/TextRun.h"
#include "Support/Graphemes.h"

using namespace FocusedTextSupport;

namespace {

// Tries s0 first and then its neighbours, so an exact position wins over a shifted one: s0 = 10
// gives 10, 9, 11, 8, 12. The caret serves the log line alone.
FocusedText::Located locateFrom(const FocusedText::Element &element, const QString &expected, qint64 s0, qint64 caret)
{
    using FocusedText::Located;
    using namespace FocusedText;
    const qint64 n = expected.size();

    // The outer optional tells whether the value was asked for since the last reset, the inner one
    // is the answer, so a failed read is remembered too.
    std::optional<std::optional<QString>> cachedValue;
    auto value = [&]() -> const std::optional<QString> & {
        if (!cachedValue)
            cachedValue = stringValue(element);
        return *cachedValue;
    };

    bool anyCandidate = false;
    for (const qint64 d : {0, -1, 1, -2, 2}) {
        const qint64 s = s0 + d;
        if (s < 0)
            continue;
        std::optional<QString> candidate = stringForRange(element, s, n);
        if (!candidate) {
            // A fresh read per offset: the application may still be settling.
            cachedValue.reset();
            // sliceRepaired clamps its bounds, so without the size check a short value would give
            // a shorter text instead of no candidate.
            if (value() && value()->size() >= s + n)
                candidate = sliceRepaired(*value(), s, s + n);
        }
        if (!candidate)
            continue;
        anyCandidate = true;
        if (compareEqual(*candidate, expected)) {
            if (d != 0)
                DebugLog::log(
                    QStringLiteral("locate: the caret is off by %1 — using the range where the text actually is").arg(d));
            return Located::at(s);
        }
    }
    // No offset gave any text, which says nothing about the field; a mismatch needs at least one
    // text that was read and differed.
    if (!anyCandidate)
        return Located::unavailable();
    // The ranges gave other text; if the value holds the expected one at s0, offsets from this
    // element cannot be relied on and the answer is unavailable.
    cachedValue.reset();
    if (value() && s0 >= 0 && value()->size() >= s0 + n
        && compareEqual(sliceRepaired(*value(), s0, s0 + n), expected)) {
        DebugLog::log(QStringLiteral("locate: range reads are shifted but the value agrees — blind keys"));
        return Located::unavailable();
    }
    DebugLog::log(QStringLiteral("locate: text before the caret(%1) is not the target — aborting").arg(caret));
    if (testerMode())
        DebugLog::log(QStringLiteral("locate: want=\"") + expected + QStringLiteral("\""));
    return Located::mismatch();
}

} // namespace

namespace FocusedText {

std::optional<QString> textInRange(const Element &element, qint64 location, qint64 length)
{
    if (const auto text = stringForRange(element, location, length))
        return text;
    const auto value = stringValue(element);
    if (value && location >= 0 && length >= 0 && value->size() >= location + length)
        return sliceRepaired(*value, location, location + length);
    return std::nullopt;
}

// after is how much of expected lies beyond the caret: 6 units with after = 2 and the caret at 10
// need 4 before it, so units 6 to 12 are compared.
MatchOutcome precedingMatches(const QString &expected, qint64 after)
{
    if (expected.isEmpty())
        return MatchOutcome::Unknown;
    const Element element = focused();
    if (!element)
        return MatchOutcome::Unknown;
    const auto caretInfo = caretLocationDetailed(element);
    if (!caretInfo)
        return MatchOutcome::Unknown;
    const qint64 caret = caretInfo->location;
    const auto value = stringValue(element);
    if (caret == 0 && (!value || value->isEmpty()))
        return MatchOutcome::Unknown;
    const qint64 n = expected.size();

    // Without an editable ancestor the value is treated as a terminal's, where the text must close
    // the value. Both sides lose outer whitespace first, because blanks may follow the last typed
    // character.
    if (after == 0 && !hasEditableAncestor(element) && value && !value->isEmpty()) {
        const QString valueForm =
            TextRun::trimWhitespaceAndLineBreaks(comparisonForm(TextRun::stripWideCellPadding(*value)));
        const QString expectedForm = TextRun::trimWhitespaceAndLineBreaks(comparisonForm(expected));
        if (valueForm.endsWith(expectedForm))
            return MatchOutcome::Match;
        // Output below the input line can keep the text from closing the value, so the units right
        // before the caret get a second chance.
        if (caret >= n) {
            const auto text = textInRange(element, caret - n, n);
            if (text && compareEqual(*text, expected)) {
                DebugLog::log(
                    QStringLiteral("match(terminal): not at the end of the value, but the caret-relative range matches"));
                return MatchOutcome::Match;
            }
        }
        if (testerMode()) {
            DebugLog::log(QStringLiteral("match(terminal): value tail=\"") + Graphemes::suffix(valueForm, 40)
                          + QStringLiteral("\" want=\"") + expectedForm + QStringLiteral("\""));
        }
        return MatchOutcome::Mismatch;
    }

    const qint64 need = n - after;
    if (caret < need) {
        DebugLog::log(QStringLiteral("match: caret(%1) is shorter than the text(%2, after=%3)")
                          .arg(caret)
                          .arg(n)
                          .arg(after));
        return MatchOutcome::Mismatch;
    }
    const qint64 start = caret - need;
    const auto onScreen = textInRange(element, start, n);
    if (!onScreen)
        return MatchOutcome::Unknown;
    if (compareEqual(*onScreen, expected))
        return MatchOutcome::Match;
    // The value has the text where the range read has not: the two sources contradict each other,
    // so neither is believed.
    if (value && start >= 0 && value->size() >= start + n
        && compareEqual(sliceRepaired(*value, start, start + n), expected)) {
        DebugLog::log(QStringLiteral("match: range read is shifted but the value agrees — treating as unknown"));
        return MatchOutcome::Unknown;
    }
    if (testerMode()) {
        DebugLog::log(QStringLiteral("match: onScreen=\"") + *onScreen + QStringLiteral("\" want=\"") + expected
                      + QStringLiteral("\""));
    }
    return MatchOutcome::Mismatch;
}

Located locatePreceding(const QString &expected, qint64 after)
{
    if (expected.isEmpty())
        return Located::unavailable();
    const Element element = focused();
    if (!element)
        return Located::unavailable();
    const auto caretInfo = caretLocationDetailed(element);
    if (!caretInfo)
        return Located::unavailable();
    const qint64 caret = caretInfo->location;
    // A start below 0 is still passed on: from -1 the shift of +1 reaches 0, and locateFrom skips
    // the negative positions.
    return locateFrom(element, expected, caret - (expected.size() - after), caret);
}

Located locateAround(const QString &expected, qint64 start)
{
    if (expected.isEmpty())
        return Located::unavailable();
    const Element element = focused();
    if (!element)
        return Located::unavailable();
    return locateFrom(element, expected, start, start + expected.size());
}

MatchOutcome textMatches(const QString &expected, qint64 location)
{
    const Element element = focused();
    if (!element)
        return MatchOutcome::Unknown;
    const auto text = textInRange(element, location, expected.size());
    if (!text)
        return MatchOutcome::Unknown;
    if (compareEqual(*text, expected))
        return MatchOutcome::Match;
    if (testerMode()) {
        DebugLog::log(QStringLiteral("verify: at %1 got=\"").arg(location) + *text + QStringLiteral("\" want=\"")
                      + expected + QStringLiteral("\""));
    }
    return MatchOutcome::Mismatch;
}

// The caret is read before and after the text, because these are separate requests; a caret that
// moved in between makes the position meaningless and counts as a mismatch.
MatchOutcome stillBeforeCaret(const QString &expected, qint64 after)
{
    const Element element = focused();
    if (!element)
        return MatchOutcome::Unknown;
    const auto caret = caretLocationDetailed(element);
    if (!caret)
        return MatchOutcome::Unknown;
    const qint64 start = caret->location + after - expected.size();
    if (start < 0)
        return MatchOutcome::Mismatch;
    const auto text = textInRange(element, start, expected.size());
    if (!text)
        return MatchOutcome::Unknown;
    const auto caretAfter = caretLocationDetailed(element);
    if (!caretAfter || caretAfter->location != caret->location || !compareEqual(*text, expected))
        return MatchOutcome::Mismatch;
    return MatchOutcome::Match;
}

} // namespace FocusedText
