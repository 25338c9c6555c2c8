#pragma once

#include <QString>
#include <QStringView>
#include <functional>

// Whole-word, case-insensitive literal matching where only ASCII letters and digits count as word characters.
// ICU regular expressions, so case-insensitive means full Unicode case folding ("strasse" matches "Straße").
namespace WordPattern {

// Replaces every match of literal in text, left to right without overlap, by replacement (inserted as is).
// False when the pattern could not be built; text is then unchanged.
bool replaceWholeWords(QString &text, QStringView literal, QStringView replacement);

// Every user-perceived character is one code point below U+0080, or CR LF.
bool isAscii(QStringView text);

} // namespace WordPattern
