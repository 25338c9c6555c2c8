// The bridge against Debian's Chromium, headless, with the unpacked test extension in bridge-extension/
// serving the textarea of a page from a loopback HTTP server (BridgeBrowserSession).
#include "Core/Bridge/BrowserBridge.h"

#include "BridgeBrowserSession.h"
#include "BridgeTestClient.h"
#include "LogWatch.h"
#include "TaskRunner.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

using FocusedText::UnderlineSpan;

const QString &fieldText = BridgeBrowserSession::fieldText;
constexpr const char *browserID = "org.chromium.Chromium";

class BridgeBrowser : public ::testing::Test
{
protected:
    // One browser for the suite: it takes a few seconds to start.
    static void SetUpTestSuite()
    {
        state = new State;
        state->bridge.start();
        ASSERT_TRUE(state->bridge.isListening());
        state->browser = std::make_unique<BridgeBrowserSession>(state->bridge);
        QString why;
        ASSERT_TRUE(state->browser->start(&why)) << why.toStdString();
    }

    static void TearDownTestSuite()
    {
        delete state;
        state = nullptr;
    }

    // Each test starts from the page's own text.
    static bool waitForOwner() { return state->browser->waitForPage(); }

    struct State
    {
        LogWatch log;
        BrowserBridge bridge{0};
        std::unique_ptr<BridgeBrowserSession> browser;
    };
    static State *state;
};
BridgeBrowser::State *BridgeBrowser::state = nullptr;

TEST_F(BridgeBrowser, TheFourQueriesAnswerFromTheRealPage)
{
    BrowserBridge &bridge = state->bridge;
    EXPECT_TRUE(bridge.mightServe(QString::fromLatin1(browserID)));
    ASSERT_TRUE(waitForOwner());

    const auto source = runTask(bridge.precedingSource(QString::fromLatin1(browserID)));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->text, fieldText);
    EXPECT_FALSE(source->composing);
    ASSERT_TRUE(source->revision);
    EXPECT_EQ(runTask(bridge.precedingSource(QString::fromLatin1(browserID)))->revision, source->revision);

    EXPECT_EQ(runTask(bridge.precedingText(4, QString::fromLatin1(browserID))), QStringLiteral("wrld"));

    // One word on one line, about four monospaced characters wide.
    const QList<UnderlineSpan> word = runTask(bridge.underlineSpans(QStringLiteral("wrld"), 0, QString::fromLatin1(browserID)));
    ASSERT_EQ(word.size(), 1);
    EXPECT_GT(word.first().maxX - word.first().minX, 25);
    EXPECT_LT(word.first().maxX - word.first().minX, 60);
    // The first word of the text, on the first of its three lines, at the field's left edge.
    const QList<UnderlineSpan> first =
        runTask(bridge.underlineSpans(QStringLiteral("The"), fieldText.size() - 3, QString::fromLatin1(browserID)));
    ASSERT_EQ(first.size(), 1);
    EXPECT_NEAR(word.first().bottom - first.first().bottom, 40, 1);
    EXPECT_LT(first.first().minX, word.first().minX);

    // Forty units that end five before the caret (" wrld" trails them) cross a line break.
    const qsizetype runLength = 40;
    const QString wrapped = fieldText.left(fieldText.size() - 5).right(runLength);
    const QList<UnderlineSpan> lines =
        runTask(bridge.underlineSpans(wrapped, 5, QString::fromLatin1(browserID)));
    ASSERT_GE(lines.size(), 2);
    EXPECT_NEAR(lines.at(1).bottom - lines.at(0).bottom, 20, 1);

    LogWatch log;
    EXPECT_TRUE(runTask(bridge.underlineSpans(QStringLiteral("word"), 0, QString::fromLatin1(browserID))).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("bridge: text mismatch got=4 want=4 firstDiff=1")));
}

TEST_F(BridgeBrowser, TypingChangesTheRevisionAndComposingHidesTheText)
{
    BrowserBridge &bridge = state->bridge;
    const QString id = QString::fromLatin1(browserID);
    ASSERT_TRUE(waitForOwner());
    const auto before = runTask(bridge.precedingSource(id));
    ASSERT_TRUE(before && before->revision);

    state->browser->command(QStringLiteral("type: again\u00a0"));
    std::optional<BrowserBridge::PrecedingSource> after;
    ASSERT_TRUE(waitUntil([&] {
        after = runTask(bridge.precedingSource(id));
        return after && after->text != before->text;
    }, 10'000));
    EXPECT_EQ(after->text, before->text + QStringLiteral(" again "));
    ASSERT_TRUE(after->revision);
    EXPECT_NE(*after->revision, *before->revision);
    EXPECT_EQ(runTask(bridge.precedingText(7, id)), QStringLiteral(" again "));

    state->browser->command(QStringLiteral("compose"));
    ASSERT_TRUE(waitUntil([&] {
        const auto composing = runTask(bridge.precedingSource(id));
        return composing && composing->composing;
    }, 10'000));
    EXPECT_EQ(runTask(bridge.precedingSource(id))->text, QString());
    LogWatch log;
    EXPECT_TRUE(runTask(bridge.underlineSpans(QStringLiteral("again"), 1, id)).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("bridge: client reports composing — no underline")));

    state->browser->command(QStringLiteral("commit"));
    ASSERT_TRUE(waitUntil([&] {
        const auto committed = runTask(bridge.precedingSource(id));
        return committed && !committed->composing;
    }, 10'000));
    EXPECT_EQ(runTask(bridge.underlineSpans(QStringLiteral("again"), 1, id)).size(), 1);
}

TEST_F(BridgeBrowser, APageOfItsOwnIsRefused)
{
    ASSERT_TRUE(waitUntil([] { return !state->browser->reports().isEmpty(); }, 20'000));
    // Once per load of the page (the extension loads it again when it came up too late for it).
    for (const QString &report : state->browser->reports())
        EXPECT_EQ(report, QStringLiteral("page=refused"));
    EXPECT_TRUE(state->log.contains(QStringLiteral("bridge: refused a connection from http://127.0.0.1:")));
    EXPECT_EQ(state->bridge.clientCount(), 1);
}

} // namespace
