/*
 * These tests check how Graphemes counts, cuts and finds boundaries in text by user-perceived
 * characters, with all positions given in UTF-16 units. Fixed examples pin down known clusters
 * such as flags, joined emoji and combining marks. A randomized test then compares every operation
 * with ICU's character iterator run over the whole text.
 */
#include "Support/Graphemes.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <unicode/brkiter.h>

namespace {

// One text with its expected number of clusters, which is often smaller than its number of UTF-16
// units.
struct ClusterCase
{
    const char *name;
    QString text;
    qsizetype clusters;
};

TEST(Graphemes, CountsUserPerceivedCharacters)
{
    // The family is three emoji of two units held together by two joiners, 8 units in all, and the
    // flag is 4 more. These 12 units count as 2 clusters.
    const ClusterCase cases[] = {
        {"empty", QString(), 0},
        {"ascii", QStringLiteral("hello"), 5},
        {"combining acute", QStringLiteral("e\u0301te\u0301"), 3},
        {"flag after zwj family", QString::fromUtf8("👨‍👩‍👧🇫🇷"), 2},
        {"cjk", QStringLiteral("日本語"), 3},
        {"crlf is one", QStringLiteral("a\r\nb"), 3},
        {"hangul jamo", QStringLiteral("\u1100\u1161\u11A8"), 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Graphemes::count(c.text), c.clusters) << c.name;
}

TEST(Graphemes, PrefixAndSuffixNeverSplitACluster)
{
    // The clusters take 1, 4, 2 and 1 units, which gives the boundaries 0, 1, 5, 7 and 8 checked
    // below. A prefix of 2 therefore ends at unit 5, and a suffix of 2 starts there. Asking for
    // more clusters than exist gives the whole text.
    const QString text = QString::fromUtf8("a👍🏽e\u0301z");
    EXPECT_EQ(Graphemes::prefix(text, 2), QString::fromUtf8("a👍🏽"));
    EXPECT_EQ(Graphemes::suffix(text, 2), QString::fromUtf8("e\u0301z"));
    EXPECT_EQ(Graphemes::prefix(text, 10), text);
    EXPECT_EQ(Graphemes::suffix(text, 0), QString());
    EXPECT_EQ(Graphemes::boundaries(text), (QList<qsizetype>{0, 1, 5, 7, 8}));
}

} // namespace

namespace {

// Gives the reference answer. The list starts with 0 and, for a text that isn't empty, ends with
// its length; an empty text gives just {0}. There is thus always one boundary more than there are
// clusters.
QList<qsizetype> icuBoundaries(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // ICU's iterator refers to the string it is given, so the copy is a named local that lives as
    // long as the iteration.
    const icu::UnicodeString copy(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    it->setText(copy);
    QList<qsizetype> result{0};
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
        result.append(b);
    return result;
}

// Text mostly made of characters that stand alone is cut into pieces before ICU sees it: the cuts must never
// change a boundary, whatever joins, marks, pairs or jamo sit next to them.
TEST(Graphemes, CuttingTheTextNeverMovesABoundary)
{
    // Single pieces that may join with a neighbour or stand alone depending on what comes next to
    // them. The two lone surrogates form a valid pair when the high one lands directly before the
    // low one.
    const QStringList atoms = {
        QStringLiteral("a"),       QStringLiteral(" "),        QStringLiteral("\n"),      QStringLiteral("\r"),
        QStringLiteral("\u00e9"),  QStringLiteral("\u0301"),   QStringLiteral("\u0436"),  QStringLiteral("\u0483"),
        QStringLiteral("\u03b1"),  QStringLiteral("\u00a9"),   QStringLiteral("\uFE0F"),  QStringLiteral("\u200D"),
        QStringLiteral("\u200C"),  QString::fromUtf8("👍"),    QString::fromUtf8("🏽"),   QString::fromUtf8("🇫"),
        QString::fromUtf8("🇷"),   QStringLiteral("\u1100"),   QStringLiteral("\u1161"),  QStringLiteral("\u11A8"),
        QStringLiteral("\uAC00"),  QStringLiteral("\uAC01"),   QStringLiteral("\u3042"),  QStringLiteral("\u3099"),
        QStringLiteral("\u30AB"),  QStringLiteral("\u65E5"),   QStringLiteral("\u0915"),  QStringLiteral("\u094D"),
        QStringLiteral("\u0600"),  QStringLiteral("\u0E33"),   QStringLiteral("\uFF9E"),  QStringLiteral("\u00AD"),
        QString(QChar(0xD800)),    QString(QChar(0xDC00)),   QStringLiteral("\u302A"),  QStringLiteral("\u0903"),
    };
    // A fixed seed makes every run build the same 4000 texts, so a failure can be reproduced.
    std::mt19937 random(20261219);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        // Between 0 and 11 atoms, so the empty text is covered too.
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i)
            text += atoms[int(random() % atoms.size())];
        const QList<qsizetype> expected = icuBoundaries(text);
        ASSERT_EQ(Graphemes::boundaries(text), expected) << text.toStdString();
        ASSERT_EQ(Graphemes::count(text), expected.size() - 1) << text.toStdString();
        const qsizetype n = qsizetype(random() % 6);
        // The index is capped at the last boundary. With boundaries {0, 1, 5, 7, 8} and n = 2, the
        // prefix ends at expected[2] = 5 and the suffix starts at expected[4 - 2] = 5. With n = 5
        // both give the whole text.
        ASSERT_EQ(Graphemes::prefix(text, n), text.left(expected[std::min(n, expected.size() - 1)]));
        ASSERT_EQ(Graphemes::suffix(text, n), text.mid(expected[std::max<qsizetype>(0, expected.size() - 1 - n)]));
    }
}

} // namespace
