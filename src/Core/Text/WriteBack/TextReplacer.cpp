#include "TextReplacer.h"

#include "Support/DebugLog.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/FocusedText/FocusedTextSupport.h"
#include "Core/Text/WriteBack/KeptPrimarySelection.h"
#include "Core/Text/WriteBack/TextReplacerRoutines.h"
#include "Platform/Accessibility.h"
#include "Support/Graphemes.h"
#include "Support/InBackground.h"
#include "Support/UserDefaults.h"

namespace TextReplacer {

namespace {

QCoro::Task<Method> keyboardPath(const QString &original, const QString &with, qsizetype after, bool modelSafeSelection,
                                 bool retypeOnly, const std::optional<QString> &bundleID, UserDefaults &store,
                                 KeyTrail &trail)
{
    if (co_await focusMoved(trail))
        co_return Method::failed;
    const FocusedText::MatchOutcome match = co_await inBackground(
        [&] { return FocusedText::precedingMatches(original, after); });
    if (match == FocusedText::MatchOutcome::Mismatch) {
        DebugLog::log(QStringLiteral("keyboard replace: text before the caret is no longer the target — aborting"));
        co_return Method::aborted;
    }
    {
        auto result =
            co_await backspaceAndInsert(original, with, after, modelSafeSelection, retypeOnly, bundleID, store, trail);
        co_return result;
    }
}

// Keys would land inside the live composition.
Outcome declineComposing(bool blind, bool keyboard, const std::optional<QString> &bundleID)
{
    DebugLog::log(QStringLiteral("apply: IME composing + keystroke path — declined (blind=%1 keyboard=%2 app=%3)")
                      .arg(blind ? QStringLiteral("true") : QStringLiteral("false"),
                           keyboard ? QStringLiteral("true") : QStringLiteral("false"),
                           bundleID.value_or(QStringLiteral("?"))));
    return Outcome{Method::aborted, false, true};
}

} // namespace

QString methodName(Method method)
{
    switch (method) {
    case Method::accessibility:
        return QStringLiteral("accessibility");
    case Method::keyboard:
        return QStringLiteral("keyboard");
    case Method::aborted:
        return QStringLiteral("aborted");
    case Method::failed:
        break;
    }
    return QStringLiteral("failed");
}

std::optional<CaretSplit> caretSplit(const QString &original, qsizetype after)
{
    if (after < 0 || after > original.size())
        return std::nullopt;
    const qsizetype split = original.size() - after;
    if (!Graphemes::boundaries(original).contains(split))
        return std::nullopt;
    return CaretSplit{original.left(split), original.mid(split)};
}

QCoro::Task<void> wait(qint64 ms)
{
    co_await inBackground([&] { EventTap::shared().pace(int(ms)); });
}

QCoro::Task<Outcome> replace(const Request &requestArgument)
{
    // Copied before the first suspension: a caller may let its request go while the task runs.
    const Request request = requestArgument;
    const QString &original = request.original;
    const QString &with = request.with;
    const qsizetype after = request.after;
    const std::optional<QString> &bundleID = request.bundleID;
    UserDefaults &store = request.defaults ? *request.defaults : UserDefaults::standard();
    const bool preferKeyboard = request.preferKeyboard || takesOnlyKeys(store, bundleID);
    if (request.composing && (preferKeyboard || request.blind))
        co_return declineComposing(request.blind, preferKeyboard, bundleID);
    if (original.isEmpty() || with.isEmpty())
        co_return Outcome{};
    const bool modelSafeSelection = bundleID && bundleList(store, selectionUnsafeList).contains(*bundleID);
    beginEdit(bundleID);
    KeyTrail trail;
    trail.userKeysSince = EventTap::shared().userKeyPresses();
    trail.focus = request.focus;
    Method method = Method::failed;
    if (request.blind) {
        method = co_await keepingPrimarySelection([&] { return blindKeyReplace(original, with, after, trail); });
    } else {
        if (!preferKeyboard) {
            const FocusedText::ReplaceOutcome written = co_await inBackground(
                [&] { return FocusedText::replacePreceding(original, with, after); });
            switch (written) {
            case FocusedText::ReplaceOutcome::Replaced:
                if (request.composing)
                    scheduleComposingWatch(with, bundleID);
                co_return Outcome{Method::accessibility, false};
            case FocusedText::ReplaceOutcome::Mismatch:
                co_return Outcome{Method::aborted, false};
            case FocusedText::ReplaceOutcome::Unsettled:
                // The field may hold part of the write or get it late: keys now could edit it a second time.
                co_return Outcome{Method::failed, true};
            case FocusedText::ReplaceOutcome::NotWritable:
                break;
            }
            if (request.composing) {
                DebugLog::log(QStringLiteral("AX replace unavailable while an input method is composing — no keys sent"));
                co_return declineComposing(false, false, bundleID);
            }
            // One selection and one burst of keys: the field never shows a half-edited run, and nothing is
            // deleted by a count that a late caret could misplace. Not where selection edits get undone.
            if (!modelSafeSelection) {
                if (const std::optional<Method> typed =
                        co_await keepingPrimarySelection([&] { return typeOver(original, with, after, trail); }))
                    co_return Outcome{*typed, *typed != Method::accessibility && *typed != Method::keyboard && trail.posted};
            }
            DebugLog::log(QStringLiteral("AX replace unavailable — falling back to backspace + synthesized keys"));
        }
        method = co_await keepingPrimarySelection([&] {
            return keyboardPath(original, with, after, modelSafeSelection, request.retypeOnly, bundleID, store, trail);
        });
    }
    // An application whose text only keys could change is written with keys from the start next time.
    if (method == Method::keyboard && bundleID)
        addToBundleList(store, keyboardOnlyList, *bundleID);
    co_return Outcome{method, method != Method::keyboard && trail.posted};
}

QCoro::Task<Method> blindKeyReplace(const QString &original, const QString &text, qsizetype after, KeyTrail &trail)
{
    const auto split = caretSplit(original, after);
    if (!split)
        co_return Method::failed;
    if (!Accessibility::shared().isProcessTrusted(false) || original.isEmpty())
        co_return Method::failed;
    if (EventTap::shared().isSecureInputEnabled()) {
        DebugLog::log(QStringLiteral("replace: secure event input enabled — synthesized keys will be dropped"));
        co_return Method::failed;
    }
    if (co_await focusMoved(trail))
        co_return Method::failed;
    if (FocusedTextSupport::testerMode())
        DebugLog::log(QStringLiteral("insert(blind): replacing \"%1\" with \"%2\"").arg(original, text));
    const QList<TextRun::Segment> segments = TextRun::editSegments(original, text);
    if (segments.isEmpty()) {
        DebugLog::log(QStringLiteral("insert(blind): nothing to change"));
        co_return Method::keyboard;
    }
    if (segments.size() <= segmentLimit) {
        DebugLog::log(QStringLiteral("insert(blind): segmented edit — %1 segment(s)").arg(segments.size()));
        const bool done = co_await applyModelSafeSegments(segments, original, text,
                                                          int(Graphemes::count(split->tail)), std::nullopt, trail);
        co_return done ? Method::keyboard : Method::failed;
    }
    const int headCount = int(Graphemes::count(split->head));
    const int tailCount = int(Graphemes::count(split->tail));
    DebugLog::log(QStringLiteral("insert(blind): deleting %1+%2 graphemes, typing %3 (%4 segments is too many)")
                      .arg(headCount)
                      .arg(tailCount)
                      .arg(Graphemes::count(text))
                      .arg(segments.size()));
    const Retyped retyped = co_await deleteAndType(headCount, tailCount, text, QStringLiteral("insert(blind)"), trail);
    co_return retyped == Retyped::failed ? Method::failed : Method::keyboard;
}

} // namespace TextReplacer
