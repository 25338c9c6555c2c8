#include "Support/DebugLog.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/FocusedText/FocusedTextSupport.h"
#include "Core/Text/Rules/TextRun.h"
#include "Core/Text/WriteBack/TextReplacerRoutines.h"
#include "Support/InBackground.h"

namespace TextReplacer {

namespace {

QCoro::Task<bool> select(qint64 location, qint64 length)
{
    for (int attempt = 1;; ++attempt) {
        if (co_await inBackground(
                [&] { return FocusedText::selectRange(location, length); }))
            co_return true;
        if (attempt == 3)
            co_return false;
        co_await wait(60);
    }
}

// Clusters at the end of [from, to) that are whitespace, unless all of them are.
int keptWhitespace(const QList<QStringView> &clusters, int from, int to)
{
    int w = 0;
    for (int i = to - 1; i >= from; --i) {
        const QStringView cluster = clusters[i];
        if (!TextRun::isWhitespace(cluster.toUcs4().value(0)))
            break;
        ++w;
    }
    return w == to - from ? 0 : w;
}

// Where a segment sits in the field: its units, where typing goes (before the whitespace it keeps) and how
// wide that whitespace is.
struct Place
{
    qint64 start, end, typing, keptWidth;
};

// The run's characters with the unit offset at which each begins (and the end after the last).
struct RunCharacters
{
    QList<QStringView> clusters;
    QList<qint64> offset;

    explicit RunCharacters(const QString &original)
        : clusters(TextRun::characters(original))
        , offset{0}
    {
        for (const QStringView cluster : clusters)
            offset.append(offset.last() + cluster.size());
    }

    Place place(const TextRun::Segment &segment, qint64 b) const
    {
        const int e = segment.start + segment.length;
        const int w = keptWhitespace(clusters, segment.start, e);
        const qint64 keptWidth = offset[e] - offset[e - w];
        return Place{b + offset[segment.start], b + offset[e], b + offset[e] - keptWidth, keptWidth};
    }
};

// Nothing typed yet: the caret goes back where the user left it, so that a retype deletes the right text.
QCoro::Task<SegmentApplyResult> leaveUntyped(qint64 caretHome)
{
    const bool placed = co_await select(caretHome, 0);
    co_return placed ? SegmentApplyResult::retype : SegmentApplyResult::failed;
}

// Whether the caret goes to every segment's place, the last first, before anything is typed.
QCoro::Task<bool> probeSegments(const QList<TextRun::Segment> &segments, const RunCharacters &run, qint64 at)
{
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        const Place p = run.place(segments[i], at);
        const qint64 probe = segments[i].insert.isEmpty() ? p.start : p.typing;
        if (!co_await select(probe, 0)) {
            DebugLog::log(QStringLiteral("insert: caret probe failed at +%1 — leaving AX segments").arg(probe - at));
            co_return false;
        }
    }
    co_return true;
}

// Moving the caret can change a field (live previews, widgets that expand): the run is found again around
// where it was, since the caret no longer marks its end. None when it is gone.
QCoro::Task<std::optional<qint64>> runAfterProbing(const QString &original, qint64 at)
{
    const FocusedText::Located located =
        co_await inBackground([&] { return FocusedText::locateAround(original, at); });
    if (located.kind != FocusedText::Located::Kind::At) {
        DebugLog::log(QStringLiteral("insert: target vanished after probing (live preview?) — aborting untouched"));
        co_return std::nullopt;
    }
    if (located.location != at)
        DebugLog::log(QStringLiteral("insert: target moved %1 → %2 after probing (widget expansion?) — adjusting")
                          .arg(at)
                          .arg(located.location));
    co_return located.location;
}

} // namespace

QString describeSegments(const QList<TextRun::Segment> &segments)
{
    QStringList parts;
    for (const TextRun::Segment &segment : segments)
        parts.append(QStringLiteral("@%1 ×%2→\"%3\"").arg(segment.start).arg(segment.length).arg(segment.insert));
    return parts.join(QLatin1Char(' '));
}

QCoro::Task<SegmentApplyResult> applyAXSegments(const QList<TextRun::Segment> &segments, qint64 at, const QString &original,
                                                const QString &text, qsizetype after, KeyTrail &trail, qint64 &base)
{
    const RunCharacters run(original);
    const qint64 caretHome = at + original.size() - after;

    DebugLog::log(QStringLiteral("insert: AX segmented edit — %1 segment(s)").arg(segments.size()));
    if (FocusedTextSupport::testerMode())
        DebugLog::log(QStringLiteral("insert: segments = ") + describeSegments(segments));

    base = at;
    if (!co_await probeSegments(segments, run, at)) {
        const SegmentApplyResult left = co_await leaveUntyped(caretHome);
        co_return left;
    }
    const std::optional<qint64> found = co_await runAfterProbing(original, at);
    if (!found) {
        co_await leaveUntyped(caretHome);
        co_return SegmentApplyResult::failed;
    }
    base = *found;

    bool first = true;
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        const TextRun::Segment &segment = segments[i];
        const Place p = run.place(segment, base);
        if (segment.insert.isEmpty()) {
            if (!co_await select(p.start, p.end - p.start)) {
                if (first) {
                    const SegmentApplyResult left = co_await leaveUntyped(caretHome);
                    co_return left;
                }
                co_return SegmentApplyResult::failed;
            }
            first = false;
            co_await wait(20);
            if (!co_await sendBackspaces(1, trail))
                co_return SegmentApplyResult::failed;
            // The next selection goes over the accessibility bus: the application takes the key first.
            co_await wait(20);
            continue;
        }
        if (!co_await select(p.typing, 0)) {
            if (first) {
                const SegmentApplyResult left = co_await leaveUntyped(caretHome);
                co_return left;
            }
            co_return SegmentApplyResult::failed;
        }
        first = false;
        co_await wait(20);
        if (!co_await sendUnicode(segment.insert, trail))
            co_return SegmentApplyResult::failed;
        co_await wait(120);
        const qint64 insertWidth = segment.insert.size();
        if (p.keptWidth > 0) {
            if (!co_await select(p.typing + insertWidth, p.keptWidth) || !co_await sendBackspaces(1, trail))
                co_return SegmentApplyResult::failed;
            co_await wait(20);
        }
        if (p.typing > p.start) {
            if (!co_await select(p.start, p.typing - p.start) || !co_await sendBackspaces(1, trail))
                co_return SegmentApplyResult::failed;
            co_await wait(20);
        }
    }
    co_await wait(60);
    co_await select(base + text.size(), 0);
    co_return SegmentApplyResult::applied;
}

} // namespace TextReplacer
