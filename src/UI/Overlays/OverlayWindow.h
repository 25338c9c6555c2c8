#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

// A floating window above every application that never takes the focus, never activates this program and
// lets every click through. It draws with the painter at a fractional origin inside its pixel frame.
//
// With a compositing manager the window is translucent. Without one, alpha would show as black, so the
// window is shaped to what it draws and paints over a copy of the screen it covers, taken before it
// appears; fades then still blend with what lies beneath.
class OverlayWindow : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayWindow(bool compositing);
    ~OverlayWindow() override;

    bool compositing() const { return m_compositing; }
    // The frame asked for, in global coordinates; the window covers its enclosing pixels.
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame);
    // Puts the window on screen without activating anything.
    void present();

protected:
    // Draws the content in frame coordinates (origin at the frame's top left).
    virtual void paintContent(QPainter &painter) = 0;
    // The largest outline the content ever covers, in frame coordinates: the window's shape without a
    // compositing manager.
    virtual QPainterPath outline() const = 0;

    void paintEvent(QPaintEvent *event) override;

private:
    void applyShape();

    const bool m_compositing;
    QRectF m_frame;
    QPointF m_offset;
    QPixmap m_backdrop;
};
