#include "ReplacementEngine.h"

#include "Core/Text/Rules/TextRun.h"
#include "Core/Text/Rules/WordPattern.h"
#include "Support/Graphemes.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <vector>

namespace ReplacementEngine {

namespace {

icu::UnicodeString toIcu(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The text in composed form, with the original offset of every place where the composed form may be cut.
// The text is split where composition cannot reach across, so each piece composes on its own and a match
// that starts and ends at such places covers whole pieces of the original.
struct Composed
{
    QString text;
    std::vector<qsizetype> original; // per composed offset (and the end): its original offset, or -1
};

Composed compose(const QString &text, const icu::Normalizer2 &nfc)
{
    Composed composed;
    composed.original.reserve(size_t(text.size()) + 1);
    const auto appendPiece = [&](qsizetype from, qsizetype to) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString piece = nfc.normalize(toIcu(QStringView(text).sliced(from, to - from)), status);
        QString done = U_SUCCESS(status) ? fromIcu(piece) : text.sliced(from, to - from);
        if (done.isEmpty())
            done = text.sliced(from, to - from);
        composed.original.push_back(from);
        composed.original.insert(composed.original.end(), size_t(done.size() - 1), -1);
        composed.text += done;
    };
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (i > pieceStart && nfc.hasBoundaryBefore(UChar32(c))) {
            appendPiece(pieceStart, i);
            pieceStart = i;
        }
        i += width;
    }
    if (pieceStart < text.size())
        appendPiece(pieceStart, text.size());
    composed.original.push_back(text.size());
    return composed;
}

// Replaces every occurrence of the phrase, in any canonically equivalent spelling, and leaves every other
// character of the text exactly as it was spelled.
void replaceEquivalent(QString &text, const QString &phrase, const QString &expansion)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) {
        text.replace(phrase, expansion);
        return;
    }
    const QString needle = fromIcu(nfc->normalize(toIcu(phrase), status));
    if (U_FAILURE(status) || needle.isEmpty())
        return;
    const Composed composed = compose(text, *nfc);
    QString result;
    qsizetype copiedTo = 0; // in the original
    qsizetype from = 0;     // in the composed text
    bool changed = false;
    for (;;) {
        const qsizetype at = composed.text.indexOf(needle, from);
        if (at < 0)
            break;
        const qsizetype end = at + needle.size();
        const qsizetype originalStart = composed.original[size_t(at)];
        const qsizetype originalEnd = composed.original[size_t(end)];
        if (originalStart < 0 || originalEnd < 0) {
            // Only part of a composed character: a different character, not the phrase.
            from = at + 1;
            continue;
        }
        result += QStringView(text).sliced(copiedTo, originalStart - copiedTo);
        result += expansion;
        copiedTo = originalEnd;
        from = end;
        changed = true;
    }
    if (!changed)
        return;
    result += QStringView(text).sliced(copiedTo);
    text = std::move(result);
}

} // namespace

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
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) { return a.length > b.length; });

    QString result = text;
    for (const Pair &pair : pairs) {
        if (WordPattern::isAscii(pair.phrase))
            WordPattern::replaceWholeWords(result, pair.phrase, pair.expansion);
        else
            replaceEquivalent(result, pair.phrase, pair.expansion);
    }
    return result;
}

} // namespace ReplacementEngine
