#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

// Where the caret capsule goes. Every position is in global coordinates with the origin at the top left of
// the primary screen, y downwards; margins keep the capsule 8 pt inside a screen's visible area.
namespace CaretHUDPlacement {

struct Screen
{
    QRectF frame;
    QRectF visible; // the frame less panels and docks
};

// What is known of the desktop at the moment of showing.
struct Desktop
{
    QList<Screen> screens; // the primary screen first
    int mainScreen = 0;    // the screen in use, when no position says otherwise
    std::optional<QPointF> recentClick;
    QPointF mouse;
};

// Sources whose rectangle is the caret itself (or the character before it).
bool isTrustedCaretSource(const QString &source);

// The capsule's top-left corner. In order of preference: under `below` (the underline's lowest line), by the
// caret or the field, near a recent click inside the window, near the mouse, or at the window's bottom centre.
QPointF origin(const QSizeF &size, const std::optional<QRectF> &caretRect, const QString &source,
               const std::optional<QRectF> &windowRect, const std::optional<QRectF> &below, const Desktop &desktop);

} // namespace CaretHUDPlacement
