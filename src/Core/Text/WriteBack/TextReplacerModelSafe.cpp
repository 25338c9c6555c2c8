/*
 * Applies the segments with arrows, selections, deletes and typed text, while a RunModel mirrors
 * what the field should now hold. applyModelSafeSegments works from the last segment to the first:
 * it moves the caret through the model, sends the keys, then makes the same change in the model.
 * When the start of the run is known, each move is checked against the caret read from the field
 * and corrected if it drifted. The model must be updated after each successful edit, or later
 * moves would count from a wrong caret.
 */
#include "Support/DebugLog.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/FocusedText/FocusedTextSupport.h"
#include "Core/Text/Rules/TextRun.h"
#include "Core/Text/WriteBack/TextReplacerRoutines.h"
#include "Support/InBackground.h"

namespace TextReplacer {

namespace {

// Gives the caret as a UTF-16 location in the field, or none when any step of the reading fails.
// It runs on the pool.
std::optional<qint64> readCaret()
{
    const FocusedText::Element system = FocusedText::systemWide();
    if (!system)
        return std::nullopt;
    const FocusedText::Element element = FocusedText::focusedElement(system);
    if (!element)
        return std::nullopt;
    const auto caret = FocusedText::caretLocationDetailed(element);
    if (!caret)
        return std::nullopt;
    return caret->location;
}

QStringList clustersOf(const QString &text)
{
    QStringList out;
    for (const QStringView cluster : TextRun::characters(text))
        out.append(cluster.toString());
    return out;
}

// The run as the keys so far should have left it, and the caret's index in it.
class RunModel
{
public:
    // afterGraphemes counts the clusters behind the caret: ten clusters with three after it put
    // the caret at index 7.
    RunModel(const QString &original, int afterGraphemes, std::optional<qint64> start, KeyTrail &trail)
        : m_clusters(clustersOf(original))
        , m_caret(int(m_clusters.size()) - afterGraphemes)
        , m_start(start)
        , m_trail(trail)
    {
    }

    int length() const { return int(m_clusters.size()); }
    int caret() const { return m_caret; }
    void setCaret(int index) { m_caret = index; }
    void insert(int at, const QStringList &clusters)
    {
        for (int i = 0; i < clusters.size(); ++i)
            m_clusters.insert(at + i, clusters[i]);
    }
    void remove(int from, int to) { m_clusters.remove(from, to - from); }
    const QString &cluster(int i) const { return m_clusters[i]; }

    qint64 utf16Offset(int index) const
    {
        qint64 units = 0;
        for (int i = 0; i < index; ++i)
            units += m_clusters[i].size();
        return units;
    }

    // Turns a UTF-16 offset back into a cluster index; none when it is negative, past the end or
    // inside a cluster. With clusters of 1, 2 and 1 units, offset 3 gives index 2, and offset 2
    // gives none.
    std::optional<int> graphemeIndex(qint64 units) const
    {
        if (units < 0)
            return std::nullopt;
        qint64 at = 0;
        for (int i = 0; i <= length(); ++i) {
            if (at == units)
                return i;
            if (i == length() || at > units)
                break;
            at += m_clusters[i].size();
        }
        return std::nullopt;
    }

    // Moves by the difference from the modelled caret, then reads the real one. False means that
    // arrows failed or the caret could not be brought to the target, and the caller must not
    // delete.
    QCoro::Task<bool> move(int target)
    {
        int corrections = 0;
        const int d = target - m_caret;
        if (d != 0 && !co_await arrows(d))
            co_return false;
        m_caret = target;
        // Without a known start the read caret has nothing to be compared with, so the arrow count
        // alone is relied on.
        if (!m_start) {
            if (d != 0)
                co_await wait(20);
            co_return true;
        }
        co_await wait(60);
        for (;;) {
            const auto read = co_await inBackground([&] { return readCaret(); });
            // An unreadable caret is no evidence of drift; the modelled position stands.
            if (!read)
                co_return true;
            const qint64 expected = *m_start + utf16Offset(target);
            if (*read == expected)
                co_return true;
            const auto index = graphemeIndex(*read - *m_start);
            if (!index) {
                DebugLog::log(QStringLiteral("insert: caret is outside the run (want %1, got %2) — aborting")
                                  .arg(expected)
                                  .arg(*read));
                co_return false;
            }
            DebugLog::log(QStringLiteral("insert: caret drifted (want %1, got %2) — correcting").arg(expected).arg(*read));
            m_caret = *index;
            // Three corrections are allowed; a fourth reading that is still off gives up.
            if (corrections == 3) {
                DebugLog::log(QStringLiteral("insert: could not settle the caret — aborting before deleting"));
                co_return false;
            }
            ++corrections;
            if (!co_await arrows(target - *index))
                co_return false;
            m_caret = target;
            co_await wait(60);
        }
    }

private:
    QCoro::Task<bool> arrows(int d)
    {
        {
            auto result = co_await sendArrows(d > 0 ? rightArrowKey : leftArrowKey, d > 0 ? d : -d, m_trail);
            co_return result;
        }
    }

    // Must stay declared before m_caret, which is computed from its size: members are initialised
    // in declaration order.
    QStringList m_clusters;
    int m_caret;
    std::optional<qint64> m_start;
    KeyTrail &m_trail;
};

} // namespace

QCoro::Task<bool> applyModelSafeSegments(const QList<TextRun::Segment> &segments, const QString &original, const QString &text,
                                         int afterGraphemes, std::optional<qint64> startUTF16, KeyTrail &trail)
{
    Q_UNUSED(text)
    DebugLog::log(QStringLiteral("insert: model-safe segmented edit — %1 segment(s), caret at -%2%3")
                      .arg(segments.size())
                      .arg(afterGraphemes)
                      .arg(startUTF16 ? QString() : QStringLiteral(" (open loop)")));
    if (FocusedTextSupport::testerMode())
        DebugLog::log(QStringLiteral("insert: segments = ") + describeSegments(segments));
    RunModel model(original, afterGraphemes, startUTF16, trail);

    // Segment positions refer to the original run. Going from last to first keeps them valid,
    // since an edit shifts only what lies behind it.
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        const TextRun::Segment &segment = segments[i];
        const int start = segment.start;
        const int e = segment.start + segment.length;
        int w = 0;
        for (int c = e - 1; c >= start && TextRun::isWhitespace(model.cluster(c).toUcs4().value(0)); --c)
            ++w;
        // A segment that is all whitespace has no word to keep it apart from, so it is handled as
        // a whole.
        if (w == e - start)
            w = 0;
        const int t = e - w;
        const QStringList inserted = clustersOf(segment.insert);
        const int n = int(inserted.size());

        if (segment.insert.isEmpty()) {
            // The shifted arrows select the segment backwards from its end, so a single backspace
            // removes all of it.
            if (!co_await model.move(e) || !co_await sendShiftLefts(segment.length, trail))
                co_return false;
            co_await wait(30);
            if (!co_await sendBackspaces(1, trail))
                co_return false;
            model.remove(start, e);
            model.setCaret(start);
            co_await wait(120);
        } else if (segment.length == 0) {
            if (!co_await model.move(start) || !co_await sendUnicode(segment.insert, trail))
                co_return false;
            model.insert(start, inserted);
            model.setCaret(start + n);
            co_await wait(120);
        } else {
            // The new text goes in before the old is deleted, ahead of the trailing whitespace.
            // With start 4, length 4, one trailing space and three new clusters, t is 7: typing
            // leaves the caret at 10, one forward delete takes the space, and three backspaces
            // from 7 remove the old word.
            if (!co_await model.move(t) || !co_await sendUnicode(segment.insert, trail))
                co_return false;
            model.insert(t, inserted);
            model.setCaret(t + n);
            co_await wait(120);
            if (w > 0) {
                if (!co_await model.move(t + n) || !co_await sendForwardDeletes(w, trail))
                    co_return false;
                model.remove(t + n, t + n + w);
                co_await wait(120);
            }
            if (!co_await model.move(t))
                co_return false;
            if (t - start >= 1) {
                if (!co_await sendBackspaces(t - start, trail))
                    co_return false;
                model.remove(start, t);
                model.setCaret(start);
                co_await wait(120);
            }
        }
    }
    // All segments are in place by now, so the answer is true even if this last move to the end
    // fails.
    co_await model.move(model.length());
    co_return true;
}

} // namespace TextReplacer
