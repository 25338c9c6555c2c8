/*
 * Checks the underline drawn beneath a target's text, from the panels' placement to their pixels,
 * on a virtual clock that moves only when a test advances it. Showing spans creates one panel each
 * plus a shared model; finishing picks an ending and schedules the removal, and hiding removes the
 * panels at once. Animation values are read from the model at the clock's current time, so they
 * can be checked to the millisecond without waiting.
 */
#include "OverlayTestWorkspace.h"
#include "VirtualClock.h"

#include "UI/Style/Theme.h"
#include "UI/Overlays/TargetUnderlineOverlay.h"
#include "UI/Overlays/UnderlineLineView.h"
#include "UI/Overlays/UnderlineModel.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using Span = FocusedText::UnderlineSpan;
using Outcome = TargetUnderline::Outcome;

namespace {

class TargetUnderlineOverlayTest : public ::testing::Test
{
protected:
    QList<QRectF> frames() const
    {
        QList<QRectF> out;
        for (const auto &panel : overlay.panels())
            out.append(panel->frame());
        return out;
    }
    // Needs an underline on show: the model is null after an empty show, so tests sample an ending
    // before its removal is due.
    UnderlineModel::Frame now() const { return overlay.model()->frameAt(clock.monotonicMs()); }

    // Workspace and clock are declared before the overlay, so they exist when it is constructed
    // and are destroyed after it.
    OverlayTestWorkspace workspace;
    VirtualClock clock;
    TargetUnderlineOverlay overlay;
};

TEST_F(TargetUnderlineOverlayTest, OnePanelPerSpanTopLineFirstAndTheLowestIsTheLastFrame)
{
    // Given bottom-up, with two lines sharing a bottom (they keep their order).
    overlay.show({Span{10, 90, 300}, Span{100, 180, 500}, Span{20, 60, 300}, Span{5, 400, 120}});
    // Each frame reaches half a unit past both ends of its span and starts one above its bottom:
    // 10 to 90 at 300 gives x 9.5, width 81, top 299. The height is a fixed 7.
    EXPECT_EQ(frames(), (QList<QRectF>{QRectF(4.5, 119, 396, 7), QRectF(9.5, 299, 81, 7), QRectF(19.5, 299, 41, 7),
                                       QRectF(99.5, 499, 81, 7)}));
    EXPECT_EQ(overlay.lastPanelFrame(), QRectF(99.5, 499, 81, 7));
    for (const auto &panel : overlay.panels()) {
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(panel->windowFlags() & Qt::WindowTransparentForInput);
        EXPECT_TRUE(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        // The window covers the whole pixels around its fractional frame.
        EXPECT_EQ(panel->geometry(), panel->frame().toAlignedRect());
    }
}

TEST_F(TargetUnderlineOverlayTest, AnEmptyShowRemovesThePreviousUnderline)
{
    overlay.show({Span{100, 180, 500}});
    overlay.show({});
    EXPECT_TRUE(overlay.panels().empty());
    EXPECT_EQ(overlay.model(), nullptr);
    EXPECT_EQ(overlay.lastPanelFrame(), std::nullopt);
    overlay.finish(Outcome::fail); // nothing shown: ignored
    // A finish with nothing on show must not leave a removal scheduled, since it could later hit a
    // newer underline.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(TargetUnderlineOverlayTest, EachEndingRemovesThePanelsAfterItsOwnDelay)
{
    const struct
    {
        Outcome outcome;
        qint64 delayMs;
    } cases[] = {{Outcome::success, 360}, {Outcome::quiet, 120}, {Outcome::fail, 1860}};
    for (const auto &c : cases) {
        overlay.show({Span{100, 180, 500}});
        // Some time passes before the ending, so a delay wrongly counted from the show would be
        // noticed.
        clock.advance(500);
        overlay.finish(c.outcome);
        // Brackets the delay to the millisecond: for success the panel is still there at 359 ms
        // and gone at 360.
        clock.advance(c.delayMs - 1);
        EXPECT_EQ(overlay.panels().size(), 1u) << c.delayMs;
        clock.advance(1);
        EXPECT_TRUE(overlay.panels().empty()) << c.delayMs;
    }
}

TEST_F(TargetUnderlineOverlayTest, ALaterShowHideOrFinishDisarmsAnEarlierEndingsHide)
{
    overlay.show({Span{100, 180, 500}});
    overlay.finish(Outcome::success);
    clock.advance(200);
    overlay.show({Span{10, 50, 200}});
    // The success ending would have removed the panels at 360 ms; the clock now stands at 600, so
    // a removal still armed would have taken the new underline with it.
    clock.advance(400); // past the first ending's delay
    ASSERT_EQ(overlay.panels().size(), 1u);
    EXPECT_EQ(overlay.lastPanelFrame(), QRectF(9.5, 199, 41, 7));

    // Two endings: only the later one's delay counts.
    overlay.finish(Outcome::quiet);
    clock.advance(60);
    overlay.finish(Outcome::fail);
    // The quiet ending was due at 120 ms. The failure began at 60 and is due at 60 + 1860 = 1920,
    // so at 1919 the panel must still be there.
    clock.advance(1859);
    EXPECT_EQ(overlay.panels().size(), 1u);
    clock.advance(1);
    EXPECT_TRUE(overlay.panels().empty());

    // A hide during an ending removes the panels at once.
    overlay.show({Span{100, 180, 500}});
    overlay.finish(Outcome::fail);
    const int generation = overlay.generation();
    overlay.hide();
    EXPECT_TRUE(overlay.panels().empty());
    EXPECT_GT(overlay.generation(), generation);
}

TEST_F(TargetUnderlineOverlayTest, TheLineDrawsInThenSweepsAndSlowsDownAfterFiveSeconds)
{
    overlay.show({Span{100, 180, 500}});
    EXPECT_EQ(now().drawn, 0);
    // Half of the 220 ms draw-in. More than half the line is drawn by then, so it starts fast and
    // eases out.
    clock.advance(110);
    EXPECT_GT(now().drawn, 0.5);
    EXPECT_LT(now().drawn, 1);
    clock.advance(110);
    EXPECT_EQ(now().drawn, 1);
    // First pass: starts before the line at 0.95 and reaches its end after 1.1 s, then waits 0.18 s.
    EXPECT_DOUBLE_EQ(now().t, -0.38);
    EXPECT_DOUBLE_EQ(now().sweepAlpha, 0.95);
    clock.advance(1100);
    EXPECT_DOUBLE_EQ(now().t, 1);
    clock.advance(180);
    EXPECT_DOUBLE_EQ(now().t, -0.38);
    // 220 + n * 1280 ms: the pass that starts after 5 s is dimmer and takes 1.52 s.
    clock.advance(3 * 1280); // 5340 ms since show
    EXPECT_DOUBLE_EQ(now().sweepAlpha, 0.75);
    clock.advance(1519);
    EXPECT_LT(now().t, 1);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(now().t, 1);
}

TEST_F(TargetUnderlineOverlayTest, EndingsMoveTheModelAsDrawn)
{
    overlay.show({Span{100, 180, 500}});
    // 480 ms into the first 1100 ms pass, so the ending has to take over from a sweep in mid-line.
    clock.advance(700);
    overlay.finish(Outcome::success);
    EXPECT_FALSE(overlay.model()->running());
    clock.advance(160);
    EXPECT_DOUBLE_EQ(now().t, 1);
    EXPECT_DOUBLE_EQ(now().sweepWidth, 0);
    EXPECT_DOUBLE_EQ(now().sweepAlpha, 1);
    EXPECT_GT(now().wipe, 0); // the wipe started 0.12 s in
    // 320 ms into the ending the wipe is complete, 40 ms before the panels are removed.
    clock.advance(160);
    EXPECT_DOUBLE_EQ(now().wipe, 1);

    overlay.show({Span{100, 180, 500}});
    clock.advance(700);
    overlay.finish(Outcome::fail);
    clock.advance(140);
    EXPECT_DOUBLE_EQ(now().failed, 1);
    EXPECT_DOUBLE_EQ(now().sweepAlpha, 0);
    // The warning holds until 1740 ms and has faded by 1830, which leaves 30 ms before the removal
    // at 1860.
    clock.advance(1600);
    EXPECT_DOUBLE_EQ(now().gone, 0);
    clock.advance(90);
    EXPECT_DOUBLE_EQ(now().gone, 1);

    overlay.show({Span{100, 180, 500}});
    overlay.finish(Outcome::quiet);
    clock.advance(90);
    EXPECT_DOUBLE_EQ(now().quietOut, 1);
}

TEST_F(TargetUnderlineOverlayTest, ReducedMotionShowsAStaticBrighterLineAndFadesOnSuccess)
{
    workspace.reduce = true;
    overlay.show({Span{100, 180, 500}});
    EXPECT_EQ(now().drawn, 1);
    EXPECT_FALSE(overlay.model()->running());
    clock.advance(3000);
    EXPECT_EQ(now().sweepAlpha, 0);
    // A static line needs no ticking, so nothing may be left waiting on the clock.
    EXPECT_EQ(clock.pendingCount(), 0);
    overlay.finish(Outcome::success);
    clock.advance(45);
    EXPECT_GT(now().gone, 0);
    EXPECT_LT(now().gone, 1);
    // With reduced motion success fades the whole line through gone and leaves the wipe untouched.
    EXPECT_EQ(now().wipe, 0);
}

// The middle of the line, well behind the sweep, as it shows over a white page.
QColor lineMiddle(const UnderlineLineView &panel)
{
    QImage page(panel.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // grab() isn't const, hence the cast. Painting the result on white blends its transparent
    // parts as on a real page.
    painter.drawPixmap(0, 0, const_cast<UnderlineLineView &>(panel).grab());
    painter.end();
    return page.pixelColor(page.width() / 2, 2);
}

TEST_F(TargetUnderlineOverlayTest, PixelsShowTheAccentLineAndTheWarningAfterAFailure)
{
    overlay.show({Span{100, 300, 500}});
    // 80 ms after the draw-in ends: the line has its full length and the sweep has only just set
    // out from before its start.
    clock.advance(300);
    const QColor line = lineMiddle(*overlay.panels().front());
    // Accent at 28 % over a 12 % dark halo: clearly blue, never black.
    EXPECT_GT(line.blue(), line.red() + 30);
    EXPECT_GT(line.blue(), 100);

    overlay.finish(Outcome::fail);
    // The change to the warning takes 140 ms, so it is complete here.
    clock.advance(200);
    const QColor warning = lineMiddle(*overlay.panels().front());
    EXPECT_GT(warning.red(), warning.blue() + 60);
    EXPECT_GT(warning.green(), warning.blue());

    overlay.finish(Outcome::quiet);
    // The quiet ending replaces the failure. It is invisible after 90 ms and its panel goes at
    // 120, so at 100 there is still a panel to grab.
    clock.advance(100);
    EXPECT_EQ(lineMiddle(*overlay.panels().front()), QColor(Qt::white)) << "a quiet ending leaves nothing drawn";
}

TEST_F(TargetUnderlineOverlayTest, WithoutACompositorEachPanelIsShapedToItsHalo)
{
    workspace.compositing = false;
    overlay.show({Span{100, 300, 500}});
    const UnderlineLineView &panel = *overlay.panels().front();
    EXPECT_FALSE(panel.testAttribute(Qt::WA_TranslucentBackground));
    // With no compositor to blend transparency, the mask alone decides what covers the page: full
    // width, but only 4 to 6 of the panel's 7 rows.
    const QRect shape = panel.mask().boundingRect();
    EXPECT_EQ(shape.width(), panel.width());
    EXPECT_GE(shape.height(), 4);
    EXPECT_LE(shape.height(), 6) << "the panel's lower part stays see-through";
    EXPECT_FALSE(panel.mask().contains(QPoint(0, 0))) << "rounded ends";
}

} // namespace
