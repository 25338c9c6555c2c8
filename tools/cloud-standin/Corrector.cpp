/*
 * Corrects text word by word with Hunspell dictionaries and recognises text typed on the wrong
 * keyboard layout. candidates() first asks layoutSwitched() for a better reading; that, or else
 * the original text, goes to corrections() if a dictionary is at hand, which puts suggestions in
 * place of the words check() marked wrong. check() also helps to choose the language and to judge
 * a layout switch. All of them share the dictionaries that dictionary() loads and caches.
 */
#include "Corrector.h"

#include "KeyboardLayoutMap.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <tuple>

// One loaded dictionary with the traits the checks depend on. Hunspell takes and returns bytes in
// the dictionary's own encoding, so words must pass through encode() and decode(); the cyrillic
// flag decides which words are its to judge.
struct Corrector::Dictionary
{
    std::unique_ptr<Hunspell> hunspell;
    bool utf8 = true; // else ISO 8859-1
    bool english = false;
    bool cyrillic = false;

    std::string encode(const QString &word) const
    {
        return utf8 ? word.toStdString() : word.toLatin1().toStdString();
    }
    QString decode(const std::string &word) const
    {
        return utf8 ? QString::fromStdString(word) : QString::fromLatin1(word.data(), qsizetype(word.size()));
    }
    bool spell(const QString &word) const { return hunspell->spell(encode(word)); }
    QStringList suggest(const QString &word) const
    {
        // check() marks a lone "i" as wrong in English whatever Hunspell says, so its one
        // suggestion is fixed here rather than left to Hunspell.
        if (english && word == QLatin1String("i"))
            return {QStringLiteral("I")};
        QStringList out;
        for (const std::string &s : hunspell->suggest(encode(word)))
            out.append(decode(s));
        return out;
    }
};

namespace {

// The interface and target language codes, as installed dictionary names.
QStringList dictionaryNames(const QString &code)
{
    // Only the part before the first hyphen counts, so "en-GB" gives en_US. An unknown or empty
    // code gives an empty list, which dictionary() answers with null.
    const QString base = code.section(QLatin1Char('-'), 0, 0).toLower();
    if (code.compare(QLatin1String("pt-BR"), Qt::CaseInsensitive) == 0 || base == QLatin1String("pt"))
        return {QStringLiteral("pt_BR")};
    static const QHash<QString, QStringList> names{
        {QStringLiteral("en"), {QStringLiteral("en_US")}}, {QStringLiteral("de"), {QStringLiteral("de_DE")}},
        {QStringLiteral("fr"), {QStringLiteral("fr_FR"), QStringLiteral("fr")}},
        {QStringLiteral("es"), {QStringLiteral("es_ES")}}, {QStringLiteral("ru"), {QStringLiteral("ru_RU")}},
        {QStringLiteral("it"), {QStringLiteral("it_IT")}}, {QStringLiteral("nl"), {QStringLiteral("nl_NL")}},
        {QStringLiteral("pl"), {QStringLiteral("pl_PL")}}, {QStringLiteral("tr"), {QStringLiteral("tr_TR")}}};
    return names.value(base);
}

bool isWordChar(QChar c)
{
    return c.isLetter() || c.isMark();
}

bool isCyrillic(QChar c)
{
    return c.script() == QChar::Script_Cyrillic;
}

bool isLatin(QChar c)
{
    return c.script() == QChar::Script_Latin;
}

// The suggestion written with the word's capitals: all capitals, or a capital first letter.
QString withCaseOf(const QString &word, const QString &suggestion)
{
    if (suggestion.isEmpty())
        return suggestion;
    // A single capital is left to the next test, which needs a word that is not empty. "TEH" with
    // "the" gives "THE", while "Teh" gives "The". A capital that the suggestion brings itself is
    // kept.
    if (word.size() > 1 && word == word.toUpper() && word != word.toLower())
        return suggestion.toUpper();
    if (word.at(0).isUpper() && !suggestion.at(0).isUpper())
        return suggestion.at(0).toUpper() + suggestion.mid(1);
    return suggestion;
}

// Optimal string alignment distance (a swap of neighbours counts as one edit), ignoring case.
int editDistance(const QString &a0, const QString &b0)
{
    const QString a = a0.toLower(), b = b0.toLower();
    QList<QList<int>> d(a.size() + 1, QList<int>(b.size() + 1, 0));
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[i][0] = int(i);
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[0][j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The swap case looks two rows and two columns back. For "teh" and "the", d[3][3]
            // becomes d[1][1] + 1 = 1, where it would otherwise be 2.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The word without its accents, in lower case ("Brücke" → "brucke").
QString folded(const QString &word)
{
    QString out;
    for (QChar c : word.normalized(QString::NormalizationForm_D)) {
        if (!c.isMark())
            out.append(c.toLower());
    }
    return out;
}

// Whether `longer` is `word` with one of its letters typed once instead of twice ("realy" → "really").
bool doublesALetter(const QString &word, const QString &longer)
{
    if (longer.size() != word.size() + 1)
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        // Drops the character at i + 1 and compares. "realy" and "really" match at i = 3, as
        // "real" + "y". The size check above keeps i + 1 inside longer.
        if (longer.left(i + 1) + longer.mid(i + 2) == word && longer.at(i) == longer.at(i + 1))
            return true;
    }
    return false;
}

// Hunspell's suggestions in the order a typist most likely meant them: the same word with its accents
// first, then the fewest edits; among equals a doubled letter, then swapped letters, then a longer word
// (a letter left out), then another of the same length, then a shorter one; splitting the word comes last.
QStringList ranked(const QString &word, const QStringList &suggestions)
{
    struct Entry
    {
        QString text;
        int split, accent, distance, length;
    };
    QList<Entry> entries;
    for (const QString &s : suggestions) {
        const QString lower = word.toLower();
        QString sortedWord = lower, sortedSuggestion = s.toLower();
        std::sort(sortedWord.begin(), sortedWord.end());
        std::sort(sortedSuggestion.begin(), sortedSuggestion.end());
        // Equal sorted letters mean a pure rearrangement. For "teh", the suggestions "the", "tech"
        // and "ten" are all one edit away, and their ranks 1, 2 and 3 put them in that order.
        const int lengthRank = doublesALetter(lower, s.toLower()) ? 0
                               : sortedWord == sortedSuggestion   ? 1
                               : s.size() > word.size()           ? 2
                               : s.size() == word.size()          ? 3
                                                                  : 4;
        const bool split = s.contains(QLatin1Char(' ')) && !word.contains(QLatin1Char(' '));
        entries.append({s, split ? 1 : 0, folded(s) == folded(word) ? 0 : 1, editDistance(word, s), lengthRank});
    }
    // The fields compare from left to right, so a later one only breaks ties in the earlier ones.
    // The sort must be stable so that suggestions equal in all four keep Hunspell's own order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return std::tie(a.split, a.accent, a.distance, a.length) < std::tie(b.split, b.accent, b.distance, b.length);
    });
    QStringList out;
    for (const Entry &e : entries)
        out.append(e.text);
    return out;
}

QString normalised(const QString &text)
{
    return text.trimmed();
}

} // namespace

Corrector::Corrector(QString dictionaryFolder) : m_folder(std::move(dictionaryFolder)) {}

// Defined here, where Dictionary is complete, because the map's unique_ptr needs the full type to
// delete it.
Corrector::~Corrector() = default;

// Returns a pointer owned by m_dictionaries, or null when no usable dictionary is found. Later
// loads do not invalidate it, as entries are never removed, so a caller may hold two at once.
Corrector::Dictionary *Corrector::dictionary(const QString &code)
{
    const QStringList names = dictionaryNames(code);
    if (names.isEmpty())
        return nullptr;
    // The first name is the cache key even when a later one gets loaded: a French dictionary found
    // as "fr" is still stored under "fr_FR".
    const auto found = m_dictionaries.find(names.first());
    if (found != m_dictionaries.end())
        return found->second.get();
    std::unique_ptr<Dictionary> loaded;
    for (const QString &name : names) {
        const QString aff = m_folder + QLatin1Char('/') + name + QStringLiteral(".aff");
        const QString dic = m_folder + QLatin1Char('/') + name + QStringLiteral(".dic");
        if (!QFile::exists(aff) || !QFile::exists(dic))
            continue;
        auto hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
        const QString encoding = QString::fromStdString(hunspell->get_dict_encoding()).toUpper();
        // Qt converts only these two without further libraries; other dictionaries are left out.
        if (encoding != QLatin1String("UTF-8") && encoding != QLatin1String("ISO8859-1"))
            continue;
        loaded = std::make_unique<Dictionary>();
        loaded->hunspell = std::move(hunspell);
        loaded->utf8 = encoding == QLatin1String("UTF-8");
        loaded->english = name.startsWith(QLatin1String("en_"));
        loaded->cyrillic = name.startsWith(QLatin1String("ru_"));
        break;
    }
    Dictionary *result = loaded.get();
    m_dictionaries.emplace(names.first(), std::move(loaded));
    return result;
}

bool Corrector::hasLanguage(const QString &code)
{
    return dictionary(code) != nullptr;
}

// Splits the text into words, in order and without overlap, and marks each right or wrong;
// suggestions stay empty. corrections() relies on the start and length of each word to rebuild the
// text.
QList<Corrector::Word> Corrector::check(const QString &text, Dictionary &dictionary)
{
    QList<Word> words;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isWordChar(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        // Letters, with apostrophes and hyphens inside a word ("don't", "e-mail").
        while (end < text.size() &&
               (isWordChar(text.at(end)) ||
                ((text.at(end) == QLatin1Char('\'') || text.at(end) == QChar(0x2019) || text.at(end) == QLatin1Char('-')) &&
                 end + 1 < text.size() && isWordChar(text.at(end + 1)))))
            ++end;
        Word word;
        word.start = i;
        word.text = text.mid(i, end - i);
        // Letters inside an address, a number or an identifier ("2nd", "bob@mail.example", "a_b") are
        // not words of the language.
        qsizetype tokenStart = i, tokenEnd = end;
        while (tokenStart > 0 && !text.at(tokenStart - 1).isSpace())
            --tokenStart;
        while (tokenEnd < text.size() && !text.at(tokenEnd).isSpace())
            ++tokenEnd;
        const QString token = text.mid(tokenStart, tokenEnd - tokenStart);
        const bool code = std::any_of(token.cbegin(), token.cend(), [](QChar c) {
            return c.isDigit() || c == QLatin1Char('@') || c == QLatin1Char('/') || c == QLatin1Char('_') ||
                   c == QLatin1Char('\\');
        });
        // Such words stay in the list with the default correct = true, so they are not changed but
        // still count in the language scores.
        if (code) {
            words.append(word);
            i = end;
            continue;
        }
        // Words of another script are not this dictionary's to judge. The letter "i" as a word is the pronoun.
        const bool foreign = isCyrillic(word.text.at(0)) != dictionary.cyrillic;
        // The first letter alone decides the script. A Latin word in Russian text therefore counts
        // as correct and is left alone by the Russian dictionary.
        word.correct = foreign || (dictionary.spell(word.text) &&
                                   !(word.text == QLatin1String("i") && dictionary.english));
        words.append(word);
        i = end;
    }
    return words;
}

// Scores each language by how many words its dictionary accepts, unless the requested one loads.
// The result is empty when none can be loaded, and dictionary() turns that into null.
QString Corrector::bestLatinLanguage(const QString &text, const Request &request)
{
    QStringList order;
    if (request.target != QLatin1String("auto") && !request.target.isEmpty())
        order.append(request.target);
    order.append(request.uiLanguage);
    order.append(QStringLiteral("en"));
    QString best;
    int bestScore = -1;
    for (const QString &code : order) {
        Dictionary *d = dictionary(code);
        if (!d)
            continue;
        if (code == request.target)
            return code; // asked for
        int score = 0;
        for (const Word &w : check(text, *d))
            score += w.correct ? 1 : 0;
        // Starting from -1 lets a language with no accepted words still win, and the strict
        // comparison gives a tie to the earlier one, so the interface language goes before
        // English.
        if (score > bestScore) {
            best = code;
            bestScore = score;
        }
    }
    return best;
}

QStringList Corrector::corrections(const QString &text, Dictionary &dictionary, int wanted)
{
    QList<Word> words = check(text, dictionary);
    for (Word &w : words) {
        if (w.correct)
            continue;
        for (const QString &s : ranked(w.text, dictionary.suggest(w.text))) {
            const QString cased = withCaseOf(w.text, s);
            // Restoring the capitals can make suggestions equal: for "TEH", both "the" and "The"
            // become "THE".
            if (cased != w.text && !w.suggestions.contains(cased))
                w.suggestions.append(cased);
        }
    }
    // Gives every wrong word its first suggestion, except that the word at index varied takes
    // suggestion number choice. Words without suggestions stay. Offsets refer to the original
    // text, so replacements of another length do not disturb them.
    auto build = [&](qsizetype varied, int choice) {
        QString out;
        qsizetype at = 0;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const Word &w = words[i];
            out += text.mid(at, w.start - at);
            const int pick = i == varied ? choice : 0;
            out += !w.correct && pick < w.suggestions.size() ? w.suggestions[pick] : w.text;
            at = w.start + w.text.size();
        }
        return out + text.mid(at);
    };
    // The best suggestion for every word first; then, word by word, its next suggestions.
    QStringList out{build(-1, 0)};
    // Only one word at a time departs from its first suggestion. Two wrong words with three and
    // two suggestions give at most 1 + 2 + 1 = 4 texts, not all six combinations.
    for (qsizetype i = 0; i < words.size() && out.size() < wanted; ++i) {
        for (int k = 1; k < words[i].suggestions.size() && out.size() < wanted; ++k) {
            const QString variant = build(i, k);
            if (!out.contains(variant))
                out.append(variant);
        }
    }
    return out;
}

QString Corrector::layoutSwitched(const QString &text, const Request &request)
{
    bool latin = false, cyrillic = false;
    for (QChar c : text) {
        latin = latin || isLatin(c);
        cyrillic = cyrillic || isCyrillic(c);
    }
    if (latin == cyrillic)
        return {};
    Dictionary *from = latin ? dictionary(bestLatinLanguage(text, request)) : dictionary(QStringLiteral("ru"));
    Dictionary *to = latin ? dictionary(QStringLiteral("ru")) : dictionary(QStringLiteral("en"));
    if (!from || !to)
        return {};
    // Token by token: a trailing comma or full stop may be punctuation rather than a letter's key.
    static const QRegularExpression token(QStringLiteral("\\S+"));
    QString switched = text;
    int fixed = 0, tokens = 0, alreadyRight = 0;
    qsizetype shift = 0;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString original = m.captured();
        ++tokens;
        // A token without words stays right by default, so it is not switched; it counts in tokens
        // but not in alreadyRight.
        bool originalRight = true;
        for (const Word &w : check(original, *from))
            originalRight = originalRight && w.correct;
        QString best;
        // Real words of the other layout, whatever their capitals ("i" is the pronoun "I").
        const auto wholeWordsRight = [&](const QString &candidate) {
            const QList<Word> words = check(candidate, *to);
            // all_of is true for an empty list, so a candidate without words must be refused
            // separately.
            return !words.isEmpty() && std::all_of(words.cbegin(), words.cend(), [&](const Word &w) {
                       return w.correct || to->spell(w.text.at(0).toUpper() + w.text.mid(1));
                   });
        };
        const QString all = latin ? KeyboardLayoutMap::usToRussian(original) : KeyboardLayoutMap::russianToUs(original);
        qsizetype keep = original.size();
        while (keep > 0 && QStringLiteral(",.;:!?").contains(original.at(keep - 1)))
            --keep;
        const QString head = original.left(keep);
        const QString trimmed = (latin ? KeyboardLayoutMap::usToRussian(head) : KeyboardLayoutMap::russianToUs(head)) +
                                original.mid(keep);
        // The full mapping comes first because a final comma or full stop may be a letter's key:
        // "k.,k." becomes "люблю". "ghbdtn," would become "приветб", which is no word, so
        // "привет,", with the comma kept, is tried next.
        if (wholeWordsRight(all))
            best = all;
        else if (keep < original.size() && wholeWordsRight(trimmed))
            best = trimmed;
        if (originalRight && !check(original, *from).isEmpty())
            ++alreadyRight;
        if (best.isEmpty() || originalRight)
            continue;
        ++fixed;
        switched.replace(m.capturedStart() + shift, original.size(), best);
        shift += best.size() - original.size();
    }
    // Most of the run must read as the other layout, and more of it than reads as it stands.
    if (tokens == 0 || fixed * 2 < tokens || fixed <= alreadyRight)
        return {};
    // With two tokens, one switched token is enough to get here if the other reads in neither
    // layout, but not if the other was already right, since then fixed and alreadyRight are both
    // 1.
    return switched;
}

QStringList Corrector::candidates(const Request &request)
{
    const QString text = request.text;
    QStringList excluded;
    for (const QString &e : request.exclude)
        excluded.append(normalised(e));
    // Enough variants that three remain after the excluded ones are taken out.
    const int wanted = kMaxCandidates + int(excluded.size());

    QStringList all;
    const QString switched = layoutSwitched(text, request);
    if (!switched.isEmpty()) {
        bool cyrillic = false;
        for (QChar c : switched)
            cyrillic = cyrillic || isCyrillic(c);
        // A switch does not need every token to read right, so the switched text is corrected as
        // well. Any Cyrillic letter selects the Russian dictionary, and Latin words left in the
        // text pass as foreign.
        if (Dictionary *d = dictionary(cyrillic ? QStringLiteral("ru") : QStringLiteral("en")))
            all = corrections(switched, *d, wanted);
        else
            all = {switched};
    } else {
        bool cyrillic = false;
        for (QChar c : text)
            cyrillic = cyrillic || isCyrillic(c);
        Dictionary *d = cyrillic ? dictionary(QStringLiteral("ru")) : dictionary(bestLatinLanguage(text, request));
        all = d ? corrections(text, *d, wanted) : QStringList{text};
    }
    QStringList out;
    for (const QString &candidate : all) {
        // Candidates are compared and returned without surrounding spaces, so an excluded text
        // matches whatever spaces it came with.
        const QString c = normalised(candidate);
        if (c.isEmpty() || excluded.contains(c) || out.contains(c))
            continue;
        out.append(c);
        if (out.size() == kMaxCandidates)
            break;
    }
    return out;
}
