#include "UI/Overlays/CaretHUDPlacement.h"

#include <gtest/gtest.h>

using namespace CaretHUDPlacement;

namespace {

// A 1440 x 900 primary screen whose top 30 pt are a panel, and a second screen to its right.
Desktop twoScreens()
{
    Desktop desktop;
    desktop.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 870)},
                       {QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080)}};
    desktop.mouse = QPointF(700, 400);
    return desktop;
}

const QSizeF kSize(100, 20);

struct Case
{
    const char *name;
    std::optional<QRectF> caret;
    QString source;
    std::optional<QRectF> window;
    std::optional<QRectF> below;
    std::optional<QPointF> click;
    QPointF mouse;
    QPointF expected;
};

TEST(CaretHUDPlacement, PlacesTheCapsuleByTheFirstUsableHint)
{
    const QRectF window(200, 100, 800, 600);
    const Case cases[] = {
        // Under the underline's last line, centred; 8 pt above it when the screen ends.
        {"below", QRectF(500, 300, 2, 16), "range", window, QRectF(300, 400, 81, 7), {}, {}, {290.5, 411}},
        {"below near the bottom", {}, "none", {}, QRectF(300, 880, 81, 7), {}, {}, {290.5, 852}},
        {"below at the left edge", {}, "none", {}, QRectF(-20, 400, 40, 7), {}, {}, {8, 411}},
        {"below on the second screen", {}, "none", {}, QRectF(3300, 500, 40, 7), {}, {}, {3252, 511}},
        // Over the caret's right edge, or under it near the top of the visible area.
        {"caret", QRectF(500, 300, 2, 16), "range", window, {}, {}, {}, {452, 274}},
        {"caret marker", QRectF(500, 300, 2, 16), "marker", window, {}, {}, {}, {452, 274}},
        {"char before caret", QRectF(490, 300, 10, 16), "range1", window, {}, {}, {}, {450, 274}},
        {"caret near the top", QRectF(500, 40, 2, 16), "range", window, {}, {}, {}, {452, 62}},
        {"caret at the right edge", QRectF(1435, 300, 2, 16), "range", window, {}, {}, {}, {1332, 274}},
        // The field's frame: centred, its lower edge 16 pt above the field's.
        {"field", QRectF(300, 200, 400, 100), "field", window, {}, {}, {}, {450, 264}},
        {"thin field at the top", QRectF(300, 31, 400, 20), "field", window, {}, {}, {}, {450, 57}},
        // Untrusted rectangles are ignored: a click inside the window wins, then the mouse.
        {"window source", QRectF(500, 300, 2, 16), "window", window, {}, QPointF(600, 500), {}, {614, 514}},
        {"no rectangle", {}, "none", window, {}, QPointF(600, 500), {}, {614, 514}},
        {"click 4 pt outside", {}, "none", window, {}, QPointF(196, 500), {700, 400}, {196 + 14, 514}},
        {"click far outside", {}, "none", window, {}, QPointF(100, 500), {700, 400}, {714, 414}},
        {"click, no window", {}, "none", {}, {}, QPointF(100, 500), {700, 400}, {114, 514}},
        {"mouse outside window", {}, "none", window, {}, {}, {1200, 850}, {550, 664}},
        {"mouse near the bottom", {}, "none", {}, {}, {}, {700, 880}, {714, 846}},
        {"mouse at the right edge", {}, "none", {}, {}, {}, {1430, 400}, {1332, 414}},
    };
    for (const Case &c : cases) {
        Desktop desktop = twoScreens();
        desktop.recentClick = c.click;
        if (!c.mouse.isNull())
            desktop.mouse = c.mouse;
        EXPECT_EQ(origin(kSize, c.caret, c.source, c.window, c.below, desktop), c.expected) << c.name;
    }
}

TEST(CaretHUDPlacement, ClampingOnAScreenNarrowerThanTheCapsuleKeepsItTopLeftOfTheUpperBounds)
{
    Desktop desktop;
    desktop.screens = {{QRectF(0, 0, 90, 30), QRectF(0, 0, 90, 30)}};
    desktop.mouse = QPointF(40, 10);
    // x: the right-hand bound (90 - 100 - 8) wins over the left margin; y: the top margin wins.
    EXPECT_EQ(origin(kSize, {}, "none", {}, {}, desktop), QPointF(-18, 8));
}

TEST(CaretHUDPlacement, WithoutScreensOnlyTheUnderlineOrThePointerPlaceIt)
{
    Desktop desktop;
    desktop.mouse = QPointF(40, 10);
    EXPECT_EQ(origin(kSize, {}, "none", {}, QRectF(300, 400, 80, 7), desktop), QPointF(290, 411));
    // The caret needs a screen; the window cannot be used either.
    EXPECT_EQ(origin(kSize, QRectF(500, 300, 2, 16), "range", QRectF(200, 100, 800, 600), {}, desktop),
              QPointF(54, 24));
}

TEST(CaretHUDPlacement, OnlyRangeMarkerAndCharacterSourcesAreTheCaret)
{
    for (const char *source : {"range", "marker", "range1"})
        EXPECT_TRUE(isTrustedCaretSource(source)) << source;
    for (const char *source : {"field", "window", "none", "", "Range"})
        EXPECT_FALSE(isTrustedCaretSource(source)) << source;
}

} // namespace
