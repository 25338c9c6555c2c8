#include "Graphemes.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace {

// ICU break iterators are costly to create; one per thread is reused.
icu::BreakIterator *characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    return iterator.get();
}

// Code units that are a whole character and can neither join the one before nor the one after: between two
// of them a cluster always ends. Everything else (marks, joiners, surrogates, CR, jamo...) goes to ICU.
constexpr bool standsAlone(char16_t c)
{
    return (c < 0x0300 && c != u'\r') || (c >= 0x0370 && c <= 0x0482) || (c >= 0x048A && c <= 0x052F) ||
           (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3);
}

// ICU over one piece; offsets are shifted by base. False when f stopped.
template <typename F> bool icuBoundaries(QStringView piece, qsizetype base, F &f)
{
    icu::BreakIterator *it = characterIterator();
    if (!it) {
        for (qsizetype i = 1; i <= piece.size(); ++i)
            if (!f(base + i))
                return false;
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText *ut = utext_openUChars(nullptr, reinterpret_cast<const UChar *>(piece.utf16()), piece.size(), &status);
    if (U_FAILURE(status)) {
        utext_close(ut);
        return false;
    }
    it->setText(ut, status);
    bool more = true;
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
        if (!f(base + qsizetype(b))) {
            more = false;
            break;
        }
    }
    // Detach the iterator from the caller's buffer before it goes away.
    it->setText(icu::UnicodeString());
    utext_close(ut);
    return more;
}

// Runs f(offset) for every boundary after 0; stops when f returns false. The text is cut where a boundary
// is certain, and only the pieces that need it go through ICU: most text needs none, and ICU costs some
// 30 ns a character on every read of the field.
template <typename F> void forEachBoundary(QStringView text, F &&f)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 1; i <= n; ++i) {
        if (i < n && !(standsAlone(text[i - 1].unicode()) && standsAlone(text[i].unicode())))
            continue;
        const bool more = i - start == 1 ? f(i) : icuBoundaries(text.sliced(start, i - start), start, f);
        if (!more)
            return;
        start = i;
    }
}

} // namespace

namespace Graphemes {

qsizetype count(QStringView text)
{
    qsizetype n = 0;
    forEachBoundary(text, [&](qsizetype) {
        ++n;
        return true;
    });
    return n;
}

QString prefix(QStringView text, qsizetype n)
{
    if (n <= 0)
        return {};
    qsizetype end = text.size();
    qsizetype seen = 0;
    forEachBoundary(text, [&](qsizetype b) {
        if (++seen == n) {
            end = b;
            return false;
        }
        return true;
    });
    return text.left(end).toString();
}

QString suffix(QStringView text, qsizetype n)
{
    if (n <= 0)
        return {};
    const QList<qsizetype> all = boundaries(text);
    const qsizetype clusters = all.size() - 1;
    if (n >= clusters)
        return text.toString();
    return text.mid(all[clusters - n]).toString();
}

QList<qsizetype> boundaries(QStringView text)
{
    QList<qsizetype> result{0};
    forEachBoundary(text, [&](qsizetype b) {
        result.append(b);
        return true;
    });
    return result;
}

} // namespace Graphemes
