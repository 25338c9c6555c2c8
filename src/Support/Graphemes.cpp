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

// Runs f(offset) for every boundary after 0; stops when f returns false.
template <typename F> void forEachBoundary(QStringView text, F &&f)
{
    if (text.isEmpty())
        return;
    icu::BreakIterator *it = characterIterator();
    if (!it) {
        for (qsizetype i = 1; i <= text.size(); ++i)
            if (!f(i))
                return;
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText *ut = utext_openUChars(nullptr, reinterpret_cast<const UChar *>(text.utf16()), text.size(), &status);
    if (U_FAILURE(status)) {
        utext_close(ut);
        return;
    }
    it->setText(ut, status);
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
        if (!f(qsizetype(b)))
            break;
    // Detach the iterator from the caller's buffer before it goes away.
    it->setText(icu::UnicodeString());
    utext_close(ut);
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
