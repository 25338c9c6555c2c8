#include "ResultWriter.h"

#include "Core/AppSettings.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Core/Conversion/CapsuleMessages.h"
#include "Core/Conversion/FrontApplication.h"
#include "Core/Conversion/LogText.h"
#include "Core/Conversion/PageText.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Platform/Workspace.h"
#include "Support/Clock.h"
#include "Support/DebugLog.h"
#include "Support/Graphemes.h"

namespace {

QString methodName(ResultWriter::Outcome outcome)
{
    return outcome == ResultWriter::Outcome::accessibility ? QStringLiteral("accessibility") : QStringLiteral("keyboard");
}

} // namespace

ResultWriter::ResultWriter(TypingTracker &tracker, BrowserBridge &bridge, CapsuleMessages &messages,
                           AppSettings &settings, Workspace &workspace, Clock &clock, UserDefaults *defaults)
    : m_tracker(tracker), m_bridge(bridge), m_messages(messages), m_settings(settings), m_workspace(workspace),
      m_clock(clock), m_defaults(defaults)
{
}

QCoro::Task<ResultWriter::Outcome> ResultWriter::write(const TextReplacer::Request &asked, const CaretPlace &place)
{
    // Copied before the first suspension, as the caller's request may go.
    TextReplacer::Request request = asked;
    const CaretPlace failurePlace = place;
    if (!request.bundleID)
        request.bundleID = FrontApplication::bundleID(m_workspace);
    request.defaults = m_defaults;
    const QString &text = request.with;
    const QString &replacing = request.original;
    const std::optional<QString> &target = request.bundleID;

    const qint64 started = m_clock.monotonicMs();
    const TextReplacer::Outcome replaced = co_await TextReplacer::replace(request);
    if (replaced.composingDeclined) {
        m_messages.show(QStringLiteral("toast.imeComposing"), failurePlace, false);
        co_return Outcome::declined;
    }

    if (replaced.method == TextReplacer::Method::aborted || replaced.method == TextReplacer::Method::failed) {
        const bool aborted = replaced.method == TextReplacer::Method::aborted;
        if (replaced.keysPosted) {
            DebugLog::log(QStringLiteral("replace: %1 after keys were sent — the text may be partly changed")
                              .arg(aborted ? QStringLiteral("aborted") : QStringLiteral("failed")));
            m_messages.show(QStringLiteral("toast.partlyChanged"), failurePlace, false);
            co_return Outcome::unsettled;
        }
        if (aborted)
            DebugLog::log(QStringLiteral("replace: aborted — target no longer matches, text left untouched"));
        else
            DebugLog::log(QStringLiteral("replace: failed (both AX and paste) — text left untouched"));
        m_messages.show(QStringLiteral("toast.failed"), failurePlace, false);
        co_return aborted ? Outcome::aborted : Outcome::failed;
    }

    const Outcome outcome =
        replaced.method == TextReplacer::Method::keyboard ? Outcome::keyboard : Outcome::accessibility;
    m_tracker.setBuffer(text);
    m_messages.finish();
    if (m_settings.soundEnabled())
        m_workspace.playSound(QStringLiteral("Pop"));
    DebugLog::log(QStringLiteral("converted %1 → %2 chars via %3 in %4ms (app=%5)")
                      .arg(Graphemes::count(replacing))
                      .arg(Graphemes::count(text))
                      .arg(methodName(outcome))
                      .arg(m_clock.monotonicMs() - started)
                      .arg(LogText::orQuestionMark(target)));
    if (target && m_bridge.mightServe(*target))
        co_await verifyViaBridge(text, *target);
    co_return outcome;
}

QCoro::Task<void> ResultWriter::verifyViaBridge(QString expected, QString bundleID)
{
    co_await m_clock.sleep(verifyDelayMs);
    const std::optional<QString> answer = co_await m_bridge.precedingText(expected.size(), bundleID);
    if (!answer) {
        DebugLog::log(QStringLiteral("verify: bridge did not answer — cannot tell whether it landed"));
        co_return;
    }
    if (PageText::normalised(*answer) == PageText::normalised(expected)) {
        DebugLog::log(QStringLiteral("verify: bridge confirms the replacement is in place"));
        co_return;
    }
    DebugLog::log(QStringLiteral("verify: bridge says the text differs (got %1 chars, expected %2) — likely a partial delete")
                      .arg(Graphemes::count(*answer))
                      .arg(Graphemes::count(expected)));
    if (DebugLog::mayQuoteUserText())
        DebugLog::logUserText(QStringLiteral("verify: got=%1 want=%2")
                                  .arg(LogText::quotedPeerText(*answer), LogText::quotedPeerText(expected)));
}
