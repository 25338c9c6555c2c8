#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// AT-SPI counts text positions in characters (Unicode code points); the program counts UTF-16 code units.
// These convert between the two over a known prefix of the text.
namespace TextOffsets {

// The code-point offset of the UTF-16 offset within text; an offset inside a surrogate pair rounds down to
// the pair's start; past the end, the text's code-point length plus the units beyond it.
qint64 toCodePoints(QStringView text, qint64 utf16Offset);

// The UTF-16 offset of the code-point offset within text; past the end, the text's length plus the code
// points beyond it (each counted as one unit).
qint64 toUtf16(QStringView text, qint64 codePointOffset);

// The number of code points in text.
qint64 codePointCount(QStringView text);

} // namespace TextOffsets
