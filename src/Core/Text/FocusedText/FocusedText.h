#pragma once

#include "Platform/Accessibility.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoroTask>

// The text field that has keyboard focus in the frontmost application, read and edited through the
// accessibility layer. Every operation is synchronous, keeps no state and may block on the target application
// (up to the 1-second messaging time-out per request), so none runs on the main thread: callers go through
// inBackground() and await. Offsets and lengths are UTF-16 code units; rectangles are global desktop points
// (origin top-left of the primary screen, y down). Any failed request counts as an absent value.
namespace FocusedText {

using Element = Accessibility::Element;
using Range = Accessibility::Range;

inline constexpr double messagingTimeout = 1.0;
inline constexpr qsizetype maxPrecedingRead = 600;
inline constexpr qsizetype maxFollowingRead = 400;

// Where the keyboard focus was when a field was read: keys meant for that field go only where it still is.
struct Focus
{
    Element element;   // null when no element had the focus (an application without accessibility)
    quint64 window = 0; // the active window; 0 when unknown
    friend bool operator==(const Focus &, const Focus &) = default;
};

struct Snapshot
{
    std::optional<QString> preceding;
    std::optional<QString> following;
    std::optional<qint64> caretLocation;
    bool isSecureField = false;
    bool isComposing = false;
    std::optional<QRectF> caretRect;
    QString caretSource = QStringLiteral("none");
    std::optional<QRectF> windowRect;
    bool editable = true;
    bool caretUnreliable = false;
    bool caretAssumed = false;
    Focus focus;
    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

// The selection the application really made when asked to select the run before the caret.
struct SelectionHold
{
    Range range;
    friend bool operator==(const SelectionHold &, const SelectionHold &) = default;
};

// Where the expected text really starts.
struct Located
{
    enum class Kind { At, Mismatch, Unavailable };
    Kind kind = Kind::Unavailable;
    qint64 location = 0; // with At
    static Located at(qint64 location) { return {Kind::At, location}; }
    static Located mismatch() { return {Kind::Mismatch, 0}; }
    static Located unavailable() { return {Kind::Unavailable, 0}; }
    friend bool operator==(const Located &, const Located &) = default;
};

enum class MatchOutcome { Match, Mismatch, Unknown };
// Unsettled: the write failed but the field may hold part of it (or take it late); nothing may edit it again.
enum class ReplaceOutcome { Replaced, NotWritable, Mismatch, Unsettled };

struct UnderlineSpan
{
    double minX = 0;
    double maxX = 0;
    double bottom = 0;
    friend bool operator==(const UnderlineSpan &, const UnderlineSpan &) = default;
};

struct Underline
{
    QList<UnderlineSpan> spans; // at most 6, top line first
    QString path;               // "ax-range", "ax-char", "marker" or "none"
};

struct CaretLocation
{
    qint64 location = 0;
    bool assumed = false;
};

// --- Entry points (the steps they are built from are in FocusedTextInternal.h) ---
// The system-wide element with the messaging time-out set; null when the process is not trusted.
Element systemWide();
Element focusedElement(const Element &systemWide);
std::optional<Range> selectedRange(const Element &element);
bool collapseSelection(const Element &element, qint64 location);
std::optional<QRectF> elementFrame(const Element &element);
std::optional<CaretLocation> caretLocationDetailed(const Element &element);

Snapshot read();

std::optional<SelectionHold> selectPreceding(qint64 utf16Count);
ReplaceOutcome replacePreceding(const QString &target, const QString &replacement, qint64 after);
// The run before the caret selected through the accessibility layer, for keys to type the replacement over
// it, where the field takes no accessibility write: expected is the value once that is done. None when the
// field does not hold the run or does not take that exact selection (the caret is then put back).
struct TypingOver
{
    qint64 start = 0;
    QString expected;
};
std::optional<TypingOver> selectForTyping(const QString &target, const QString &replacement, qint64 after);
// Whether the field came to hold what typing over the run should give, waiting up to a second for it.
MatchOutcome confirmTyped(const TypingOver &typing);
std::optional<QString> textInRange(const Element &element, qint64 location, qint64 length);
MatchOutcome precedingMatches(const QString &expected, qint64 after);
Located locatePreceding(const QString &expected, qint64 after);
// Like locatePreceding, but around a known start instead of the caret (which an edit may have moved).
Located locateAround(const QString &expected, qint64 start);
bool selectRange(qint64 location, qint64 length);
MatchOutcome textMatches(const QString &expected, qint64 location);
// Whether expected still ends `after` units past the caret, the caret read before and after the text so that
// a key the user typed meanwhile shows; the last look before keys delete by count.
MatchOutcome stillBeforeCaret(const QString &expected, qint64 after);
bool collapseSelectionIfNeeded();

Underline underlineSpansOfPreceding(qint64 utf16Count, qint64 skippingTrailing, qint64 extendingAfter,
                                    const std::optional<QString> &expecting);

} // namespace FocusedText
