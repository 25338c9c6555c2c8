#include "ConversionFixture.h"
#include "FakePasteboard.h"

namespace {

using HighlightSelectionTest = ConversionFixture;

// A field that gives no character boxes is highlighted by selecting the run while the service answers; that
// selection takes the desktop's primary selection, and what the user had selected elsewhere comes back.
TEST_F(HighlightSelectionTest, TheSelectionHighlightGivesThePrimarySelectionBack)
{
    FakePasteboard primary(true);
    const QList<Pasteboard::Item> picked{{{QStringLiteral("text/plain"), QByteArrayLiteral("picked elsewhere")}}};
    primary.writeFromElsewhere(picked);
    const FakeDesktop::NodePtr node = field(QStringLiteral("helo wrld "));
    QStringList selected;
    {
        QMutexLocker lock(&desktop.mutex());
        node->answersBounds = false;
        node->editsByOffset = true; // the write itself selects nothing
        // The field's selection becomes the primary selection (with the desktop's lock held).
        node->refusesSelectionOf = [&](FakeDesktop::Range range) {
            if (range.length > 0) {
                const QString run = node->value->mid(range.location, range.length);
                selected.append(run);
                primary.writeFromElsewhere({{{QStringLiteral("text/plain"), run.toUtf8()}}});
            }
            return false;
        };
    }
    answer({QStringLiteral("hello world")});
    LogWatch log;
    press();
    EXPECT_EQ(fieldText(), QStringLiteral("hello world "));
    EXPECT_TRUE(log.contains(QStringLiteral("select: holding"))) << log.text().toStdString();
    EXPECT_FALSE(selected.isEmpty());
    EXPECT_EQ(primary.items(), picked) << log.text().toStdString();
    QMutexLocker lock(&desktop.mutex());
    node->refusesSelectionOf = nullptr;
}

} // namespace
