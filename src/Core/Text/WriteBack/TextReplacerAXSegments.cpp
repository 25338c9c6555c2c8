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
    const QList<QStringView> clusters = TextRun::characters(original);
    QList<qint64> offset{0};
    for (const QStringView cluster : clusters)
        offset.append(offset.last() + cluster.size());
    const qint64 caretHome = at + original.size() - after;

    DebugLog::log(QStringLiteral("insert: AX segmented edit — %1 segment(s)").arg(segments.size()));
    if (FocusedTextSupport::testerMode())
        DebugLog::log(QStringLiteral("insert: segments = ") + describeSegments(segments));

    struct Place
    {
        qint64 start, end, typing, keptWidth;
    };
    auto place = [&](const TextRun::Segment &segment, qint64 b) {
        const int e = segment.start + segment.length;
        const int w = keptWhitespace(clusters, segment.start, e);
        const qint64 keptWidth = offset[e] - offset[e - w];
        return Place{b + offset[segment.start], b + offset[e], b + offset[e] - keptWidth, keptWidth};
    };

    // Nothing typed yet: the caret goes back where the user left it, so that a retype deletes the right text.
    auto homeCaret = [&]() -> QCoro::Task<bool> {
        const bool placed = co_await select(caretHome, 0);
        co_return placed;
    };

    base = at;
    if (!segments.isEmpty()) {
        for (qsizetype i = segments.size() - 1; i >= 0; --i) {
            const Place p = place(segments[i], at);
            const qint64 probe = segments[i].insert.isEmpty() ? p.start : p.typing;
            if (!co_await select(probe, 0)) {
                DebugLog::log(QStringLiteral("insert: caret probe failed at +%1 — leaving AX segments").arg(probe - at));
                {
                    auto result = co_await homeCaret() ? SegmentApplyResult::retype : SegmentApplyResult::failed;
                    co_return result;
                }
            }
        }
    }
    // Moving the caret can change a field (live previews, widgets that expand): find the run again around where
    // it was, since the caret no longer marks its end.
    const FocusedText::Located located =
        co_await inBackground([&] { return FocusedText::locateAround(original, at); });
    if (located.kind != FocusedText::Located::Kind::At) {
        DebugLog::log(QStringLiteral("insert: target vanished after probing (live preview?) — aborting untouched"));
        co_await homeCaret();
        co_return SegmentApplyResult::failed;
    }
    if (located.location != at)
        DebugLog::log(QStringLiteral("insert: target moved %1 → %2 after probing (widget expansion?) — adjusting")
                          .arg(at)
                          .arg(located.location));
    base = located.location;

    bool first = true;
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        const TextRun::Segment &segment = segments[i];
        const Place p = place(segment, base);
        if (segment.insert.isEmpty()) {
            if (!co_await select(p.start, p.end - p.start)) {
                if (first)
                    {
                        auto result = co_await homeCaret() ? SegmentApplyResult::retype : SegmentApplyResult::failed;
                        co_return result;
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
            if (first)
                {
                    auto result = co_await homeCaret() ? SegmentApplyResult::retype : SegmentApplyResult::failed;
                    co_return result;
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
