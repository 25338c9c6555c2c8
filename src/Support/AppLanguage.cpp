#include "AppLanguage.h"

#include <QLocale>

namespace {
struct LanguageInfo
{
    const char16_t *code;
    const char16_t *name;
};

constexpr std::array<LanguageInfo, AppLanguage::count> infos{{
    {u"en", u"English"},
    {u"ja", u"日本語"},
    {u"ko", u"한국어"},
    {u"zh-Hans", u"简体中文"},
    {u"zh-Hant", u"繁體中文"},
    {u"de", u"Deutsch"},
    {u"fr", u"Français"},
    {u"es", u"Español"},
    {u"pt-BR", u"Português (Brasil)"},
    {u"ru", u"Русский"},
    {u"it", u"Italiano"},
    {u"nl", u"Nederlands"},
    {u"pl", u"Polski"},
    {u"tr", u"Türkçe"},
}};
} // namespace

const std::array<AppLanguage, AppLanguage::count> &AppLanguage::allCases()
{
    static const std::array<AppLanguage, count> all{en, ja, ko, zhHans, zhHant, de, fr, es, ptBR, ru, it, nl, pl, tr};
    return all;
}

std::optional<AppLanguage> AppLanguage::fromCode(QStringView code)
{
    for (AppLanguage language : allCases()) {
        if (code == QStringView(infos[language.value()].code))
            return language;
    }
    return std::nullopt;
}

QString AppLanguage::code() const
{
    return QString::fromUtf16(infos[m_value].code);
}

QString AppLanguage::displayName() const
{
    return QString::fromUtf16(infos[m_value].name);
}

AppLanguage AppLanguage::fromPreferredLanguages(const QStringList &preferred)
{
    // Prefix tests on the lower-cased entry; the first entry that names one of ours decides.
    static const std::array<std::pair<const char *, Value>, 9> western{{
        {"de", de}, {"fr", fr}, {"es", es}, {"pt", ptBR}, {"ru", ru}, {"it", it}, {"nl", nl}, {"pl", pl}, {"tr", tr},
    }};
    for (const QString &entry : preferred) {
        const QString e = entry.toLower();
        if (e.startsWith(u"ja"))
            return ja;
        if (e.startsWith(u"ko"))
            return ko;
        if (e.startsWith(u"zh")) {
            const bool traditional = e.contains(u"hant") || e.contains(u"tw") || e.contains(u"hk") || e.contains(u"mo");
            return traditional ? zhHant : zhHans;
        }
        for (const auto &[prefix, language] : western) {
            if (e.startsWith(QLatin1String(prefix)))
                return language;
        }
        if (e.startsWith(u"en"))
            return en;
    }
    return en;
}

QStringList AppLanguage::systemPreferredLanguages()
{
    // On Linux Qt builds this from LANGUAGE (a colon-separated list) or else LC_ALL, LC_MESSAGES and LANG,
    // each expanded with its likely script and region ("zh_TW" gives "zh-Hant-TW", "zh-TW", ...).
    return QLocale::system().uiLanguages();
}

AppLanguage AppLanguage::systemDefault()
{
    return fromPreferredLanguages(systemPreferredLanguages());
}
