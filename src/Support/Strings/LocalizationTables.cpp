/*
 * Turns each language's packed block into a hash table on demand. table() picks the slot by
 * language and fills it once through entries(), which splits the block that packed() selects. The
 * views in those entries point into the block, and build() copies them into QStrings.
 */
#include "LocalizationTables.h"

#include <array>
#include <mutex>

namespace LocalizationTables {

namespace {
Packed packed(AppLanguage language)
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

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

Table build(const QList<Entry> &list)
{
    Table t;
    t.reserve(list.size());
    for (const Entry &e : list)
        t.insert(text(e.key), text(e.value));
    return t;
}

} // namespace

const Table &table(AppLanguage language)
{
    // Each built when first asked for: a running agent needs its own language and English, not all fourteen.
    static std::array<std::once_flag, AppLanguage::count> once;
    static std::array<Table, AppLanguage::count> built;
    const int index = language.value();
    // Threads asking for the same language wait for the one that builds it.
    std::call_once(once[index], [&] { built[index] = build(entries(language)); });
    return built[index];
}

QList<Entry> entries(AppLanguage language)
{
    const Packed block = packed(language);
    QList<Entry> list;
    // For the bytes a NUL Hi NUL, keyEnd is 1 and valueEnd 4, so at becomes 5, the size, and the
    // loop ends. The block must end with a NUL: without it find() gives npos and at wraps to 0.
    for (std::size_t at = 0; at < block.size();) {
        const std::size_t keyEnd = block.find('\0', at);
        const std::size_t valueEnd = block.find('\0', keyEnd + 1);
        list.append({block.substr(at, keyEnd - at), block.substr(keyEnd + 1, valueEnd - keyEnd - 1)});
        at = valueEnd + 1;
    }
    return list;
}

} // namespace LocalizationTables
