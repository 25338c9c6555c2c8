// Reading another program's clipboard and primary selection without waiting on the main thread: an owner
// that never answers is given up at the deadline while the event loop runs on, a slow one is still read, and
// large content comes over whole.
#include "DesktopFixture.h"
#include "SelectionOwner.h"

#include "Platform/Linux/LinuxPasteboard.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <QCoroTask>

namespace {

// What a read under the 400 ms deadline gave, and how often a 20 ms timer of the main thread fired meanwhile.
struct Read
{
    std::optional<QList<Pasteboard::Item>> items;
    int ticks = 0;
    qint64 tookMs = 0;
};

Read readUnderDeadline(LinuxPasteboard &board)
{
    Read read;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++read.ticks; });
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    read.items = QCoro::waitFor(board.readItems(400));
    read.tookMs = clock.elapsed();
    return read;
}

class SelectionReader : public ::testing::TestWithParam<QClipboard::Mode>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP")) << "run this program through tests/e2e/with-desktop.sh";
    }
    const char *selectionName() const { return GetParam() == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD"; }
};

TEST_P(SelectionReader, AnOwnerThatNeverAnswersIsGivenUpAtTheDeadline)
{
    LinuxPasteboard board(GetParam());
    SelectionOwner hung(selectionName(), QByteArrayLiteral("held"), SelectionOwner::never);
    ASSERT_TRUE(hung.owns());
    const Read read = readUnderDeadline(board);
    EXPECT_FALSE(read.items.has_value());
    // Qt's own wait would hold the main thread for seconds; here its timers fire throughout.
    EXPECT_LT(read.tookMs, 2000);
    EXPECT_GE(read.ticks, 5) << "the event loop stood still for " << read.tookMs << " ms";
}

TEST_P(SelectionReader, ASlowOwnerWithinTheDeadlineIsRead)
{
    LinuxPasteboard board(GetParam());
    SelectionOwner slow(selectionName(), QByteArrayLiteral("held slowly"), 100);
    ASSERT_TRUE(slow.owns());
    const Read read = readUnderDeadline(board);
    ASSERT_TRUE(read.items.has_value());
    EXPECT_EQ(*read.items, (QList<Pasteboard::Item>{{{QStringLiteral("text/plain"), QByteArrayLiteral("held slowly")}}}));
    EXPECT_GE(slow.requests(), 2) << "the formats, then the text";
    EXPECT_GE(read.ticks, 5);
}

TEST_P(SelectionReader, NoOwnerIsAnEmptySelection)
{
    LinuxPasteboard board(GetParam());
    {
        SelectionOwner gone(selectionName(), QByteArrayLiteral("x"), 0);
        ASSERT_TRUE(gone.owns());
    }
    ASSERT_TRUE(waitUntil([&] {
        const Read read = readUnderDeadline(board);
        return read.items && read.items->isEmpty();
    }));
}

// The program's own content, just written (Qt learns of the change only later), comes back with the markers
// that keep clipboard managers from recording it.
TEST_P(SelectionReader, OurOwnContentComesBackWithItsMarkers)
{
    LinuxPasteboard board(GetParam());
    SelectionOwner other(selectionName(), QByteArrayLiteral("theirs"), 0);
    ASSERT_TRUE(other.owns());
    const Pasteboard::Item item{{QStringLiteral("text/plain"), QByteArrayLiteral("ours")},
                                {QStringLiteral("org.nspasteboard.ConcealedType"), QByteArray("")},
                                {QStringLiteral("text/html"), QByteArrayLiteral("<i>ours</i>")}};
    ASSERT_TRUE(board.writeItems({item}));
    const Read read = readUnderDeadline(board);
    ASSERT_TRUE(read.items.has_value());
    ASSERT_EQ(read.items->size(), 1);
    for (auto it = item.begin(); it != item.end(); ++it)
        EXPECT_EQ(read.items->first().value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(read.items->first().value(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
}

// An image larger than one request comes in pieces; each kind the owner offers is kept.
TEST_P(SelectionReader, LargeContentComesOverWhole)
{
    LinuxPasteboard board(GetParam());
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; png.size() < 3 * 1024 * 1024; ++i)
        png.append(char(i * 7919 % 251));
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                          GetParam() == QClipboard::Selection ? QStringLiteral("primary")
                                                                              : QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-i")});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write(png);
    xclip.closeWriteChannel();
    std::optional<QList<Pasteboard::Item>> items;
    EXPECT_TRUE(waitUntil([&] {
        items = readUnderDeadline(board).items;
        return items && items->size() == 1 && items->first().value(QStringLiteral("image/png")).size() == png.size();
    }));
    ASSERT_TRUE(items && items->size() == 1);
    EXPECT_TRUE(items->first().value(QStringLiteral("image/png")) == png);
    xclip.kill();
    xclip.waitForFinished(2000);
}

INSTANTIATE_TEST_SUITE_P(ClipboardAndPrimary, SelectionReader,
                         ::testing::Values(QClipboard::Clipboard, QClipboard::Selection),
                         [](const auto &info) {
                             return std::string(info.param == QClipboard::Selection ? "Primary" : "Clipboard");
                         });

} // namespace
