#pragma once

#include <QString>

// Page text arrives with no-break spaces and NULs as plain spaces; comparisons with it compare like with like.
struct PageText
{
    static QString normalised(QString text)
    {
        text.replace(QChar(0x00A0), QLatin1Char(' '));
        text.replace(QChar(0), QLatin1Char(' '));
        return text;
    }

    static bool endsWith(const QString &page, const QString &tail) { return normalised(page).endsWith(normalised(tail)); }
};
