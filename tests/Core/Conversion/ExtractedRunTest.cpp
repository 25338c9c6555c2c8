/*
 * Checks how ExtractedRun::from splits a source reading into the run to convert and the context
 * around it, and how cycleRecord carries the outcome into a LastConversion. Each test builds a
 * Reading by hand, passes it through from with a Line or Run scope and the fixture's settings, and
 * compares the parts. Expected contexts are computed with TextRun itself, so the tests pin down
 * which text is handed to it, not how it trims that text.
 */
#include "Core/AppSettings.h"
#include "Core/Conversion/ExtractedRun.h"
#include "FakeLoginItem.h"
#include "Support/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

struct ExtractedRunTest : ::testing::Test
{
    UserDefaults defaults{QString()};
    FakeLoginItem loginItem;
    AppSettings settings{defaults, loginItem};

    // Puts the same text into the reading and into the snapshot's preceding part, as if the caret
    // stood right behind it. Without a second argument following stays nullopt, which is not the
    // same as an empty text after the caret.
    static SourceReader::Reading reading(const QString &text, std::optional<QString> following = std::nullopt,
                                         bool caretAssumed = false)
    {
        SourceReader::Reading r;
        r.source = TextSource::ax;
        r.text = text;
        r.snapshot.preceding = text;
        r.snapshot.following = std::move(following);
        r.snapshot.caretAssumed = caretAssumed;
        r.target = QStringLiteral("org.example.editor");
        return r;
    }
};

// What follows the caret belongs to the line and goes with the request only where the caret can be trusted.
TEST_F(ExtractedRunTest, TheTextAfterTheCaretCountsOnlyBehindATrustedCaret)
{
    const auto trusted = ExtractedRun::from(reading(QStringLiteral("one two thre"), QStringLiteral("e four")),
                                            TextRun::Scope::Line, settings);
    ASSERT_TRUE(trusted);
    // "e four" is 6 units long; the run holds them too, so this count is what tells the two sides
    // of the caret apart.
    EXPECT_EQ(trusted->extraction.afterCount, 6);
    EXPECT_TRUE(trusted->extraction.run.endsWith(QStringLiteral("thre") + QStringLiteral("e four")));
    EXPECT_EQ(trusted->contextAfter, TextRun::contextAfter(QStringLiteral("e four")));

    const auto assumed = ExtractedRun::from(reading(QStringLiteral("one two thre"), QStringLiteral("e four"), true),
                                            TextRun::Scope::Line, settings);
    ASSERT_TRUE(assumed);
    EXPECT_EQ(assumed->extraction.afterCount, 0);
    EXPECT_TRUE(assumed->extraction.run.endsWith(QStringLiteral("thre")));
    EXPECT_EQ(assumed->contextAfter, std::nullopt);
}

TEST_F(ExtractedRunTest, TheContextBeforeStopsWhereTheRunBeginsAndNothingToConvertGivesNone)
{
    const QString earlier = QStringLiteral("The first line stays as it is.");
    const auto got = ExtractedRun::from(reading(earlier + QStringLiteral("\nteh ")), TextRun::Scope::Run, settings);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->extraction.run, QStringLiteral("teh"));
    EXPECT_EQ(got->extraction.trailing, QStringLiteral(" "));
    // The line break still belongs to the context, because the run starts at the t of "teh". The
    // space typed after it is in neither: it is kept as trailing.
    EXPECT_EQ(got->contextBefore, TextRun::contextBefore(earlier + QStringLiteral("\n")));
    EXPECT_TRUE(got->contextBefore && got->contextBefore->endsWith(QStringLiteral("as it is.")));
    EXPECT_FALSE(ExtractedRun::from(reading(QStringLiteral("   ")), TextRun::Scope::Run, settings));
}

TEST_F(ExtractedRunTest, TheCycleRecordKeysBlindWhereNoCaretCanBeTrusted)
{
    struct Case
    {
        const char *name;
        TextSource source;
        bool caretAssumed;
        bool caretUnreliable;
        bool blind;
    };
    // An assumed caret does not decide alone: it makes typed keys blind but not a page's text. A
    // caret marked unreliable makes even an ax reading blind.
    const Case cases[] = {
        {"a field's own caret", TextSource::ax, false, false, false},
        {"typed keys behind an assumed caret", TextSource::buffer, true, false, true},
        {"a page's text behind an assumed caret", TextSource::bridge, true, false, false},
        {"a caret found stale", TextSource::ax, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SourceReader::Reading r = reading(QStringLiteral("word teh"));
        r.source = c.source;
        r.snapshot.caretAssumed = c.caretAssumed;
        r.snapshot.caretUnreliable = c.caretUnreliable;
        r.viaBridgeOwner = c.source == TextSource::bridge;
        const auto extracted = ExtractedRun::from(r, TextRun::Scope::Run, settings);
        ASSERT_TRUE(extracted);
        // The same reading goes in again, since the target and the bridge flag come from it, while
        // the original and the context come from the extraction.
        const LastConversion record = extracted->cycleRecord(r);
        EXPECT_EQ(record.blindKeys, c.blind);
        EXPECT_EQ(record.original, extracted->extraction.run);
        EXPECT_EQ(record.targetBundleID, r.target);
        EXPECT_EQ(record.viaBridgeOwner, r.viaBridgeOwner);
        EXPECT_EQ(record.context, extracted->contextBefore);
    }
}

} // namespace
