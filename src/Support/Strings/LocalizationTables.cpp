#include "LocalizationTables.h"

#include <array>

namespace LocalizationTables {

namespace {
Table build(std::span<const Entry> list)
{
    Table t;
    t.reserve(qsizetype(list.size()));
    for (const Entry &e : list)
        t.insert(QString::fromUtf8(e.key), QString::fromUtf8(e.value));
    return t;
}

const std::array<Table, AppLanguage::count> &tables()
{
    static const std::array<Table, AppLanguage::count> all = [] {
        std::array<Table, AppLanguage::count> built;
        for (AppLanguage language : AppLanguage::allCases())
            built[language.value()] = build(entries(language));
        return built;
    }();
    return all;
}
} // namespace

const Table &table(AppLanguage language)
{
    return tables()[language.value()];
}

std::span<const Entry> entries(AppLanguage language)
{
    switch (language.value()) {
    case AppLanguage::en: return en();
    case AppLanguage::ja: return ja();
    case AppLanguage::ko: return ko();
    case AppLanguage::zhHans: return zhHans();
    case AppLanguage::zhHant: return zhHant();
    case AppLanguage::de: return de();
    case AppLanguage::fr: return fr();
    case AppLanguage::es: return es();
    case AppLanguage::ptBR: return ptBR();
    case AppLanguage::ru: return ru();
    case AppLanguage::it: return it();
    case AppLanguage::nl: return nl();
    case AppLanguage::pl: return pl();
    case AppLanguage::tr: return tr();
    }
    return en();
}

} // namespace LocalizationTables
