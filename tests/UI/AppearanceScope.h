/*
 * Replaces the application-wide palette on construction and puts the previous one back on
 * destruction, so a test that leaves early through a failed assertion still restores it. Nested
 * scopes work because they unwind in reverse order.
 */
#pragma once

#include <QApplication>
#include <QPalette>

// The application in the light or the dark appearance while the scope lives, as a desktop theme sets it.
class AppearanceScope
{
public:
    explicit AppearanceScope(bool dark)
        : m_saved(QApplication::palette())
    {
        // Starting from the current palette keeps the roles that are not set below. Setting a role
        // without naming a group changes it for active, inactive and disabled widgets alike.
        QPalette palette = m_saved;
        if (dark) {
            palette.setColor(QPalette::Window, QColor(36, 36, 38));
            palette.setColor(QPalette::WindowText, QColor(235, 235, 240));
            palette.setColor(QPalette::Base, QColor(28, 28, 30));
            palette.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
            palette.setColor(QPalette::Text, QColor(235, 235, 240));
            palette.setColor(QPalette::Button, QColor(58, 58, 60));
            palette.setColor(QPalette::ButtonText, QColor(235, 235, 240));
            palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
        } else {
            palette.setColor(QPalette::Window, QColor(236, 236, 236));
            palette.setColor(QPalette::WindowText, QColor(20, 20, 22));
            palette.setColor(QPalette::Base, Qt::white);
            palette.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
            palette.setColor(QPalette::Text, QColor(20, 20, 22));
            palette.setColor(QPalette::Button, QColor(246, 246, 246));
            palette.setColor(QPalette::ButtonText, QColor(20, 20, 22));
            palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 145));
        }
        QApplication::setPalette(palette);
    }
    ~AppearanceScope() { QApplication::setPalette(m_saved); }
    // A copy would restore the saved palette a second time, possibly over one set in the meantime.
    AppearanceScope(const AppearanceScope &) = delete;
    AppearanceScope &operator=(const AppearanceScope &) = delete;

private:
    QPalette m_saved;
};
