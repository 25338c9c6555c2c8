#pragma once

#include <QStringView>
#include <vector>

// The user-perceived characters of a text and the classes of one, shared by the parts of TextRun.
namespace TextRunCharacters {

using Chars = std::vector<QStringView>;

// As views into the text; ASCII stretches skip the cluster rules.
Chars splitCharacters(QStringView text);
char32_t firstCodePoint(QStringView c);
bool isExactly(QStringView c, char16_t ch);
bool isWhitespaceChar(QStringView c);

} // namespace TextRunCharacters
