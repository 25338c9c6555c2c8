/*
 * Applies the enabled rules one after another to a single working copy, so a later rule also sees
 * text that an earlier one inserted. Phrases that pass the ASCII test are replaced as whole words,
 * the others wherever they occur.
 */
#include "ReplacementEngine.h"

#include "Core/Text/TextRun.h"
#include "Core/Text/WordPattern.h"
#include "Support/Graphemes.h"

#include <algorithm>
#include <vector>

namespace ReplacementEngine {

QString apply(const QString &text, const QList<Replacement> &rules)
{
    struct Pair
    {
        QString phrase;
        QString expansion;
        qsizetype length;
    };
    std::vector<Pair> pairs;
    for (const Replacement &rule : rules) {
        if (!rule.isEnabled)
            continue;
        QString phrase = TextRun::trimSpacesAndTabs(rule.phrase);
        if (phrase.isEmpty())
            continue;
        const qsizetype length = Graphemes::count(phrase);
        pairs.push_back({std::move(phrase), rule.expansion, length});
    }
    // Longest first, so a short phrase cannot break up a longer one that contains it; the stable
    // sort keeps equal lengths in list order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) { return a.length > b.length; });

    QString result = text;
    for (const Pair &pair : pairs) {
        if (WordPattern::isAscii(pair.phrase)) {
            WordPattern::replaceWholeWords(result, pair.phrase, pair.expansion);
            continue;
        }
        // A literal, case-sensitive search in which canonically equivalent spellings match.
        if (result.contains(pair.phrase)) {
            result.replace(pair.phrase, pair.expansion);
            continue;
        }
        const QString phrase = pair.phrase.normalized(QString::NormalizationForm_C);
        const QString normalized = result.normalized(QString::NormalizationForm_C);
        // Reached only when the exact spelling is absent: a phrase with é as one code point still
        // finds e plus U+0301.
        if (normalized.contains(phrase)) {
            result = normalized;
            result.replace(phrase, pair.expansion);
        }
    }
    return result;
}

} // namespace ReplacementEngine
