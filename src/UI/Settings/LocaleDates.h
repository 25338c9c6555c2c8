#pragma once

#include <QDate>
#include <QString>

// Dates in a language's medium style ("Dec 19, 2026", "19.12.2026", "2026/12/19"), which QLocale lacks.
namespace LocaleDates {

// The language code as the interface names it ("en", "pt-BR", "zh-Hans").
QString medium(const QDate &date, const QString &languageCode);

} // namespace LocaleDates
