#include "TextRun.h"
#include "TextRunCharacters.h"

#include <optional>
#include <vector>

using namespace TextRunCharacters;

namespace {

// Each character in composed form, so that canonically equivalent spellings compare equal.
std::vector<QString> composedCharacters(const Chars &chars)
{
    std::vector<QString> composed;
    composed.reserve(chars.size());
    for (QStringView c : chars)
        composed.push_back(c.toString().normalized(QString::NormalizationForm_C));
    return composed;
}

// Which characters of the old text go and which of the new text come in.
struct EditMarks
{
    std::vector<bool> removed;
    std::vector<bool> inserted;
};

// Myers' forward rounds up to the shortest edit script: every round's frontier, to walk the path back. The
// last round is the one that reached both ends.
std::vector<std::vector<int>> editTrace(const std::vector<QString> &na, const std::vector<QString> &nb)
{
    const int n = int(na.size());
    const int m = int(nb.size());
    const int max = n + m;
    std::vector<int> v(size_t(2 * max + 2), 0);
    std::vector<std::vector<int>> trace;
    for (int d = 0; d <= max; ++d) {
        // Round d reads only diagonals -d..d of the frontier before it.
        trace.emplace_back(v.begin() + (max - d), v.begin() + (max + d + 1));
        for (int k = -d; k <= d; k += 2) {
            int x;
            if (k == -d || (k != d && v[size_t(k - 1 + max)] < v[size_t(k + 1 + max)]))
                x = v[size_t(k + 1 + max)];
            else
                x = v[size_t(k - 1 + max)] + 1;
            int y = x - k;
            while (x < n && y < m && na[size_t(x)] == nb[size_t(y)]) {
                ++x;
                ++y;
            }
            v[size_t(k + max)] = x;
            if (x >= n && y >= m)
                return trace;
        }
    }
    return trace;
}

// The path walked back from both ends through the rounds' frontiers.
EditMarks editMarks(const std::vector<std::vector<int>> &trace, int n, int m)
{
    EditMarks marks{std::vector<bool>(size_t(n), false), std::vector<bool>(size_t(m), false)};
    int x = n;
    int y = m;
    for (int d = int(trace.size()) - 1; d > 0; --d) {
        const std::vector<int> &pv = trace[size_t(d)];
        const int k = x - y;
        int prevK;
        if (k == -d || (k != d && pv[size_t(k - 1 + d)] < pv[size_t(k + 1 + d)]))
            prevK = k + 1;
        else
            prevK = k - 1;
        const int prevX = pv[size_t(prevK + d)];
        const int prevY = prevX - prevK;
        while (x > prevX && y > prevY) {
            --x;
            --y;
        }
        if (prevK == k + 1)
            marks.inserted[size_t(prevY)] = true; // came down: new[prevY] inserted
        else
            marks.removed[size_t(prevX)] = true;  // came right: old[prevX] removed
        x = prevX;
        y = prevY;
    }
    return marks;
}

// Adjacent removals and insertions joined into one segment each.
QList<TextRun::Segment> segmentsOf(const EditMarks &marks, const Chars &b)
{
    using TextRun::Segment;
    const int n = int(marks.removed.size());
    const int m = int(marks.inserted.size());
    QList<Segment> result;
    std::optional<Segment> open;
    int i = 0;
    int j = 0;
    for (;;) {
        while (i < n && marks.removed[size_t(i)]) {
            if (!open)
                open = Segment{i, 1, QString()};
            else
                ++open->length;
            ++i;
        }
        if (i >= n && j >= m) {
            if (open)
                result.append(*open);
            return result;
        }
        if (j < m && marks.inserted[size_t(j)]) {
            if (!open)
                open = Segment{i, 0, QString()};
            open->insert += b[size_t(j)];
            ++j;
            continue;
        }
        if (open) {
            result.append(*open);
            open.reset();
        }
        ++i;
        ++j;
    }
}

} // namespace

namespace TextRun {

QList<Segment> editSegments(QStringView oldText, QStringView newText)
{
    const Chars a = splitCharacters(oldText);
    const Chars b = splitCharacters(newText);
    if (a.size() > size_t(segmentCharacters) || b.size() > size_t(segmentCharacters)) {
        if (oldText.toString().normalized(QString::NormalizationForm_C)
            == newText.toString().normalized(QString::NormalizationForm_C))
            return {};
        return {Segment{0, int(a.size()), newText.toString()}};
    }
    const std::vector<QString> na = composedCharacters(a);
    const std::vector<QString> nb = composedCharacters(b);
    const int n = int(na.size());
    const int m = int(nb.size());
    if (n + m == 0)
        return {};
    return segmentsOf(editMarks(editTrace(na, nb), n, m), b);
}

} // namespace TextRun
