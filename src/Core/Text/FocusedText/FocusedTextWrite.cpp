#include "FocusedText.h"
#include "FocusedTextInternal.h"

#include "Support/DebugLog.h"
#include "Core/Text/FocusedText/FocusedTextSupport.h"

#include <variant>

using namespace FocusedTextSupport;

namespace {

Accessibility &ax()
{
    return Accessibility::shared();
}

QString rangeText(const FocusedText::Range &range)
{
    return QStringLiteral("%1+%2").arg(range.location).arg(range.length);
}

// The selection once the application has applied a change of it: browsers apply it a few milliseconds after
// they answered, so an early read still shows the old one. The last read when it never matches.
std::optional<FocusedText::Range> settledSelection(const FocusedText::Element &element, const FocusedText::Range &asked)
{
    std::optional<FocusedText::Range> got;
    for (int poll = 0; poll < 8; ++poll) {
        got = FocusedText::selectedRange(element);
        if (got && *got == asked)
            break;
        ax().pause(10);
    }
    return got;
}

// What became of a selection request: whether the application refused it, and the selection it shows.
struct SelectionAnswer
{
    bool refused = false;
    std::optional<FocusedText::Range> shown;
    bool took(const FocusedText::Range &asked) const { return shown && *shown == asked; }
};

// A selection asked for and read back once applied. A busy browser may answer a request and never apply it:
// the request is made once more before the selection it shows counts.
SelectionAnswer askSelection(const FocusedText::Element &element, const FocusedText::Range &asked)
{
    SelectionAnswer answer;
    for (int ask = 0; ask < 2; ++ask) {
        if (!ax().setAttribute(element, AXAttribute::SelectedTextRange, asked)) {
            answer.refused = ask == 0;
            return answer;
        }
        answer.shown = settledSelection(element, asked);
        if (answer.took(asked))
            return answer;
        if (ask == 0)
            DebugLog::log(QStringLiteral("select: the app answered but shows %1 instead of %2 — asking again")
                              .arg(answer.shown ? rangeText(*answer.shown) : QStringLiteral("nil"), rangeText(asked)));
    }
    return answer;
}

// Puts the caret back where the user left it before keys may take over; keys that delete by count from a
// caret the application placed elsewhere would edit the wrong text.
FocusedText::ReplaceOutcome caretBack(const FocusedText::Element &element, qint64 caret)
{
    if (askSelection(element, FocusedText::Range{qMax<qint64>(caret, 0), 0}).took(FocusedText::Range{caret, 0}))
        return FocusedText::ReplaceOutcome::NotWritable;
    DebugLog::log(QStringLiteral("AX replace: the caret did not go back to %1 — no fallback").arg(caret));
    return FocusedText::ReplaceOutcome::Unsettled;
}

// Where the run sits before the caret, as the field holds it.
struct HeldRun
{
    qint64 start = 0;
    QString onScreen;
};

// The run before the caret, where the value and the range reads agree that it is the target; otherwise what
// the replacement comes to without a write.
std::variant<HeldRun, FocusedText::ReplaceOutcome> heldRun(const FocusedText::Element &element, const QString &value,
                                                           qint64 caret, const QString &target, qint64 after)
{
    using FocusedText::ReplaceOutcome;
    const qint64 valueLength = value.size();
    const qint64 n = target.size();
    if (caret > valueLength) {
        DebugLog::log(QStringLiteral("AX replace: caret(%1) is outside the readable value(%2) — falling back")
                          .arg(caret)
                          .arg(valueLength));
        return ReplaceOutcome::NotWritable;
    }
    const qint64 start = caret + after - n;
    if (start < 0 || caret + after > valueLength) {
        DebugLog::log(QStringLiteral("AX replace: caret(%1) leaves no room for the run(%2, after=%3) — aborting")
                          .arg(caret)
                          .arg(n)
                          .arg(after));
        return ReplaceOutcome::Mismatch;
    }
    const QString onScreen = sliceRepaired(value, start, caret + after);
    if (const auto ranged = FocusedText::stringForRange(element, start, n); ranged && *ranged != onScreen) {
        DebugLog::log(QStringLiteral("AX replace: value and range coordinates disagree — using the keyboard path"));
        return ReplaceOutcome::NotWritable;
    }
    if (!compareEqual(onScreen, target)) {
        DebugLog::log(QStringLiteral("AX replace: text before the caret is no longer the target — aborting"));
        if (testerMode()) {
            DebugLog::log(QStringLiteral("AX replace: onScreen=\"") + onScreen + QStringLiteral("\" want=\"") + target
                          + QStringLiteral("\""));
        }
        return ReplaceOutcome::Mismatch;
    }
    return HeldRun{start, onScreen};
}

// One accessibility write of the run over its text.
struct RunWrite
{
    const FocusedText::Element &element;
    const QString &value; // the whole value before the write
    FocusedText::Range wanted;
    qint64 caret;
    qint64 after;
    const QString &onScreen;
    const QString &replacement;
};

FocusedText::ReplaceOutcome confirmed(const RunWrite &write)
{
    return FocusedText::confirmWrite(write.element, write.wanted.location, write.replacement, write.onScreen,
                                     write.value.size())
        ? FocusedText::ReplaceOutcome::Replaced
        : FocusedText::ReplaceOutcome::NotWritable;
}

// A refused write must have left the field as it was before keys may try; a write that ran past its
// time-out, or half went through, may land now or later, and keys would then edit the field twice.
FocusedText::ReplaceOutcome refused(const RunWrite &write)
{
    using FocusedText::ReplaceOutcome;
    const QString expected =
        write.value.left(write.wanted.location) + write.replacement + write.value.mid(write.caret + write.after);
    for (int read = 0; read < 2; ++read) {
        const auto now = FocusedText::stringValue(write.element);
        if (now && *now == expected) {
            DebugLog::log(QStringLiteral("AX replace: the write landed although the app reported failure"));
            return ReplaceOutcome::Replaced;
        }
        if (!now || *now != write.value) {
            DebugLog::log(QStringLiteral("AX replace: the write failed and the field changed or cannot be read — "
                                         "no fallback"));
            return ReplaceOutcome::Unsettled;
        }
        if (read == 0)
            ax().pause(100);
    }
    return caretBack(write.element, write.caret);
}

// The run selected, then its selected text set to the replacement.
FocusedText::ReplaceOutcome writeOverSelection(const RunWrite &write)
{
    using FocusedText::ReplaceOutcome;
    const SelectionAnswer selected = askSelection(write.element, write.wanted);
    if (selected.refused) {
        DebugLog::log(QStringLiteral("AX replace: could not set the selected range — falling back"));
        return ReplaceOutcome::NotWritable;
    }
    // An application that takes another range than asked would get the wrong text replaced.
    if (!selected.took(write.wanted)) {
        DebugLog::log(QStringLiteral("AX replace: app selected %1 instead of %2 — falling back")
                          .arg(selected.shown ? rangeText(*selected.shown) : QStringLiteral("nil"),
                               rangeText(write.wanted)));
        return caretBack(write.element, write.caret);
    }
    if (!ax().setAttribute(write.element, AXAttribute::SelectedText, write.replacement))
        return refused(write);
    return confirmed(write);
}

} // namespace

namespace FocusedText {

std::optional<SelectionHold> selectPreceding(qint64 utf16Count)
{
    if (utf16Count <= 0)
        return std::nullopt;
    const Element element = focused();
    if (!element)
        return std::nullopt;
    const auto caret = caretLocationDetailed(element);
    if (!caret || caret->location < utf16Count)
        return std::nullopt;
    const Range asked{caret->location - utf16Count, utf16Count};
    const SelectionAnswer selected = askSelection(element, asked);
    if (selected.refused)
        return std::nullopt;
    const auto &got = selected.shown;
    if (!got || got->length <= 0) {
        DebugLog::log(QStringLiteral("select: set reported success but nothing got selected — no highlight"));
        // A caret the application moved instead is put back: the next edit reads where the user left it.
        if (!(got == Range{caret->location, 0}))
            askSelection(element, Range{caret->location, 0});
        return std::nullopt;
    }
    if (!(*got == asked)) {
        DebugLog::log(QStringLiteral("select: app adjusted the range to %1 (asked for %2) — tracking what it actually "
                                     "selected")
                          .arg(rangeText(*got), rangeText(asked)));
    }
    return SelectionHold{*got};
}

ReplaceOutcome replacePreceding(const QString &target, const QString &replacement, qint64 after)
{
    if (target.isEmpty())
        return ReplaceOutcome::NotWritable;
    const Element element = focused();
    if (!element)
        return ReplaceOutcome::NotWritable;
    const auto caretInfo = caretLocationDetailed(element);
    const auto value = stringValue(element);
    if (!caretInfo || !value || value->isEmpty())
        return ReplaceOutcome::NotWritable;
    const qint64 caret = caretInfo->location;
    const auto held = heldRun(element, *value, caret, target, after);
    if (const auto *outcome = std::get_if<ReplaceOutcome>(&held))
        return *outcome;
    const HeldRun &run = std::get<HeldRun>(held);
    DebugLog::log(QStringLiteral("AX replace: range %1+%2 → %3 units (value %4 units, caret %5)")
                      .arg(run.start)
                      .arg(target.size())
                      .arg(replacement.size())
                      .arg(value->size())
                      .arg(caret));
    if (ax().isAttributeSettable(element, AXAttribute::SelectedText) == std::optional<bool>(false)) {
        DebugLog::log(QStringLiteral("AX replace: app reports selected-text is not settable — keyboard path"));
        return ReplaceOutcome::NotWritable;
    }
    const RunWrite write{element, *value, Range{run.start, target.size()}, caret, after, run.onScreen, replacement};
    // Where the field edits by offsets, nothing is selected: a selection would take the X primary selection
    // (what a middle click pastes) from wherever the user made it.
    if (const auto edited = ax().replaceText(element, write.wanted, replacement))
        return *edited ? confirmed(write) : refused(write);
    return writeOverSelection(write);
}

std::optional<TypingOver> selectForTyping(const QString &target, const QString &replacement, qint64 after)
{
    if (target.isEmpty() || replacement.isEmpty())
        return std::nullopt;
    // A browser that has just taken keys answers nothing for a moment while it brings its tree up to date.
    Element element;
    std::optional<CaretLocation> caretInfo;
    std::optional<QString> value;
    for (int look = 0; look < 4; ++look) {
        if (look > 0)
            ax().pause(50);
        element = focused();
        caretInfo = element ? caretLocationDetailed(element) : std::nullopt;
        value = caretInfo ? stringValue(element) : std::nullopt;
        if (value)
            break;
    }
    if (!caretInfo || caretInfo->assumed || !value)
        return std::nullopt;
    const qint64 caret = caretInfo->location;
    const qint64 n = target.size();
    const qint64 start = caret + after - n;
    if (start < 0 || caret + after > value->size())
        return std::nullopt;
    // Only where the value and the range reads agree on the run: the selection is made in their coordinates.
    const auto ranged = textInRange(element, start, n);
    if (!ranged || !compareEqual(*ranged, target) || !compareEqual(sliceRepaired(*value, start, start + n), target))
        return std::nullopt;
    const Range wanted{start, n};
    const SelectionAnswer selected = askSelection(element, wanted);
    if (selected.refused)
        return std::nullopt;
    if (!selected.took(wanted)) {
        DebugLog::log(QStringLiteral("AX replace: app selected %1 instead of %2 — not typing over it")
                          .arg(selected.shown ? rangeText(*selected.shown) : QStringLiteral("nil"), rangeText(wanted)));
        caretBack(element, caret);
        return std::nullopt;
    }
    return TypingOver{start, value->left(start) + replacement + value->mid(start + n)};
}

MatchOutcome confirmTyped(const TypingOver &typing)
{
    const Element element = focused();
    if (!element)
        return MatchOutcome::Unknown;
    // Typed keys reach the field after they were posted, and a browser shows them to the accessibility bus
    // later still.
    std::optional<QString> now;
    for (int read = 0; read < 20; ++read) {
        now = stringValue(element);
        if (!now)
            return MatchOutcome::Unknown;
        if (*now == typing.expected) {
            DebugLog::log(read == 0 ? QStringLiteral("AX replace: typed over the selected run — confirmed immediately")
                                    : QStringLiteral("AX replace: typed over the selected run — confirmed after %1 ms")
                                          .arg(read * 50));
            return MatchOutcome::Match;
        }
        ax().pause(50);
    }
    DebugLog::log(QStringLiteral("AX replace: the text typed over the selected run did not land as expected"));
    return MatchOutcome::Mismatch;
}

bool confirmWrite(const Element &element, qint64 start, const QString &inserted, const QString &replaced,
                  qint64 valueLength)
{
    const qint64 expected = valueLength - replaced.size() + inserted.size();
    for (int read = 0; read < 10; ++read) {
        const auto value = stringValue(element);
        if (!value) {
            DebugLog::log(QStringLiteral("AX replace: value became unreadable after the write — assuming it landed"));
            return true;
        }
        const qint64 length = value->size();
        if (length == expected && start >= 0 && start + inserted.size() <= length
            && QStringView(*value).sliced(start, inserted.size()) == inserted) {
            if (read == 0)
                DebugLog::log(QStringLiteral("AX replace: confirmed immediately"));
            else
                DebugLog::log(QStringLiteral("AX replace: confirmed after %1 %2")
                                  .arg(read)
                                  .arg(read == 1 ? QStringLiteral("retry") : QStringLiteral("retries")));
            return true;
        }
        if (length != valueLength || start < 0 || length < start + replaced.size()
            || QStringView(*value).sliced(start, replaced.size()) != replaced) {
            DebugLog::log(
                QStringLiteral("AX replace: value changed but differs from the expected result — leaving it as is"));
            return true;
        }
        if (read == 9) {
            DebugLog::log(QStringLiteral("AX replace: value unchanged after the write — falling back"));
            return false;
        }
        ax().pause(50);
    }
    return false;
}

bool selectRange(qint64 location, qint64 length)
{
    if (location < 0)
        return false;
    const Element element = focused();
    if (!element)
        return false;
    const Range asked{location, length};
    const SelectionAnswer selected = askSelection(element, asked);
    if (selected.refused)
        return false;
    if (selected.took(asked))
        return true;
    DebugLog::log(QStringLiteral("select: the app did not take the exact range (asked %1, got %2)")
                      .arg(rangeText(asked), selected.shown ? rangeText(*selected.shown) : QStringLiteral("nil")));
    return false;
}

bool collapseSelectionIfNeeded()
{
    const Element element = focused();
    if (!element)
        return false;
    const auto range = selectedRange(element);
    if (!range || range->length <= 0)
        return false;
    DebugLog::log(
        QStringLiteral("replace: collapsing a live %1-unit selection before backspacing").arg(range->length));
    return collapseSelection(element, range->location + range->length);
}

} // namespace FocusedText
