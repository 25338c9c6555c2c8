#include "UI/Style/Theme.h"

#include <QApplication>
#include <gtest/gtest.h>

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
