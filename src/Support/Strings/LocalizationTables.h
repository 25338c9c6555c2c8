#pragma once

#include "Support/AppLanguage.h"

#include <QHash>
#include <QString>
#include <span>

// The interface texts, compiled in: one table per language, every table holding the same keys.
// Values are printf-style patterns ("%d" integer, "%@" text, "%%" a percent sign) filled by the caller.
namespace LocalizationTables {

struct Entry
{
    const char *key;
    const char *value; // UTF-8
};

using Table = QHash<QString, QString>;

// One language's table, built on its first use and kept unchanged afterwards. Thread-safe.
const Table &table(AppLanguage language);

// The fixed lists the tables are built from, one per language, each in the same key order.
std::span<const Entry> entries(AppLanguage language);

std::span<const Entry> en();
std::span<const Entry> ja();
std::span<const Entry> ko();
std::span<const Entry> zhHans();
std::span<const Entry> zhHant();
std::span<const Entry> de();
std::span<const Entry> fr();
std::span<const Entry> es();
std::span<const Entry> ptBR();
std::span<const Entry> ru();
std::span<const Entry> it();
std::span<const Entry> nl();
std::span<const Entry> pl();
std::span<const Entry> tr();

} // namespace LocalizationTables
