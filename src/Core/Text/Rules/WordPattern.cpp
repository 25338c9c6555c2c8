#include "WordPattern.h"

#include "Support/Graphemes.h"

#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace WordPattern {

bool isAscii(QStringView text)
{
    const QList<qsizetype> b = Graphemes::boundaries(text);
    for (qsizetype i = 0; i + 1 < b.size(); ++i) {
        const QStringView c = text.sliced(b[i], b[i + 1] - b[i]);
        if (!((c.size() == 1 && c[0].unicode() < 0x80) || c == u"\r\n"))
            return false;
    }
    return true;
}

bool replaceWholeWords(QString &text, QStringView literal, QStringView replacement)
{
    // Every character that is not an ASCII letter or digit is escaped, so the phrase is always a literal.
    QString pattern = QStringLiteral("(?<![A-Za-z0-9])");
    for (QChar c : literal) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!plain && u < 0x80)
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QStringLiteral("(?![A-Za-z0-9])");

    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icuPattern, UREGEX_CASE_INSENSITIVE, status));
    if (U_FAILURE(status) || !compiled)
        return false;
    const icu::UnicodeString input(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return false;

    QString result;
    qsizetype last = 0;
    bool any = false;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status))
            return false;
        result += QStringView(text).sliced(last, start - last);
        result += replacement;
        last = end;
        any = true;
    }
    if (U_FAILURE(status))
        return false;
    if (any) {
        result += QStringView(text).sliced(last);
        text = result;
    }
    return true;
}

} // namespace WordPattern
