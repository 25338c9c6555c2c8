#include "OverlayWindow.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

OverlayWindow::OverlayWindow(bool compositing)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
    , m_compositing(compositing)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    if (m_compositing) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
}

OverlayWindow::~OverlayWindow() = default;

void OverlayWindow::setFrame(const QRectF &frame)
{
    m_frame = frame;
    const QRect pixels = frame.toAlignedRect();
    m_offset = frame.topLeft() - QPointF(pixels.topLeft());
    setGeometry(pixels);
    if (isVisible())
        applyShape();
}

void OverlayWindow::present()
{
    applyShape();
    // Override-redirect windows map above the others; no raise (which may activate on some desktops).
    show();
}

void OverlayWindow::applyShape()
{
    if (m_compositing)
        return;
    const QRect pixels = geometry();
    QScreen *screen = QGuiApplication::screenAt(pixels.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Taken while this window is not on screen yet, so it shows what lies beneath.
    if (screen && !isVisible())
    {
        m_backdrop = screen->grabWindow(0, pixels.x() - screen->geometry().x(), pixels.y() - screen->geometry().y(),
                                        pixels.width(), pixels.height());
        // On a scaled screen the copy holds device pixels.
        if (!m_backdrop.isNull() && pixels.width() > 0 && m_backdrop.width() != pixels.width())
            m_backdrop.setDevicePixelRatio(double(m_backdrop.width()) / pixels.width());
    }
    QBitmap shape(pixels.size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.translate(m_offset);
    QPainterPath path = outline();
    // Whole pixels touched by the outline's soft edge belong to the shape.
    QPainterPathStroker stroker;
    stroker.setWidth(1);
    path = path.united(stroker.createStroke(path));
    painter.drawPath(path);
    painter.end();
    setMask(shape);
}

void OverlayWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_compositing) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (!m_backdrop.isNull()) {
        painter.drawPixmap(0, 0, m_backdrop);
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Base));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(m_offset);
    paintContent(painter);
}
