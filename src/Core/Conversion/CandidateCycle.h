#pragma once

#include "Core/Conversion/LastConversion.h"
#include "Core/Conversion/ResultWriter.h"
#include "Core/Text/FocusedText/FocusedText.h"

#include <QString>
#include <optional>

#include <QCoroTask>

class BrowserBridge;
class CapsuleMessages;
class Clock;
class CloudConvert;
class ImproveReporter;
class RequestBuilder;
class RunMarker;
struct UserEdits;

// The cycle through a written result's candidates: what the last write left in the field, the repeated press
// that writes the next entry (the candidates, then the typed text), the request for more candidates once they
// are used up, and the typed text put back after a write that stopped part-way. It ends on the user's own edit
// or when the field no longer shows its entry. Main thread only.
class CandidateCycle
{
public:
    static constexpr qint64 windowMs = 20'000;
    static constexpr int refetchLimit = 8;

    struct Services
    {
        BrowserBridge &bridge;
        CloudConvert &cloud;
        const RequestBuilder &requests;
        RunMarker &marker;
        CapsuleMessages &messages;
        ResultWriter &writer;
        ImproveReporter &reporter;
        Clock &clock;
        const UserEdits &edits;
    };
    // How a press on the cycle ended: within the cycle, or with the field changed under it, so that the press
    // converts what the field shows (read into this snapshot; empty when a page has the keyboard).
    struct Step
    {
        std::optional<FocusedText::Snapshot> convertAfresh;
    };

    explicit CandidateCycle(Services services);

    const std::optional<LastConversion> &last() const { return m_last; }
    // A press this soon after the last write steps the cycle instead of converting.
    bool isOpen() const;
    void reset() { m_last.reset(); }
    // The user's own edit: the cycle ends and what the user kept is reported.
    void end(const QString &reason);
    // What the next press works from after a write of record.inserted that began at startGeneration; previous
    // stood in the field before it.
    void keep(LastConversion record, ResultWriter::Outcome outcome, int startGeneration, const QString &previous);

    QCoro::Task<Step> step(LastConversion from);

private:
    QCoro::Task<Step> putBackTyped(LastConversion from);
    QCoro::Task<void> refetch(LastConversion from);
    QCoro::Task<void> markInserted(const LastConversion &from, const FocusedText::Snapshot &snapshot);
    LastConversion extendedBy(const LastConversion &from, const QStringList &candidates) const;
    // A cycle step's write of with over original, into the field the step read.
    QCoro::Task<ResultWriter::Outcome> applyAgain(const LastConversion &from, const QString &original,
                                                  const QString &with, const FocusedText::Snapshot &snapshot);
    void recordOutcome(const LastConversion &dropped, const QString &reason);

    BrowserBridge &m_bridge;
    CloudConvert &m_cloud;
    const RequestBuilder &m_requests;
    RunMarker &m_marker;
    CapsuleMessages &m_messages;
    ResultWriter &m_writer;
    ImproveReporter &m_reporter;
    Clock &m_clock;
    const UserEdits &m_edits;

    std::optional<LastConversion> m_last;
};
