/*
 * Checks the conversion between UTF-16 offsets, as QString counts them, and code point offsets, in
 * both directions. The first test stays on character boundaries; the second takes offsets without
 * an exact counterpart, such as one inside a surrogate pair.
 */
#include "Platform/Linux/TextOffsets.h"

#include <gtest/gtest.h>

namespace {

TEST(TextOffsets, ConvertsAcrossCharactersOutsideTheBasicPlane)
{
    const QString text = QStringLiteral("a😀b🇫🇷c"); // units: a, pair, b, pair, pair, c
    ASSERT_EQ(text.size(), 9);
    struct Case
    {
        qint64 utf16;
        qint64 codePoints;
    };
    // The rows hold both ways because they name character boundaries: a, pair, b, pair take 1 + 2
    // + 1 + 2 = 6 units but are 4 characters.
    for (const Case c : {Case{0, 0}, {1, 1}, {3, 2}, {4, 3}, {6, 4}, {8, 5}, {9, 6}}) {
        EXPECT_EQ(TextOffsets::toCodePoints(text, c.utf16), c.codePoints) << "utf16 " << c.utf16;
        EXPECT_EQ(TextOffsets::toUtf16(text, c.codePoints), c.utf16) << "code points " << c.codePoints;
    }
    EXPECT_EQ(TextOffsets::codePointCount(text), 6);
}

TEST(TextOffsets, SplitPairsRoundDownAndThePastEndCountsOn)
{
    const QString text = QStringLiteral("x😀");
    EXPECT_EQ(TextOffsets::toCodePoints(text, 2), 1) << "inside the pair: before it";
    // Past the end a unit counts as a character: the text has 3 units and 2 characters, so 5 units
    // give 2 + 2 = 4.
    EXPECT_EQ(TextOffsets::toCodePoints(text, 5), 4);
    EXPECT_EQ(TextOffsets::toUtf16(text, 4), 5);
    EXPECT_EQ(TextOffsets::toCodePoints(text, -3), 0);
    EXPECT_EQ(TextOffsets::toUtf16(QString(), 2), 2);
    // A lone surrogate counts as one character, as the bus sees it after repair.
    const QString lone = QString(QChar(0xD83D)) + QLatin1Char('z');
    EXPECT_EQ(TextOffsets::toCodePoints(lone, 2), 2);
}

} // namespace
