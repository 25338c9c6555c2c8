/*
 * Checks the functions that turn untrusted JSON from a browser client into checked values, and
 * those that prepare texts and numbers for comparison, sending or the log. Small JSON snippets go
 * through parsedValue(), so the functions see values exactly as Qt's parser delivers them. An
 * unusable value comes back as no value, apart from the hello prefixes, where an empty list and a
 * refusal mean different things.
 */
#include "Core/Bridge/BridgeReply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Wraps the snippet in an object, since a bare number or string need not be accepted as a whole
// document, and takes the member out again. The snippet must be valid JSON, or the result is
// undefined.
QJsonValue parsedValue(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}").object().value(QStringLiteral("v"));
}

TEST(BridgeReply, RevisionAcceptsOnlyIntegralValuesThatFitAnUnsigned64BitInteger)
{
    struct Case
    {
        const char *json;
        std::optional<quint64> expected;
    };
    // A number written with a fraction part passes if it is whole, so 12.0 gives 12. Integers too
    // large for a signed 64-bit value are read as doubles, where 18446744073709551615 rounds up to
    // 2^64 and no longer fits.
    const Case cases[] = {
        {"0", 0ULL},
        {"42", 42ULL},
        {"9007199254740993", 9007199254740993ULL}, // above 2^53, kept exactly by the parser
        {"9223372036854775807", 9223372036854775807ULL},
        {"12.0", 12ULL},
        {"18446744073709549568", 18446744073709549568ULL}, // the largest double below 2^64
        {"18446744073709551615", std::nullopt},            // reads as 2^64
        {"1e30", std::nullopt},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"\"7\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BridgeReply::revision(parsedValue(c.json)), c.expected) << c.json;
}

TEST(BridgeReply, RequestIdIsAnIntegerOfAtLeastOne)
{
    EXPECT_EQ(BridgeReply::requestId(parsedValue("5")), 5);
    EXPECT_EQ(BridgeReply::requestId(parsedValue("5.0")), 5);
    for (const char *bad : {"\"5\"", "0", "-3", "2.5", "null", "[5]"})
        EXPECT_EQ(BridgeReply::requestId(parsedValue(bad)), std::nullopt) << bad;
}

TEST(BridgeReply, RectanglesNeedFourNumbersAndAreNormalised)
{
    EXPECT_EQ(BridgeReply::rectangle(parsedValue(R"({"x":1,"y":2,"w":3,"h":4})")), QRectF(1, 2, 3, 4));
    // A negative size means the rectangle extends left and up from its point: x 10 with w -4
    // becomes x 6 with w 4, and y 20 with h -5 becomes y 15 with h 5.
    EXPECT_EQ(BridgeReply::rectangle(parsedValue(R"({"x":10,"y":20,"w":-4,"h":-5})")), QRectF(6, 15, 4, 5));
    for (const char *bad : {R"({"x":1,"y":2,"w":3})", R"({"x":1,"y":2,"w":3,"h":"4"})", "[1,2,3,4]", "null"})
        EXPECT_EQ(BridgeReply::rectangle(parsedValue(bad)), std::nullopt) << bad;
}

TEST(BridgeReply, RectanglesGroupIntoLinesByVerticalOverlap)
{
    // Overlap 16 > 8: one line, the union of both.
    EXPECT_EQ(BridgeReply::groupLines({QRectF(10, 100, 20, 18), QRectF(30, 102, 20, 16)}),
              (QList<QRectF>{QRectF(10, 100, 40, 18)}));
    // Overlap 8 is not more than half of 18: two lines.
    EXPECT_EQ(BridgeReply::groupLines({QRectF(10, 100, 20, 18), QRectF(10, 110, 20, 18)}).size(), 2);
    // Bottom line first in the reply, top line first in the answer; a third rectangle joins the right line.
    const QList<QRectF> lines =
        BridgeReply::groupLines({QRectF(0, 140, 50, 18), QRectF(0, 120, 80, 18), QRectF(60, 141, 10, 17)});
    // The third rectangle overlaps the lower line by 17, from 141 to 158, and widens it to 70; the
    // top line is untouched.
    EXPECT_EQ(lines, (QList<QRectF>{QRectF(0, 120, 80, 18), QRectF(0, 140, 70, 18)}));
}

TEST(BridgeReply, NormalisingKeepsTheLength)
{
    const QString text = QStringLiteral("a\u00A0b") + QChar(0) + QStringLiteral("c");
    // The non-breaking space and the null character each become one ordinary space, so positions
    // in the text stay valid.
    EXPECT_EQ(BridgeReply::normalised(text), QStringLiteral("a b c"));
}

TEST(BridgeReply, FirstDifference)
{
    EXPECT_EQ(BridgeReply::firstDifference(QStringLiteral("abd"), QStringLiteral("abc")), 2);
    EXPECT_EQ(BridgeReply::firstDifference(QStringLiteral("ab"), QStringLiteral("abc")), 2);
    // Equal texts give their common length and not a negative value.
    EXPECT_EQ(BridgeReply::firstDifference(QStringLiteral("abc"), QStringLiteral("abc")), 3);
}

TEST(BridgeReply, ScaleIsWrittenShortWithADigitAfterThePoint)
{
    EXPECT_EQ(BridgeReply::formatScale(5), QStringLiteral("5.0"));
    EXPECT_EQ(BridgeReply::formatScale(3.5), QStringLiteral("3.5"));
    EXPECT_EQ(BridgeReply::formatScale(0.25), QStringLiteral("0.25"));
    EXPECT_EQ(BridgeReply::formatScale(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    // Small values are written out in full, without an exponent.
    EXPECT_EQ(BridgeReply::formatScale(0.00001), QStringLiteral("0.00001"));
}

TEST(BridgeReply, PeerTextForTheLogHasNoControlCharactersAndIsBounded)
{
    const QString forged = QStringLiteral("com.evil\n2026-01-01 bridge: hello\x1b[2J\u202Eok");
    const QString cleaned = BridgeReply::forLog(forged);
    EXPECT_FALSE(cleaned.contains(QLatin1Char('\n')));
    EXPECT_FALSE(cleaned.contains(QChar(0x1b)));
    EXPECT_FALSE(cleaned.contains(QChar(0x202E)));
    // Each unwanted character is replaced by one U+FFFD and not removed, so the length stays the
    // same and the place remains visible.
    EXPECT_EQ(cleaned.size(), forged.size());
    EXPECT_TRUE(cleaned.startsWith(QStringLiteral("com.evil\uFFFD2026")));
    // Letters of any script and emoji (surrogate pairs) stay as they are.
    const QString kept = QStringLiteral("Браузер 浏览器 👍🏽");
    EXPECT_EQ(BridgeReply::forLog(kept), kept);
    const QString cut = BridgeReply::forLog(QString(5000, QLatin1Char('a')), 200);
    // The limit counts the text kept, and the ellipsis comes on top: 200 + 1.
    EXPECT_EQ(cut.size(), 201);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
}

TEST(BridgeReply, HelloPrefixes)
{
    struct Case
    {
        const char *json;
        // An empty list is still an accepted hello, from a client that names no browser.
        std::optional<QStringList> expected; // none: the hello is refused
    };
    const Case cases[] = {
        {R"(["com.google.Chrome","org.chromium"])", QStringList{"com.google.Chrome", "org.chromium"}},
        {R"(["","com.vivaldi"])", QStringList{"com.vivaldi"}},
        {R"(["com","c",".x","com..x","com.","com.brave"])", QStringList{"com.brave"}}, // fewer than two labels
        {R"(["com.google.Chrome",3])", QStringList{}},                               // a non-string voids it
        {R"("com.google.Chrome")", QStringList{}},
        {"null", QStringList{}},
        // Control and format characters, wherever they stand, even beside a non-string or in a short prefix.
        {R"(["com.evil\nbridge: forged line"])", std::nullopt},
        {R"(["com.google.Chrome","org.chromium\r"])", std::nullopt},
        {R"([3,"com.x\u0000y"])", std::nullopt},
        {R"(["c\u202e"])", std::nullopt},
        {R"(["com.exa\u200bmple"])", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BridgeReply::helloPrefixes(parsedValue(c.json)), c.expected) << c.json;
}

} // namespace
