#include "TextOffsets.h"

namespace TextOffsets {

qint64 toCodePoints(QStringView text, qint64 utf16Offset)
{
    if (utf16Offset <= 0)
        return 0;
    const qint64 limit = qMin<qint64>(utf16Offset, text.size());
    qint64 points = 0;
    qint64 i = 0;
    while (i < limit) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pair && i + 1 >= limit)
            break; // the offset splits the pair: stay before it
        i += pair ? 2 : 1;
        ++points;
    }
    return points + (utf16Offset > text.size() ? utf16Offset - text.size() : 0);
}

qint64 toUtf16(QStringView text, qint64 codePointOffset)
{
    if (codePointOffset <= 0)
        return 0;
    qint64 i = 0;
    qint64 points = 0;
    while (i < text.size() && points < codePointOffset) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        i += pair ? 2 : 1;
        ++points;
    }
    return i + (codePointOffset - points);
}

qint64 codePointCount(QStringView text)
{
    return toCodePoints(text, text.size());
}

} // namespace TextOffsets
