#include "KeyboardLayoutMap.h"


namespace KeyboardLayoutMap {

namespace {

// The keys that carry Russian letters, in the same order on both layouts: unshifted, then shifted.
const QString kUs = QStringLiteral("`qwertyuiop[]asdfghjkl;'zxcvbnm,.~QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>");
const QString kRu = QStringLiteral("ёйцукенгшщзхъфывапролджэячсмитьбюЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ");

QString mapped(const QString &text, const QString &from, const QString &to)
{
    QString out = text;
    for (QChar &c : out) {
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            c = to.at(at);
    }
    return out;
}

} // namespace

QString usToRussian(const QString &text)
{
    return mapped(text, kUs, kRu);
}

QString russianToUs(const QString &text)
{
    return mapped(text, kRu, kUs);
}

bool isUsLetterKey(QChar c)
{
    return kUs.contains(c);
}

} // namespace KeyboardLayoutMap
