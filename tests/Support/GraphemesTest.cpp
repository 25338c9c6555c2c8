#include "Support/Graphemes.h"

#include <gtest/gtest.h>

namespace {

struct ClusterCase
{
    const char *name;
    QString text;
    qsizetype clusters;
};

TEST(Graphemes, CountsUserPerceivedCharacters)
{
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
    const QString text = QString::fromUtf8("a👍🏽e\u0301z");
    EXPECT_EQ(Graphemes::prefix(text, 2), QString::fromUtf8("a👍🏽"));
    EXPECT_EQ(Graphemes::suffix(text, 2), QString::fromUtf8("e\u0301z"));
    EXPECT_EQ(Graphemes::prefix(text, 10), text);
    EXPECT_EQ(Graphemes::suffix(text, 0), QString());
    EXPECT_EQ(Graphemes::boundaries(text), (QList<qsizetype>{0, 1, 5, 7, 8}));
}

} // namespace
