#include "TextRun.h"
#include "TextRunCharacters.h"

using namespace TextRunCharacters;

namespace {

bool isPromptMarker(QStringView c)
{
    if (c.size() != 1)
        return false;
    switch (c[0].unicode()) {
    case 0x0025: case 0x0024: case 0x0023: case 0x003E: case 0x276F: case 0x279C: case 0x00BB:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace TextRun {

QString trimPromptFromLastLine(QStringView text)
{
    qsizetype lineStart = 0;
    for (qsizetype i = text.size(); i > 0; --i) {
        if (text[i - 1] == u'\n' && !(i >= 2 && text[i - 2] == u'\r')) {
            lineStart = i;
            break;
        }
    }
    const QStringView line = text.sliced(lineStart);
    const Chars chars = splitCharacters(line);
    qsizetype cut = -1;
    qsizetype offset = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        offset += chars[i].size();
        if (isPromptMarker(chars[i]) && i + 1 < chars.size() && isExactly(chars[i + 1], u' '))
            cut = offset + 1;
    }
    if (cut < 0)
        return text.toString();
    return text.first(lineStart).toString() + line.sliced(cut).toString();
}

int terminalCaretIndex(QStringView text)
{
    const Chars chars = splitCharacters(text);
    size_t i = chars.size();
    while (i > 0 && isWhitespaceChar(chars[i - 1]))
        --i;
    if (i == 0)
        return 0;
    return int(chars[i - 1].data() + chars[i - 1].size() - text.data());
}

QString stripWideCellPadding(QStringView text)
{
    const Chars chars = splitCharacters(text);
    QString result;
    result.reserve(text.size());
    bool afterWide = false;
    for (QStringView c : chars) {
        if (afterWide && (isExactly(c, u' ') || isExactly(c, u'\0'))) {
            afterWide = false;
            continue;
        }
        result += c;
        afterWide = isWide(firstCodePoint(c));
    }
    return result;
}

int terminalCellLength(QStringView text)
{
    int cells = 0;
    for (QStringView c : splitCharacters(text))
        cells += isWide(firstCodePoint(c)) ? 2 : int(c.size());
    return cells;
}

} // namespace TextRun
