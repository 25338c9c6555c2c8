#pragma once

#include "Support/AppLanguage.h"

#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <span>
#include <string_view>

// The interface texts, compiled in: one table per language, every table holding the same keys.
// Values are printf-style patterns ("%d" integer, "%@" text, "%%" a percent sign) filled by the caller.
namespace LocalizationTables {

struct Entry
{
    std::string_view key;
    std::string_view value; // UTF-8
};

// A language's list as one block of bytes, key NUL value NUL, entry after entry: a block holds no pointers, so
// loading the program has nothing to relocate for the texts of fourteen languages.
using Packed = std::string_view;

consteval std::size_t packedSize(std::span<const Entry> list)
{
    std::size_t size = 0;
    for (const Entry &e : list)
        size += e.key.size() + 1 + e.value.size() + 1;
    return size;
}

template <std::size_t Size>
consteval std::array<char, Size> pack(std::span<const Entry> list)
{
    std::array<char, Size> bytes{};
    std::size_t at = 0;
    for (const Entry &e : list) {
        for (const std::string_view part : {e.key, e.value}) {
            for (const char c : part) {
                if (c == 0)
                    throw "a NUL inside a text would end it early"; // stops the build
                bytes[at++] = c;
            }
            bytes[at++] = 0;
        }
    }
    return bytes;
}

using Table = QHash<QString, QString>;

// One language's table, built on its first use and kept unchanged afterwards. Thread-safe.
const Table &table(AppLanguage language);

// The fixed lists the tables are built from, one per language, each in the same key order.
QList<Entry> entries(AppLanguage language);

Packed en();
Packed ja();
Packed ko();
Packed zhHans();
Packed zhHant();
Packed de();
Packed fr();
Packed es();
Packed ptBR();
Packed ru();
Packed it();
Packed nl();
Packed pl();
Packed tr();

} // namespace LocalizationTables
