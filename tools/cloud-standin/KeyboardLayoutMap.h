#pragma once

#include <QString>

// Text typed with the wrong one of the US and Russian keyboard layouts, as it would have come out with the
// other: each character is replaced by the one on the same key (and shift state) of the other layout.
namespace KeyboardLayoutMap {

// US key → Russian character ("ghbdtn" → "привет"); characters without a key on the US layout stay.
QString usToRussian(const QString &text);
// Russian key → US character ("руддщ" → "hello"); characters without a key on the Russian layout stay.
QString russianToUs(const QString &text);

// Whether a character is one that the US layout produces on a key that types a Russian letter.
bool isUsLetterKey(QChar c);

} // namespace KeyboardLayoutMap
