#include "CandidateCycle.h"

#include "Core/Bridge/BrowserBridge.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Conversion/CapsuleMessages.h"
#include "Core/Conversion/CloudConvert.h"
#include "Core/Conversion/LogText.h"
#include "Core/Conversion/PageText.h"
#include "Core/Conversion/RequestBuilder.h"
#include "Core/Conversion/RunMarker.h"
#include "Core/Conversion/UserEdits.h"
#include "Core/Text/Typing/InputSource.h"
#include "Support/Clock.h"
#include "Support/DebugLog.h"
#include "Support/InBackground.h"

namespace {

constexpr int outcomeReasonCharacters = 24;

} // namespace

CandidateCycle::CandidateCycle(Services services)
    : m_bridge(services.bridge), m_cloud(services.cloud), m_requests(services.requests), m_marker(services.marker),
      m_messages(services.messages), m_writer(services.writer), m_reporter(services.reporter),
      m_clock(services.clock), m_edits(services.edits)
{
}

bool CandidateCycle::isOpen() const
{
    return m_last && m_last->at.msecsTo(m_clock.now()) < windowMs;
}

void CandidateCycle::end(const QString &reason)
{
    if (!m_last)
        return;
    DebugLog::log(QStringLiteral("cycle state dropped: user input since the conversion (%1)").arg(reason));
    const LastConversion dropped = *std::exchange(m_last, std::nullopt);
    recordOutcome(dropped, reason);
}

// The new entry when it landed; after a write that stopped part-way, both texts the field may show; nothing
// after any other ending, or when the user edited meanwhile (that would have ended the cycle).
void CandidateCycle::keep(LastConversion record, ResultWriter::Outcome outcome, int startGeneration,
                          const QString &previous)
{
    m_last.reset();
    if (m_edits.since(startGeneration))
        return;
    if (ResultWriter::succeeded(outcome)) {
        record.unsettled = false;
        record.previous.clear();
    } else if (outcome == ResultWriter::Outcome::unsettled) {
        record.unsettled = true;
        record.previous = previous;
    } else {
        return;
    }
    record.at = m_clock.now();
    m_last = std::move(record);
}

QCoro::Task<CandidateCycle::Step> CandidateCycle::step(LastConversion from)
{
    if (from.unsettled) {
        const Step putBack = co_await putBackTyped(std::move(from));
        co_return putBack;
    }
    const int startGeneration = m_edits.generation;
    LastConversion working = from;
    working.index = from.index + 1;
    if (working.index > working.candidates.size()) {
        if (working.candidates.size() < refetchLimit) {
            DebugLog::log(QStringLiteral("cycle: exhausted — asking for more candidates"));
            m_reporter.record(QStringLiteral("convert.reconvert"),
                              {{QStringLiteral("app"), LogText::orQuestionMark(from.targetBundleID)},
                               {QStringLiteral("candidates"), qint64(from.candidates.size())},
                               {QStringLiteral("mode"), TextRun::modeName(from.mode)}});
            co_await refetch(std::move(from));
            co_return Step{};
        }
        working.index = 0;
    }
    const QString entry = working.entry(working.index);
    const QString expected = from.inserted + from.trailing;

    const FocusedText::Snapshot snapshot = co_await inBackground([] { return FocusedText::read(); });
    if (!from.viaBridgeOwner && snapshot.preceding) {
        if (!snapshot.preceding->endsWith(expected)) {
            DebugLog::log(QStringLiteral("cycle aborted: caret no longer follows the previous result"));
            m_last.reset();
            co_return Step{snapshot};
        }
    } else if (from.viaBridgeOwner && from.targetBundleID) {
        const std::optional<BrowserBridge::PrecedingSource> page = co_await m_bridge.precedingSource(*from.targetBundleID);
        if (page && !page->composing && !PageText::endsWith(page->text, expected)) {
            DebugLog::log(QStringLiteral("cycle aborted: the pane no longer ends with the previous result"));
            m_last.reset();
            co_return Step{FocusedText::Snapshot{}};
        }
    }

    // Keys typed or a click while the field was read: the caret may be elsewhere now, so write nothing.
    if (m_edits.since(startGeneration)) {
        DebugLog::log(QStringLiteral("cycle: text touched during the step (%1) — nothing written").arg(m_edits.lastReason));
        m_last.reset();
        co_return Step{};
    }

    const QString replacement = entry + from.trailing;
    const ResultWriter::Outcome outcome = co_await applyAgain(from, expected, replacement, snapshot);
    working.inserted = entry;
    keep(std::move(working), outcome, startGeneration, from.inserted);
    co_return Step{};
}

// After a write that stopped part-way the field shows the attempted text, what stood before it, or a mix that
// cannot be told apart. Where it shows one of the two, this press puts the typed text back; otherwise the
// press converts what is there, as after any other change.
QCoro::Task<CandidateCycle::Step> CandidateCycle::putBackTyped(LastConversion from)
{
    const int startGeneration = m_edits.generation;
    m_last.reset();
    std::optional<QString> preceding;
    FocusedText::Snapshot snapshot;
    if (from.viaBridgeOwner && from.targetBundleID) {
        const std::optional<BrowserBridge::PrecedingSource> page = co_await m_bridge.precedingSource(*from.targetBundleID);
        if (page && !page->composing)
            preceding = PageText::normalised(page->text);
    } else {
        snapshot = co_await inBackground([] { return FocusedText::read(); });
        if (snapshot.preceding && !snapshot.caretAssumed)
            preceding = *snapshot.preceding;
    }
    const auto shows = [&](const QString &entry) {
        const QString text = entry + from.trailing;
        return preceding && preceding->endsWith(from.viaBridgeOwner ? PageText::normalised(text) : text);
    };
    std::optional<QString> standing;
    if (shows(from.inserted))
        standing = from.inserted;
    else if (shows(from.previous))
        standing = from.previous;
    if (!standing) {
        DebugLog::log(QStringLiteral("cycle: the field shows neither the attempted nor the earlier text — converting "
                                     "what is there"));
        co_return Step{from.viaBridgeOwner ? FocusedText::Snapshot{} : snapshot};
    }
    if (m_edits.since(startGeneration)) {
        DebugLog::log(QStringLiteral("cycle: text touched during the step (%1) — nothing written").arg(m_edits.lastReason));
        co_return Step{};
    }

    LastConversion typed = from;
    typed.index = int(from.candidates.size());
    typed.inserted = from.original;
    if (*standing == from.original) {
        DebugLog::log(QStringLiteral("cycle: the typed text is in place — nothing to put back"));
        keep(std::move(typed), ResultWriter::Outcome::accessibility, startGeneration, QString());
        co_return Step{};
    }
    DebugLog::log(QStringLiteral("cycle: putting the typed text back"));
    const QString replacement = from.original + from.trailing;
    const QString replaced = *standing + from.trailing;
    const ResultWriter::Outcome outcome = co_await applyAgain(from, replaced, replacement, snapshot);
    keep(std::move(typed), outcome, startGeneration, *standing);
    co_return Step{};
}

QCoro::Task<void> CandidateCycle::refetch(LastConversion from)
{
    const int startGeneration = m_edits.generation;
    const FocusedText::Snapshot snapshot = co_await inBackground([] { return FocusedText::read(); });
    co_await markInserted(from, snapshot);
    m_messages.showWorking(CaretPlace::of(snapshot));

    CloudConvert::Request request = m_requests.requestFor(from, InputSource::isASCIIMode());
    const CloudConvert::Result result = co_await m_cloud.convert(std::move(request));

    const bool touched = m_edits.since(startGeneration);
    if (touched || result.kind != CloudConvert::Result::Kind::candidates) {
        if (touched)
            DebugLog::log(QStringLiteral("cycle: text touched while refetching (%1) — result discarded").arg(m_edits.lastReason));
        else
            DebugLog::log(QStringLiteral("cycle: refetch failed — staying on the current text"));
        m_marker.finish(TargetUnderline::Outcome::quiet);
        co_await m_marker.releaseSelection();
        m_messages.hide();
        m_last.reset();
        if (!touched) {
            // The typed text stays in the field; the next press asks the service again.
            LastConversion stored = from;
            stored.index = int(stored.candidates.size());
            stored.inserted = stored.original;
            stored.at = m_clock.now();
            m_last = stored;
        }
        co_return;
    }

    LastConversion working = extendedBy(from, result.candidates);
    m_marker.finish(TargetUnderline::Outcome::success);
    co_await m_marker.releaseSelection();
    if (m_edits.since(startGeneration)) {
        DebugLog::log(QStringLiteral("cycle: text touched while refetching (%1) — result discarded").arg(m_edits.lastReason));
        m_messages.hide();
        m_last.reset();
        co_return;
    }
    const QString expected = from.inserted + from.trailing;
    const QString replacement = working.inserted + from.trailing;
    const ResultWriter::Outcome outcome = co_await applyAgain(from, expected, replacement, snapshot);
    keep(std::move(working), outcome, startGeneration, from.inserted);
}

// Marks what the last write left in the field, where the field still shows it or a page may.
QCoro::Task<void> CandidateCycle::markInserted(const LastConversion &from, const FocusedText::Snapshot &snapshot)
{
    RunMarker::Run inserted{.text = from.inserted,
                            .trailingCount = from.trailing.size(),
                            .bundleID = from.targetBundleID,
                            .composing = snapshot.isComposing};
    if (from.viaBridgeOwner) {
        inserted.composing = false;
        inserted.viaBridgeOwner = true;
        co_await m_marker.hold(std::move(inserted));
    } else if (snapshot.preceding && snapshot.preceding->endsWith(from.inserted + from.trailing)) {
        inserted.allowSelection = true;
        co_await m_marker.hold(std::move(inserted));
    } else if (!snapshot.preceding && from.targetBundleID && m_bridge.mightServe(*from.targetBundleID)) {
        co_await m_marker.hold(std::move(inserted));
    }
}

// The cycle with the candidates it had not offered yet appended, standing on the first of them; on its first
// candidate again when the service had nothing new. inserted is the entry to write.
LastConversion CandidateCycle::extendedBy(const LastConversion &from, const QStringList &candidates) const
{
    QStringList fresh;
    for (const QString &candidate : candidates) {
        if (!from.candidates.contains(candidate) && candidate != from.original)
            fresh.append(candidate);
    }
    LastConversion working = from;
    if (!fresh.isEmpty()) {
        DebugLog::log(QStringLiteral("cycle: got %1 new candidate(s)").arg(fresh.size()));
        if (DebugLog::mayQuoteUserText())
            DebugLog::logUserText(QStringLiteral("cycle: new candidates=") + LogText::quotedList(fresh));
        working.index = int(from.candidates.size());
        working.candidates = from.candidates + fresh;
        working.inserted = fresh.first();
    } else {
        DebugLog::log(QStringLiteral("cycle: no new candidate — wrapping to the first"));
        working.index = 0;
        working.inserted = working.candidates.value(0);
    }
    return working;
}

QCoro::Task<ResultWriter::Outcome> CandidateCycle::applyAgain(const LastConversion &from, const QString &original,
                                                              const QString &with,
                                                              const FocusedText::Snapshot &snapshot)
{
    // What the bridge's owner has is not what the accessibility layer shows: neither its caret nor its focus.
    const TextReplacer::Request write{.original = original,
                                      .with = with,
                                      .bundleID = from.targetBundleID,
                                      .preferKeyboard = from.viaBridgeOwner,
                                      .blind = from.blindKeys,
                                      .focus = from.viaBridgeOwner ? FocusedText::Focus{} : snapshot.focus};
    const std::optional<QRectF> caretRect = from.viaBridgeOwner ? std::nullopt : snapshot.caretRect;
    const CaretPlace place{caretRect, QStringLiteral("none"), std::nullopt};
    const ResultWriter::Outcome outcome = co_await m_writer.write(write, place);
    co_return outcome;
}

void CandidateCycle::recordOutcome(const LastConversion &dropped, const QString &reason)
{
    // No one knows what a write that stopped part-way left in the field.
    if (dropped.unsettled)
        return;
    const QString outcome = dropped.inserted == dropped.original ? QStringLiteral("reverted")
                            : dropped.index != 0                 ? QStringLiteral("pickedOther")
                                                                 : QStringLiteral("kept");
    m_reporter.record(QStringLiteral("convert.outcome"),
                      {{QStringLiteral("outcome"), outcome},
                       {QStringLiteral("index"), qint64(dropped.index)},
                       {QStringLiteral("candidates"), qint64(dropped.candidates.size())},
                       {QStringLiteral("app"), LogText::orQuestionMark(dropped.targetBundleID)},
                       {QStringLiteral("mode"), TextRun::modeName(dropped.mode)},
                       {QStringLiteral("secondsAfter"), dropped.at.secsTo(m_clock.now())},
                       {QStringLiteral("reason"), reason.left(outcomeReasonCharacters)}});
}
