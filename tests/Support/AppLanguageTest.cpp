/*
 * Checks the languages the app offers: their codes and order, the lookup by code, and the default
 * chosen from the system's preferred languages. The lookup is strict about letter case and
 * separators, while the choice of a default accepts regions, underscores and capitals.
 */
#include "Support/AppLanguage.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

TEST(AppLanguage, CodesNamesAndOrder)
{
    QStringList codes;
    for (AppLanguage language : AppLanguage::allCases())
        codes << language.code();
    EXPECT_EQ(codes, (QStringList{"en", "ja", "ko", "zh-Hans", "zh-Hant", "de", "fr", "es", "pt-BR", "ru", "it",
                                  "nl", "pl", "tr"}));
    EXPECT_EQ(AppLanguage(AppLanguage::zhHant).displayName(), QStringLiteral("繁體中文"));
    EXPECT_EQ(AppLanguage(AppLanguage::ptBR).displayName(), QStringLiteral("Português (Brasil)"));
    EXPECT_EQ(AppLanguage(AppLanguage::tr).id(), QStringLiteral("tr"));

    // Duplicates collapse in a set, so a size equal to count proves the cases distinct. The
    // iterators come from two calls, so allCases() must refer to the same container both times.
    QSet<AppLanguage> set(AppLanguage::allCases().begin(), AppLanguage::allCases().end());
    EXPECT_EQ(set.size(), AppLanguage::count);
}

TEST(AppLanguage, FromCodeIsAnExactMatch)
{
    EXPECT_EQ(AppLanguage::fromCode(u"zh-Hans"), AppLanguage(AppLanguage::zhHans));
    EXPECT_EQ(AppLanguage::fromCode(u"pt-BR"), AppLanguage(AppLanguage::ptBR));
    for (const char16_t *other : {u"zh-hans", u"DE", u"pt", u"pt_BR", u"", u"xx", u" en"})
        EXPECT_FALSE(AppLanguage::fromCode(other).has_value()) << QString::fromUtf16(other).toStdString();
}

TEST(AppLanguage, SystemDefaultFromPreferredLanguages)
{
    struct Case
    {
        QStringList preferred;
        AppLanguage expected;
    };
    // The first preferred entry that leads to an offered language wins, and English serves when
    // none does: sv-SE is passed over and de-DE decides. For Chinese the region counts even beside
    // a script, as zh-Hans-MO expects the traditional form, and a bare zh means the simplified
    // one.
    const Case cases[] = {
        {{"sv-SE", "de-DE"}, AppLanguage::de},
        {{"sv-SE"}, AppLanguage::en},
        {{}, AppLanguage::en},
        {{"en-GB", "ja-JP"}, AppLanguage::en},
        {{"zh-Hant-TW"}, AppLanguage::zhHant},
        {{"zh-TW"}, AppLanguage::zhHant},
        {{"zh-HK"}, AppLanguage::zhHant},
        {{"zh-Hans-CN"}, AppLanguage::zhHans},
        {{"zh-Hans-MO"}, AppLanguage::zhHant},
        {{"zh"}, AppLanguage::zhHans},
        {{"pt-PT"}, AppLanguage::ptBR},
        {{"ko-KR"}, AppLanguage::ko},
        {{"kok-IN"}, AppLanguage::ko},
        {{"JA"}, AppLanguage::ja},
        // Qt's forms from LANGUAGE and LANG on Linux
        {{"de_AT", "en"}, AppLanguage::de},
        {{"C", "nl-BE"}, AppLanguage::nl},
        {{"tr-TR", "en-US"}, AppLanguage::tr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppLanguage::fromPreferredLanguages(c.preferred), c.expected) << c.preferred.join(u',').toStdString();
}

} // namespace
