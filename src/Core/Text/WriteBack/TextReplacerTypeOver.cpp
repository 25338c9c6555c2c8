#include "Support/DebugLog.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/WriteBack/TextReplacerRoutines.h"
#include "Support/InBackground.h"

namespace TextReplacer {

QCoro::Task<std::optional<Method>> typeOver(const QString &original, const QString &text, qsizetype after,
                                            KeyTrail &trail)
{
    // Keys that the system would drop: the keyboard path says so.
    if (EventTap::shared().isSecureInputEnabled())
        co_return std::nullopt;
    const std::optional<FocusedText::TypingOver> typing =
        co_await inBackground([&] { return FocusedText::selectForTyping(original, text, after); });
    if (!typing)
        co_return std::nullopt;
    DebugLog::log(QStringLiteral("AX replace: the app takes no write — typing over the selected run"));
    if (!co_await sendUnicode(text, trail)) {
        if (trail.posted)
            co_return Method::failed;
        // Nothing went out: the run is let go again for the keyboard path (and its paste fallback).
        co_await inBackground([&] { return FocusedText::collapseSelectionIfNeeded(); });
        co_return std::nullopt;
    }
    const FocusedText::MatchOutcome landed =
        co_await inBackground([&] { return FocusedText::confirmTyped(*typing); });
    switch (landed) {
    case FocusedText::MatchOutcome::Match:
        co_return Method::accessibility;
    case FocusedText::MatchOutcome::Unknown:
        DebugLog::log(QStringLiteral("insert: cannot verify here (the app does not expose its text)"));
        co_return Method::keyboard;
    case FocusedText::MatchOutcome::Mismatch:
        break;
    }
    co_return Method::failed;
}

} // namespace TextReplacer
