/*
 * Checks the capsule shown at the caret: its timing, its replacement, its place on the screen and
 * its pixels. Time is a virtual clock, so each advance() moves the fades and the hide timer by an
 * exact number of milliseconds without waiting. The overlay holds one current capsule; hiding
 * moves it to a fading set, where it stays for 90 ms, while showing another drops it at once.
 * Colours are read from grabs taken once the fade-in is over.
 */
#include "OverlayTestWorkspace.h"
#include "VirtualClock.h"

#include "UI/Overlays/CaretHUDOverlay.h"
#include "UI/Overlays/UnderlineLineView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// The overlay is declared last, so it is destroyed first, while the clock, the workspace and the
// click its callback reads still exist. Changing click in a test takes effect at the next show.
class CaretHUDOverlayTest : public ::testing::Test
{
protected:
    void showMessage(const QString &text = QStringLiteral("Conversion failed"))
    {
        hud.show(text, QRectF(300, 200, 2, 16), QStringLiteral("range"), std::nullopt, std::nullopt);
    }
    void showWorking()
    {
        hud.showWorking(QStringLiteral("Converting…"), QRectF(300, 200, 2, 16), QStringLiteral("range"),
                        std::nullopt, std::nullopt);
    }
    qint64 now() const { return clock.monotonicMs(); }

    OverlayTestWorkspace workspace;
    VirtualClock clock;
    std::optional<QPointF> click;
    CaretHUDOverlay hud{[this] { return click; }};
};

TEST_F(CaretHUDOverlayTest, AMessageFadesInThenHidesItselfAfterOnePointSixSeconds)
{
    showMessage();
    const CaretCapsuleView *capsule = hud.capsule();
    ASSERT_NE(capsule, nullptr);
    EXPECT_TRUE(capsule->isVisible());
    EXPECT_EQ(capsule->face(), CaretCapsuleView::Face::message);
    EXPECT_EQ(capsule->alphaAt(now()), 0);
    EXPECT_DOUBLE_EQ(capsule->scaleAt(now()), 0.965);
    clock.advance(140);
    EXPECT_EQ(capsule->alphaAt(now()), 1);
    EXPECT_EQ(capsule->scaleAt(now()), 1);
    // 140 + 1459 is 1599 ms after the show, the last moment before hiding; the single millisecond
    // below tips it over. The fade-in therefore counts towards the 1.6 s.
    clock.advance(1459);
    EXPECT_EQ(hud.capsule(), capsule);
    clock.advance(1);
    // Hiding clears the current capsule at once, though the old one is still drawn until its fade
    // ends.
    EXPECT_EQ(hud.capsule(), nullptr);
    EXPECT_EQ(hud.fadingCount(), 1);
    clock.advance(90);
    EXPECT_EQ(hud.fadingCount(), 0);
}

TEST_F(CaretHUDOverlayTest, AnotherShowReplacesTheCapsuleAndOnlyAMessageHidesItself)
{
    showMessage();
    clock.advance(1000);
    showMessage(QStringLiteral("Second"));
    EXPECT_EQ(hud.fadingCount(), 0) << "a replaced capsule goes at once";
    // By now 2500 ms have passed since the first message. Its hide timer, had it survived, would
    // have fired 600 ms into the second one.
    clock.advance(1500);
    ASSERT_NE(hud.capsule(), nullptr) << "the new message gets a full 1.6 s";
    EXPECT_EQ(hud.capsule()->text(), "Second");

    // The second message still has 100 ms to go, so this also shows that its pending hide is
    // cancelled; otherwise the working capsule would vanish shortly afterwards.
    showWorking();
    EXPECT_FALSE(hud.hidePending());
    clock.advance(60000);
    ASSERT_NE(hud.capsule(), nullptr);
    EXPECT_EQ(hud.capsule()->face(), CaretCapsuleView::Face::working);

    showMessage();
    clock.advance(1600);
    EXPECT_EQ(hud.capsule(), nullptr);
}

TEST_F(CaretHUDOverlayTest, HideWithNothingShownOnlyCancelsAndAFadingCapsuleNeverTouchesTheNextOne)
{
    hud.hide();
    EXPECT_FALSE(hud.hidePending());
    EXPECT_EQ(hud.fadingCount(), 0);

    showWorking();
    hud.hide();
    // At 40 ms the old capsule is still in its 90 ms fade, so both exist; the 50 ms below end that
    // fade while the new one is still fading in.
    clock.advance(40);
    showMessage(QStringLiteral("Next"));
    EXPECT_EQ(hud.fadingCount(), 1);
    clock.advance(50);
    EXPECT_EQ(hud.fadingCount(), 0);
    ASSERT_NE(hud.capsule(), nullptr);
    EXPECT_EQ(hud.capsule()->text(), "Next");
    EXPECT_TRUE(hud.capsule()->isVisible());
    EXPECT_GT(hud.capsule()->alphaAt(now()), 0);
    clock.advance(100);
    EXPECT_EQ(hud.capsule()->alphaAt(now()), 1) << "still fading in, untouched by the old fade";
    // 50 + 100 + 1450 makes 1600 ms since this message appeared, so the older fade has not shifted
    // its hide time.
    clock.advance(1450);
    EXPECT_EQ(hud.capsule(), nullptr);
}

TEST_F(CaretHUDOverlayTest, TheCapsuleSitsOverTheCaretInsideTheScreen)
{
    const QRectF screen = QGuiApplication::primaryScreen()->availableGeometry();
    showMessage(QStringLiteral("Converting…"));
    const QRectF frame = hud.capsule()->frame();
    EXPECT_EQ(frame.height(), 20);
    // The centre is on the caret's right edge, 300 + 2, and the lower edge is 6 pt above the
    // caret's top at 200.
    EXPECT_DOUBLE_EQ(frame.center().x(), 302);
    EXPECT_DOUBLE_EQ(frame.bottom(), 194);

    // Told about the underline, it goes 4 pt under its last line.
    hud.showWorking(QStringLiteral("Converting…"), QRectF(300, 200, 2, 16), QStringLiteral("range"), std::nullopt,
                    QRectF(100, 216, 81, 7));
    // The underline ends at 216 + 7 = 223, and the gap of 4 brings the top to 227. The underline
    // wins although a usable caret is given too.
    EXPECT_DOUBLE_EQ(hud.capsule()->frame().top(), 227);
    EXPECT_GT(hud.capsule()->frame().width(), frame.width()) << "the sweep track is wider than the dot";

    // Nothing usable: near the recent click, kept 8 pt inside the screen.
    click = QPointF(screen.right() - 5, screen.bottom() - 5);
    hud.show(QStringLiteral("Sign in"), std::nullopt, QStringLiteral("none"), std::nullopt, std::nullopt);
    const QRectF clamped = hud.capsule()->frame();
    EXPECT_DOUBLE_EQ(clamped.right(), screen.right() - 8);
    // The capsule normally goes 14 pt below the click, but here that would leave the screen, so it
    // flips to 14 pt above; the click itself is 5 pt from the bottom.
    EXPECT_DOUBLE_EQ(clamped.bottom(), screen.bottom() - 5 - 14);
}

TEST_F(CaretHUDOverlayTest, TheWorkingTrackSweepsUnlessMotionIsReduced)
{
    showWorking();
    const CaretCapsuleView *capsule = hud.capsule();
    EXPECT_DOUBLE_EQ(capsule->sweepAt(now()), -0.38);
    // Half of the 1280 ms of movement comes 640 ms after the first 220 ms, so the position is
    // -0.38 + 0.69 = 0.31. Another 640 ms complete the 1500 ms cycle.
    clock.advance(220 + 640);
    EXPECT_NEAR(capsule->sweepAt(now()), -0.38 + 1.38 / 2, 0.01); // the curve is symmetric
    clock.advance(640);
    EXPECT_DOUBLE_EQ(capsule->sweepAt(now()), -0.38) << "the next pass starts from the beginning";

    // Set before the show that has to respect it. The ten steps of 150 ms below add up to a full
    // cycle, so a sweep that still moved would be caught on the way.
    workspace.reduce = true;
    showWorking();
    for (int i = 0; i < 10; ++i) {
        clock.advance(150);
        EXPECT_DOUBLE_EQ(hud.capsule()->sweepAt(now()), -0.38);
    }
}

// Puts a palette in place for one block and the old one back after it.
class PaletteScope
{
public:
    explicit PaletteScope(bool dark) : m_saved(QApplication::palette())
    {
        QPalette palette = m_saved;
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
        palette.setColor(QPalette::WindowText, dark ? QColor(230, 230, 230) : QColor(10, 10, 10));
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

TEST_F(CaretHUDOverlayTest, TheCapsuleIsDarkInBothAppearancesAndOnlyTheSweepColourFollowsThem)
{
    const struct
    {
        bool dark;
        QColor fill;
        QColor sweep;
    } cases[] = {{false, QColor(44, 44, 46), QColor(10, 132, 255)}, {true, QColor(58, 58, 61), QColor(74, 163, 255)}};
    for (const auto &c : cases) {
        PaletteScope palette(c.dark);
        showMessage(QStringLiteral("Conversion failed"));
        // 200 ms is past the 140 ms fade-in, so the grab shows the colours at full opacity.
        clock.advance(200);
        // The overlay hands out a const pointer, while grab() is not const; the cast is there only
        // for drawing.
        QImage image = const_cast<CaretCapsuleView *>(hud.capsule())->grab().toImage();
        EXPECT_EQ(image.pixelColor(5, 10).rgb(), c.fill.rgb()) << c.dark;
        const QColor dot = image.pixelColor(12, 10);
        EXPECT_GT(dot.red(), 200) << c.dark;
        EXPECT_LT(dot.blue(), 80) << c.dark;
        EXPECT_EQ(UnderlineLineView::lineColour().rgb(), c.sweep.rgb()) << c.dark;

        // The working track: its dim part is the sweep colour at 28 % over the capsule.
        workspace.reduce = true; // the highlight stays outside the track
        showWorking();
        clock.advance(200);
        image = const_cast<CaretCapsuleView *>(hud.capsule())->grab().toImage();
        const QColor track = image.pixelColor(22, 10);
        // In the light case red is 10 * 0.28 + 44 * 0.72, rounded to 34, and blue is 255 * 0.28 +
        // 46 * 0.72, rounded to 105. The tolerance of 3 below leaves room for rounding in the
        // drawing.
        const auto mix = [&](int s, int f) { return qRound(s * 0.28 + f * 0.72); };
        EXPECT_NEAR(track.red(), mix(c.sweep.red(), c.fill.red()), 3) << c.dark;
        EXPECT_NEAR(track.blue(), mix(c.sweep.blue(), c.fill.blue()), 3) << c.dark;
        workspace.reduce = false;
        hud.hide();
        // Outlasts the 90 ms fade, so the next case starts without a leftover capsule.
        clock.advance(100);
    }
}

TEST_F(CaretHUDOverlayTest, AFinishedConversionFadesOutShowingItIsDoneNotStillWorking)
{
    // The fading capsule, drawn mid-fade: pixels brighter than the capsule show the text or the check mark.
    const auto shownAt = [&](QRect area) {
        // Needs a capsule that is fading at the moment, so call it only after finish() or hide()
        // and before the clock passes the fade.
        const QImage image = const_cast<CaretCapsuleView *>(hud.lastFading())->grab().toImage();
        int bright = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                bright += image.pixelColor(x, y).lightness() > 110 ? 1 : 0;
        return bright;
    };
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished);
        showWorking();
        clock.advance(200);
        // Read before finishing, since there is no current capsule afterwards.
        const QSizeF size = hud.capsule()->contentSize();
        finished ? hud.finish() : hud.hide();
        ASSERT_EQ(hud.fadingCount(), 1);
        EXPECT_EQ(hud.lastFading()->isDone(), finished);
        const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
        QDir().mkpath(folder);
        const QPixmap shot = const_cast<CaretCapsuleView *>(hud.lastFading())->grab();
        EXPECT_TRUE(shot.scaled(shot.size() * 4).save(folder + (finished ? QStringLiteral("/capsule-fading-done.png")
                                                                         : QStringLiteral("/capsule-fading-hidden.png"))));
        // This area covers the right-hand end of the working text, and the next one the centre,
        // where the check mark is drawn. A finished capsule must have nothing bright in the first
        // and something in the second.
        const QRect text(int(size.width()) - 30, 4, 24, 12);
        const QRect middle(int(size.width() / 2) - 5, 5, 10, 10);
        if (finished) {
            EXPECT_EQ(shownAt(text), 0) << "still says it is working";
            EXPECT_GT(shownAt(middle), 4) << "no check mark";
        } else {
            EXPECT_GT(shownAt(text), 0);
        }
        clock.advance(100);
        EXPECT_EQ(hud.fadingCount(), 0);
    }
    // A message on screen is not working: finishing only hides it.
    showMessage(QStringLiteral("Conversion failed"));
    hud.finish();
    EXPECT_FALSE(hud.lastFading()->isDone());
}

} // namespace
