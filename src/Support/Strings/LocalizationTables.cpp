#include "LocalizationTables.h"

#include <array>
#include <mutex>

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

} // namespace

const Table &table(AppLanguage language)
{
    // Each built when first asked for: a running agent needs its own language and English, not all fourteen.
    static std::array<std::once_flag, AppLanguage::count> once;
    static std::array<Table, AppLanguage::count> built;
    const int index = language.value();
    std::call_once(once[index], [&] { built[index] = build(entries(language)); });
    return built[index];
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
