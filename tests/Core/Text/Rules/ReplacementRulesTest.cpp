/*
 * Checks two text passes, phrase replacement and the restoring of capitals in dictionary terms, by
 * running tables of small cases through each pass's apply call. A row holds the rules or terms,
 * the input and the exact output, so one loop at the end of each test does the checking. QString
 * equality compares code units rather than canonical equivalence. A pass that normalised text it
 * had no reason to touch would therefore fail here, even though the result looked the same on
 * screen.
 */
#include "Core/Text/Rules/DictionaryCasing.h"
#include "Core/Text/Rules/ReplacementEngine.h"

#include <gtest/gtest.h>

namespace {

// Each call makes a new id, so no expectation can depend on it; the cases vary just the phrase,
// the expansion and the enabled flag.
Replacement rule(const char *phrase, const char *expansion, bool enabled = true)
{
    return Replacement{QUuid::createUuid(), QString::fromUtf8(phrase), QString::fromUtf8(expansion), enabled};
}

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(ReplacementEngine, RewritesEnabledRules)
{
    struct Case
    {
        const char *name;
        QList<Replacement> rules;
        QString text;
        QString expected;
    };
    // An ASCII phrase ignores case and is blocked by a neighbouring ASCII letter or digit, so
    // "btw2" stays while "_btw" becomes "_X". A phrase with a non-ASCII letter follows other
    // rules: it matches inside a word but keeps its case, so "cafés" becomes "coffees" and "CAFÉ"
    // stays.
    const Case cases[] = {
        {"case-insensitive whole words", {rule("btw", "by the way")}, u("BTW, Btw and btw"),
         u("by the way, by the way and by the way")},
        {"ascii letters and digits block a match", {rule("btw", "by the way")}, u("btwx abtw btw2"),
         u("btwx abtw btw2")},
        {"underscore and accented letters do not block", {rule("btw", "X")}, u("_btw ébtw"), u("_X éX")},
        {"longest phrase first", {rule("ny", "New York"), rule("ny times", "The New York Times")}, u("ny times"),
         u("The New York Times")},
        {"disabled rule", {rule("btw", "by the way", false)}, u("btw"), u("btw")},
        {"blank phrase", {rule("  ", "nothing")}, u("a  b"), u("a  b")},
        {"phrase trimmed", {rule("  omw\t", "on my way")}, u("omw!"), u("on my way!")},
        {"expansion is literal", {rule("cost", "$1 \\0 \\")}, u("the cost"), u("the $1 \\0 \\")},
        {"pattern characters in the phrase are literal", {rule("a.b", "X")}, u("a.b axb"), u("X axb")},
        {"non-ascii phrase anywhere, same case only", {rule("café", "coffee")}, u("Le café, CAFÉ, cafés"),
         u("Le coffee, CAFÉ, coffees")},
        {"non-ascii phrase matches a decomposed spelling", {rule("café", "coffee")}, u("cafe\u0301"), u("coffee")},
        {"replacement not searched again", {rule("a", "a a")}, u("a"), u("a a")},
        {"full case folding", {rule("strasse", "street")}, u("Straße"), u("street")},
        {"no rules", {}, u("unchanged"), u("unchanged")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplacementEngine::apply(c.text, c.rules), c.expected) << c.name;
}

TEST(ReplacementEngine, NonAsciiPhrasesMatchAnySpellingAndLeaveTheRestAsSpelled)
{
    struct Case
    {
        const char *name;
        Replacement rule;
        QString text;
        QString expected;
    };
    // U+212B and U+F900 both change under canonical normalisation, so they show that text outside
    // a match comes back unit for unit. In the "ạ" row, a with U+0323 and U+0301 is a single
    // character that merely starts like the phrase; matching its first two units would tear the
    // accent off.
    const Case cases[] = {
        {"Angstrom sign outside the rule", rule("café", "coffee"), u("cafe\u0301 at 3 \u212B"), u("coffee at 3 \u212B")},
        {"compatibility ideograph outside the rule", rule("café", "coffee"), u("\uF900 cafe\u0301"),
         u("\uF900 coffee")},
        {"decomposed letters outside the rule", rule("naïve", "simple"), u("cafe\u0301 nai\u0308ve"),
         u("cafe\u0301 simple")},
        {"exact and equivalent spellings side by side", rule("café", "coffee"), u("café cafe\u0301 café"),
         u("coffee coffee coffee")},
        {"decomposed phrase, composed text", rule("cafe\u0301", "coffee"), u("un café"), u("un coffee")},
        {"a character that only begins like the phrase stays", rule("ạ", "X"), u("a\u0323\u0301 ạ"),
         u("a\u0323\u0301 X")},
        {"no match leaves every spelling", rule("über", "over"), u("nai\u0308ve \u212B"), u("nai\u0308ve \u212B")},
        {"expansion not searched again", rule("ü", "üü"), u("u\u0308 ü"), u("üü üü")},
        {"astral characters around the match", rule("é", "e"), u("😀e\u0301😀"), u("😀e😀")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplacementEngine::apply(c.text, {c.rule}), c.expected) << c.name;
}

TEST(DictionaryCasing, RestoresTheTermsCapitalisation)
{
    struct Case
    {
        const char *name;
        QStringList terms;
        QString text;
        QString expected;
    };
    // Both "MacOS" and "macOS" match "MACOS", and the one further down the list decides the
    // result. The "Zürich" row shows that a term with a non-ASCII letter leaves even a plain
    // lower-case spelling as it is.
    const Case cases[] = {
        {"terms with capitals", {u("iPhone"), u("GitHub"), u("hello")}, u("iphone and GITHUB and Hello"),
         u("iPhone and GitHub and Hello")},
        {"non-ascii term skipped", {u("Zürich")}, u("zürich"), u("zürich")},
        {"pattern characters literal", {u("Node.js")}, u("node.js nodexjs"), u("Node.js nodexjs")},
        {"whole words only", {u("Go")}, u("go gopher ago"), u("Go gopher ago")},
        {"later term wins where they overlap", {u("MacOS"), u("macOS")}, u("MACOS"), u("macOS")},
        {"empty list", {}, u("text"), u("text")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DictionaryCasing::apply(c.text, c.terms), c.expected) << c.name;
}

} // namespace
