#include "UI/Theme.h"

#include <QApplication>
#include <gtest/gtest.h>

TEST(ThemeTest, BrandColours)
{
    EXPECT_EQ(Theme::accent(), QColor::fromRgbF(10 / 255.0f, 132 / 255.0f, 1.0f));
    EXPECT_EQ(Theme::accent().name(), QStringLiteral("#0a84ff"));
    EXPECT_EQ(Theme::warn().name(), QStringLiteral("#ff9500"));
    EXPECT_EQ(Theme::accent().alpha(), 255);
    EXPECT_EQ(Theme::warn().spec(), QColor::Rgb);
}

TEST(ThemeTest, DarkFollowsTheApplicationPalette)
{
    const QPalette original = QGuiApplication::palette();
    QPalette light;
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    light.setColor(QPalette::WindowText, QColor(20, 20, 20));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));

    EXPECT_FALSE(Theme::isDark(light));
    EXPECT_TRUE(Theme::isDark(dark));
    QApplication::setPalette(light);
    EXPECT_FALSE(Theme::isDark());
    QApplication::setPalette(dark);
    EXPECT_TRUE(Theme::isDark());
    QApplication::setPalette(original);
}
