/*
 * Passes each term as both phrase and replacement, so a match takes on the term's own spelling.
 * Blank terms, terms that are not ASCII and terms without a capital A to Z are skipped.
 */
#include "DictionaryCasing.h"

#include "Core/Text/Rules/TextRun.h"
#include "Core/Text/Rules/WordPattern.h"

namespace DictionaryCasing {

QString apply(const QString &text, const QStringList &terms)
{
    QString result = text;
    for (const QString &raw : terms) {
        const QString term = TextRun::trimSpacesAndTabs(raw);
        if (term.isEmpty() || !WordPattern::isAscii(term))
            continue;
        bool hasCapital = false;
        for (QChar c : term)
            hasCapital = hasCapital || (c >= u'A' && c <= u'Z');
        if (!hasCapital)
            continue;
        WordPattern::replaceWholeWords(result, term, term);
    }
    return result;
}

} // namespace DictionaryCasing
