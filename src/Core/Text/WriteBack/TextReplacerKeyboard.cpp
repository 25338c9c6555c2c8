/*
 * Replaces the run around the caret with key events, changing as little of it as it can.
 * backspaceAndInsert checks the preconditions and locates the run; a located run goes to
 * segmentedEdit, and when that gives no result, or the run was not located, fullRetype deletes and
 * types it whole through deleteAndType. The send routines carry the keys to the pool and record in
 * the shared KeyTrail that something went out. The checks come before the first delete, because
 * keys already posted are not taken back here.
 */
#include "Support/DebugLog.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/FocusedText/FocusedTextSupport.h"
#include "Core/Text/WriteBack/TextReplacerRoutines.h"
#include "Platform/Accessibility.h"
#include "Support/Graphemes.h"
#include "Support/InBackground.h"

namespace TextReplacer {

namespace {

enum class Press { arrowLeft, arrowRight, shiftLeft, backspace, forwardDelete };

// Runs on a pool thread and blocks it while posting. posted receives the number of key downs that
// went out, also when the answer is false.
bool postPresses(Press press, int count, int *posted, const std::optional<quint64> &userKeysSince)
{
    switch (press) {
    case Press::arrowLeft:
        return postArrows(leftArrowKey, count, posted, userKeysSince);
    case Press::arrowRight:
        return postArrows(rightArrowKey, count, posted, userKeysSince);
    case Press::shiftLeft:
        return postShiftLefts(count, posted, userKeysSince);
    case Press::backspace:
        return postBackspaces(count, posted, userKeysSince);
    case Press::forwardDelete:
        break;
    }
    return postForwardDeletes(count, posted, userKeysSince);
}

// The trail is written after the await, not by the pool thread. If the third of five presses is
// refused, posted is 2: the answer is false, yet trail.posted becomes true, since the text may
// have changed.
QCoro::Task<bool> sendCounted(Press press, int count, KeyTrail &trail)
{
    int posted = 0;
    const bool done = co_await inBackground(
        [&] { return postPresses(press, count, &posted, trail.userKeysSince); });
    if (posted > 0)
        trail.posted = true;
    co_return done;
}

} // namespace

// Any key code other than leftArrowKey is sent as a right arrow.
QCoro::Task<bool> sendArrows(qint64 keyCode, int count, KeyTrail &trail)
{
    const bool done = co_await sendCounted(keyCode == leftArrowKey ? Press::arrowLeft : Press::arrowRight, count, trail);
    co_return done;
}

QCoro::Task<bool> sendShiftLefts(int count, KeyTrail &trail)
{
    const bool done = co_await sendCounted(Press::shiftLeft, count, trail);
    co_return done;
}

QCoro::Task<bool> sendBackspaces(int count, KeyTrail &trail)
{
    const bool done = co_await sendCounted(Press::backspace, count, trail);
    co_return done;
}

QCoro::Task<bool> sendForwardDeletes(int count, KeyTrail &trail)
{
    const bool done = co_await sendCounted(Press::forwardDelete, count, trail);
    co_return done;
}

QCoro::Task<bool> sendUnicode(const QString &text, KeyTrail &trail, QString *unsent)
{
    int posted = 0;
    const bool done = co_await inBackground([&] { return typeUnicode(text, &posted, trail.userKeysSince); });
    if (posted > 0)
        trail.posted = true;
    if (unsent) {
        // The text is cut again with the same function and chunk size as typeUnicode uses, so
        // posted is an index into this list. With three chunks and one posted, unsent is the
        // second and third joined. A different chunk size here would lose or repeat text.
        const QStringList chunks = graphemeChunks(text, unicodeChunkClusters);
        *unsent = done ? QString() : chunks.mid(posted).join(QString());
    }
    co_return done;
}

namespace {

// The located run edited piece by piece; none when the whole run is to be retyped instead.
QCoro::Task<std::optional<Method>> segmentedEdit(const QString &original, const QString &text, qsizetype after, qint64 start,
                                                 int tailCount, bool modelSafeSelection,
                                                 const std::optional<QString> &bundleID, UserDefaults &store,
                                                 KeyTrail &trail)
{
    const QList<TextRun::Segment> segments = TextRun::editSegments(original, text);
    const qsizetype n = segments.size();
    // Stays empty when there are too many segments or when applyAXSegments answers retype; the
    // caller then retypes the whole run. With segmentLimit at 12, twelve segments are still edited
    // one by one and thirteen are not.
    std::optional<Method> result;
    bool applied = false;
    if (n == 0) {
        DebugLog::log(modelSafeSelection ? QStringLiteral("insert: model-safe mode — nothing to change")
                                         : QStringLiteral("insert: nothing to change"));
        result = Method::keyboard;
    } else if (n > segmentLimit) {
        DebugLog::log(modelSafeSelection
                          ? QStringLiteral("insert: model-safe mode — full retype (%1 segments is too many)").arg(n)
                          : QStringLiteral("insert: full retype (%1 segments is too many)").arg(n));
    } else if (modelSafeSelection) {
        applied = co_await applyModelSafeSegments(segments, original, text, tailCount, start, trail);
        if (!applied)
            result = Method::failed;
    } else {
        // start goes in twice: by value as the place to edit, and by reference as the base, which
        // may come back changed. The checks below use the updated value.
        const SegmentApplyResult done = co_await applyAXSegments(segments, start, original, text, after, trail, start);
        applied = done == SegmentApplyResult::applied;
        if (done == SegmentApplyResult::failed)
            result = Method::failed;
    }
    if (applied) {
        // Only a definite mismatch is a failure. A field that cannot be read back still counts as
        // edited, and the later checks are scheduled for it.
        if (co_await verifyInsertion(text, start) == FocusedText::MatchOutcome::Mismatch) {
            result = Method::failed;
        } else {
            schedulePostChecks(text, start, bundleID, store);
            result = Method::keyboard;
        }
    }
    co_return result;
}

QCoro::Task<Method> fullRetype(const QString &original, const QString &text, qsizetype after, int headCount,
                               int tailCount, KeyTrail &trail)
{
    // With text selected, the first delete would take the selection instead of one character, and
    // the counts would no longer fit.
    co_await inBackground([&] { return FocusedText::collapseSelectionIfNeeded(); });
    // The deletes go by count from the caret: a key the user typed since the run was found would be deleted
    // in its place.
    const FocusedText::MatchOutcome still =
        co_await inBackground([&] { return FocusedText::stillBeforeCaret(original, after); });
    if (still == FocusedText::MatchOutcome::Mismatch) {
        DebugLog::log(QStringLiteral("insert: the text before the caret changed before deleting — aborting"));
        co_return Method::aborted;
    }
    // The text may be unreadable here: then the focus alone tells that the keys still reach the field.
    if (co_await focusMoved(trail))
        co_return Method::failed;
    // A pasted remainder is reported as keyboard at once, without the check of the landed text
    // below; that check runs only when all of the text was typed.
    const Retyped retyped = co_await deleteAndType(headCount, tailCount, text, QStringLiteral("insert"), trail);
    if (retyped != Retyped::typed)
        co_return retyped == Retyped::pasted ? Method::keyboard : Method::failed;
    // Keys that did not make the text (a menu took them, the field changed under them) are no conversion.
    const FocusedText::MatchOutcome landed = co_await logInsertion(text);
    co_return landed == FocusedText::MatchOutcome::Mismatch ? Method::failed : Method::keyboard;
}

} // namespace

QCoro::Task<Retyped> deleteAndType(int headCount, int tailCount, const QString &text, const QString &logPrefix,
                                   KeyTrail &trail)
{
    // Forward deletes leave the caret where it is, so the tail can go first and the head count
    // still holds. With the caret after "wor" in "world", two forward deletes and then three
    // backspaces remove the word. If either step stops early, nothing is typed.
    if (tailCount > 0 && !co_await sendForwardDeletes(tailCount, trail))
        co_return Retyped::failed;
    if (!co_await sendBackspaces(headCount, trail))
        co_return Retyped::failed;
    QString unsent;
    if (co_await sendUnicode(text, trail, &unsent))
        co_return Retyped::typed;
    // Typing also stops when the user presses a key. Pasting the rest then would mix it with the
    // user's own input, so this case fails without a paste.
    if (trail.userTyped())
        co_return Retyped::failed;
    DebugLog::log(QStringLiteral("%1: unicode key events unavailable — falling back to ⌘V").arg(logPrefix));
    // Chunks that were typed stay typed; only the rest is pasted, so nothing lands twice.
    const bool pasted = co_await pasteViaClipboard(unsent, trail);
    co_return pasted ? Retyped::pasted : Retyped::failed;
}

QCoro::Task<Method> backspaceAndInsert(const QString &original, const QString &text, qsizetype after, bool modelSafeSelection,
                                       bool retypeOnly, const std::optional<QString> &bundleID, UserDefaults &store,
                                       KeyTrail &trail)
{
    const auto split = caretSplit(original, after);
    if (!split)
        co_return Method::failed;
    // Deletes are counted in graphemes, not UTF-16 units: an "e" with a combining accent is two
    // units but one press. Counting units would delete text beyond the run.
    const int headCount = int(Graphemes::count(split->head));
    const int tailCount = int(Graphemes::count(split->tail));
    if (!Accessibility::shared().isProcessTrusted(false) || original.isEmpty())
        co_return Method::failed;
    DebugLog::log(QStringLiteral("insert: deleting %1 graphemes (%2 utf16), typing %3 graphemes (%4 utf16)")
                      .arg(Graphemes::count(original))
                      .arg(original.size())
                      .arg(Graphemes::count(text))
                      .arg(text.size()));
    if (FocusedTextSupport::testerMode())
        DebugLog::log(QStringLiteral("insert: replacing \"%1\" with \"%2\"").arg(original, text));
    // Checked before any key goes out, so the field is still unchanged when this fails.
    if (EventTap::shared().isSecureInputEnabled()) {
        DebugLog::log(QStringLiteral("replace: secure event input enabled — synthesized keys will be dropped"));
        co_return Method::failed;
    }
    std::optional<Method> edited;
    // With retypeOnly the run is not located here, and the check before the caret in fullRetype is
    // the one that guards the deletes.
    if (!retypeOnly) {
        const FocusedText::Located located = co_await inBackground(
            [&] { return FocusedText::locatePreceding(original, after); });
        // A mismatch aborts with nothing sent. Any kind other than Mismatch and At leaves edited
        // empty and leads to the full retype.
        if (located.kind == FocusedText::Located::Kind::Mismatch) {
            DebugLog::log(
                QStringLiteral("insert: aborted before touching anything — the target is not where it should be"));
            co_return Method::aborted;
        }
        if (located.kind == FocusedText::Located::Kind::At)
            edited = co_await segmentedEdit(original, text, after, located.location, tailCount, modelSafeSelection,
                                            bundleID, store, trail);
    }
    if (edited)
        co_return *edited;
    const Method retyped = co_await fullRetype(original, text, after, headCount, tailCount, trail);
    co_return retyped;
}

} // namespace TextReplacer
