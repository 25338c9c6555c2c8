/*
 * These tests compare the translation tables of all languages with the English one, which serves
 * as the model for keys, key order and placeholders. keysOf reads the raw entries in their written
 * order, while LocalizationTables::table gives the lookup by key that the text checks use. Further
 * tests look at the wording itself: names that must stay, words that must not appear, and texts
 * left untranslated. A new or changed text generally has to be made in every language at once for
 * them to pass.
 */
#include "Support/AppLanguage.h"
#include "Support/L10n.h"
#include "Support/Strings/LocalizationTables.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Reads the entry list and not the lookup table, so that order and repeated keys stay visible. The
// length is passed along because the key is given as data and size.
QStringList keysOf(AppLanguage language)
{
    QStringList keys;
    for (const auto &entry : LocalizationTables::entries(language))
        keys << QString::fromUtf8(entry.key.data(), qsizetype(entry.key.size()));
    return keys;
}

// The arguments a text takes, in order ("%d", "%@"), and how many literal percent signs it has.
struct Placeholders
{
    QStringList arguments;
    int percents = 0;
    // Any other pair that starts with a percent sign. Equality covers this list as well as the
    // arguments and the percent count.
    QStringList unknown;
    bool operator==(const Placeholders &) const = default;
};

// Reads a text the way L10n::format does. "%d / %d conversions · cost %d%%" gives three "%d"
// arguments and one literal percent.
Placeholders placeholdersOf(const QString &text)
{
    Placeholders p;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'%')
            continue;
        // A percent sign at the very end has no next character; the null QChar used for it sends
        // the sign to the unknown list.
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (next == u'%')
            ++p.percents;
        else if (next == u'd' || next == u'@')
            p.arguments << QStringLiteral("%") + next;
        else
            p.unknown << text.mid(i, 2);
        // Skips the second character of the pair. Without this, the second sign in "%%d" would be
        // read as the start of "%d".
        ++i;
    }
    return p;
}

TEST(LocalizationTables, EveryTableHoldsExactlyTheEnglishKeysInTheSameOrder)
{
    const QStringList english = keysOf(AppLanguage::en);
    // The count is fixed, so it has to be raised or lowered along with the tables whenever a key
    // is added or removed.
    EXPECT_EQ(english.size(), 156);
    // A set drops repeated keys, so its size falls below the list's if one occurs twice.
    EXPECT_EQ(QSet<QString>(english.begin(), english.end()).size(), english.size()) << "a key appears twice";
    // Lower-case letters, one dot, then letters or underscores. Digits and further dots are
    // refused.
    const QRegularExpression keyForm(QStringLiteral("^[a-z]+\\.[A-Za-z_]+$"));
    for (const QString &key : english)
        EXPECT_TRUE(keyForm.match(key).hasMatch()) << key.toStdString();

    for (AppLanguage language : AppLanguage::allCases()) {
        // Comparing lists checks order as well as content, so a key in the wrong place fails too.
        EXPECT_EQ(keysOf(language), english) << language.code().toStdString();
        // A lookup table smaller than the entry list would mean that entries were lost when it was
        // built.
        EXPECT_EQ(LocalizationTables::table(language).size(), english.size()) << language.code().toStdString();
    }
}

TEST(LocalizationTables, EveryTextCarriesTheEnglishPlaceholders)
{
    const auto &english = LocalizationTables::table(AppLanguage::en);
    for (AppLanguage language : AppLanguage::allCases()) {
        const auto &table = LocalizationTables::table(language);
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            // For a key the table lacks, value() gives an empty text, which the last check of this
            // loop reports.
            const QString text = table.value(it.key());
            const Placeholders expected = placeholdersOf(it.value());
            const Placeholders got = placeholdersOf(text);
            EXPECT_TRUE(got.unknown.isEmpty()) << language.code().toStdString() << " " << it.key().toStdString();
            // The order of arguments counts because format fills them by position. A translation
            // may move words around, but it can't put a "%@" before a "%d" that precedes it in
            // English.
            EXPECT_EQ(got, expected) << language.code().toStdString() << " " << it.key().toStdString() << ": "
                                     << text.toStdString();
            EXPECT_FALSE(text.trimmed().isEmpty()) << language.code().toStdString() << " " << it.key().toStdString();
        }
    }
}

TEST(LocalizationTables, NamesAndFixedTextsStayInEveryLanguage)
{
    const char *withProductName[] = {"menu.pause",      "menu.resume",   "menu.about",     "menu.quit",
                                     "sub.about",       "gen.hudSub",    "gen.launchLogin", "gen.axNote",
                                     "gen.footer",      "acct.footer",   "priv.secureSub", "priv.improve",
                                     "priv.footer",     "onb.improveTitle", "onb.welcomeBody"};
    const QString copyright = L10n::string(AppLanguage::en, QStringLiteral("about.copyright"));
    EXPECT_TRUE(copyright.startsWith(u"©"));
    for (AppLanguage language : AppLanguage::allCases()) {
        const std::string code = language.code().toStdString();
        for (const char *key : withProductName)
            EXPECT_TRUE(L10n::string(language, QString::fromLatin1(key)).contains(u"Velloq")) << code << " " << key;
        EXPECT_TRUE(L10n::string(language, QStringLiteral("dic.footer")).contains(u"Tamberly")) << code;
        EXPECT_TRUE(L10n::string(language, QStringLiteral("toast.signIn")).contains(u"velloq.app")) << code;
        EXPECT_EQ(L10n::string(language, QStringLiteral("about.copyright")), copyright) << code;
    }
}

TEST(LocalizationTables, NoTextNamesAnotherPlatformOrItsKeys)
{
    const QStringList foreign{QStringLiteral("macOS"), QStringLiteral("\u2318"), QStringLiteral("\u2325"),
                              QStringLiteral("\u2303")};
    // A key named as its cap reads: "Esc", not "esc".
    const QRegularExpression lowerEsc(QStringLiteral("\\besc\\b"));
    for (AppLanguage language : AppLanguage::allCases()) {
        const auto &table = LocalizationTables::table(language);
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            for (const QString &word : foreign)
                EXPECT_FALSE(it.value().contains(word)) << language.code().toStdString() << " " << it.key().toStdString()
                                                        << ": " << it.value().toStdString();
            EXPECT_FALSE(it.value().contains(lowerEsc)) << language.code().toStdString() << " " << it.key().toStdString();
        }
    }
}

TEST(LocalizationTables, EveryLanguageHasItsOwnTexts)
{
    // Rows whose word is the same as the English one in that language; everything else is translated.
    const std::pair<AppLanguage, QStringList> sameAsEnglish[] = {
        {AppLanguage::de, {"common.systemDefault", "gen.qualityFast", "gen.speedDefault", "about.version"}},
        {AppLanguage::es, {"tab.general", "usage.plan", "gen.qualityFast", "gen.speedDefault"}},
        {AppLanguage::fr, {"about.version"}},
        {AppLanguage::it, {"tab.privacy", "tab.account"}},
        {AppLanguage::nl, {"tab.privacy", "tab.account"}},
        {AppLanguage::pl, {"usage.plan"}},
        {AppLanguage::ptBR, {"gen.qualityFast", "gen.speedDefault"}},
        {AppLanguage::tr, {"usage.plan", "gen.qualityFast", "gen.speedDefault"}},
    };
    const auto &english = LocalizationTables::table(AppLanguage::en);
    for (AppLanguage language : AppLanguage::allCases()) {
        if (language == AppLanguage::en)
            continue;
        QStringList allowed{QStringLiteral("about.copyright")};
        // Adds only the row of the language being checked, so a word excused in German still fails
        // in French.
        for (const auto &[l, keys] : sameAsEnglish)
            if (l == language)
                allowed << keys;
        const auto &table = LocalizationTables::table(language);
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            if (!allowed.contains(it.key())) {
                EXPECT_NE(table.value(it.key()), it.value())
                    << language.code().toStdString() << " " << it.key().toStdString() << " is not translated";
            }
        }
    }
}

TEST(LocalizationTables, EnglishTextsOfTheRulesAndMessages)
{
    // These are the raw table texts, before format fills them, so placeholders and doubled percent
    // signs appear as they are stored.
    const std::pair<const char *, const char *> rows[] = {
        {"menu.permissionNeeded", "Accessibility permission needed…"},
        {"toast.failed", "Conversion failed — your text is unchanged"},
        {"toast.kanaUnreadable", "Kana input isn't supported in this app — switch to Latin input"},
        {"usage.usedPct", "%d%% used"},
        {"usage.detail", "%d / %d conversions · cost %d%%"},
        {"dic.termDuplicate", "“%@” is already in the list"},
        {"gen.qualitySub", "How carefully fixes are made. High uses about 1.7× more of your quota"},
        {"shortcut.recording", "Recording… press a key (Esc to cancel)"},
        {"onb.demoBefore", "teh quikc brwon fox"},
    };
    for (const auto &[key, text] : rows)
        EXPECT_EQ(L10n::string(AppLanguage::en, QString::fromLatin1(key)), QString::fromUtf8(text)) << key;
}

TEST(LocalizationTables, TabTitleAndSubtitleKeysExistForEveryTab)
{
    const auto &english = LocalizationTables::table(AppLanguage::en);
    // Each name must have both a "tab." and a "sub." key. The list is written out here, so a new
    // tab is checked only once it is added to it.
    for (const char *tab : {"general", "dictionary", "privacy", "usage", "permissions", "account", "about"}) {
        EXPECT_TRUE(english.contains(QStringLiteral("tab.") + QLatin1String(tab))) << tab;
        EXPECT_TRUE(english.contains(QStringLiteral("sub.") + QLatin1String(tab))) << tab;
    }
}

TEST(LocalizationTables, PercentFormatsFollowTheLanguage)
{
    const QString key = QStringLiteral("usage.usedPct");
    EXPECT_EQ(L10n::format(L10n::string(AppLanguage::en, key), 42), QStringLiteral("42% used"));
    // Turkish puts the sign before the number, so 42 has to come out as "%42". This works because
    // the sign is part of the translated text and not something format adds.
    EXPECT_TRUE(L10n::format(L10n::string(AppLanguage::tr, key), 42).startsWith(u"%42"));
    EXPECT_EQ(L10n::format(L10n::string(AppLanguage::en, QStringLiteral("usage.detail")), 12, 100, 7),
              QStringLiteral("12 / 100 conversions · cost 7%"));
    // The cost is the third argument, so the Turkish text must end in "%7" where the English one
    // ends in "7%".
    EXPECT_TRUE(L10n::format(L10n::string(AppLanguage::tr, QStringLiteral("usage.detail")), 12, 100, 7)
                    .endsWith(u"%7"));
}

} // namespace
