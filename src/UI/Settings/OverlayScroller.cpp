#include "OverlayScroller.h"

#include "Support/Clock.h"
#include "UI/Style/Styles.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
constexpr int knobWidth = 6;
constexpr int knobMargin = 2;
constexpr int minKnobLength = 24;
} // namespace

OverlayScroller::OverlayScroller(QAbstractScrollArea *area)
    : m_area(area)
    , m_model(area->verticalScrollBar())
    , m_hide(std::make_unique<ClockTimer>(this, [this] {
        m_shown = false;
        update();
    }))
{
    setObjectName(QStringLiteral("overlayScroller"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The area's own scroll bar keeps the range and the value; it is never shown.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->installEventFilter(this);
    connect(m_model, &QScrollBar::valueChanged, this, &OverlayScroller::flash);
    connect(m_model, &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
}

OverlayScroller::~OverlayScroller() = default;

bool OverlayScroller::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QWidget::eventFilter(watched, event);
}

void OverlayScroller::place()
{
    const QRect area = m_area->contentsRect();
    setGeometry(area.right() + 1 - stripWidth, area.top(), stripWidth, area.height());
    raise();
}

QRect OverlayScroller::track() const
{
    return rect().adjusted(0, knobMargin, 0, -knobMargin);
}

QRect OverlayScroller::knobRect() const
{
    const int range = m_model->maximum() - m_model->minimum();
    const QRect t = track();
    if (range <= 0 || t.height() <= 0)
        return {};
    const int page = qMax(1, m_model->pageStep());
    const int length = qBound(qMin(minKnobLength, t.height()), int(qint64(t.height()) * page / (range + page)), t.height());
    const int top = t.top() + int(qint64(t.height() - length) * (m_model->value() - m_model->minimum()) / range);
    return QRect(width() - knobMargin - knobWidth, top, knobWidth, length);
}

void OverlayScroller::flash()
{
    m_shown = true;
    update();
    hideLater();
}

void OverlayScroller::hideLater()
{
    if (m_hovered || m_dragOffset >= 0)
        m_hide->stop();
    else
        m_hide->start(hideAfterMs);
}

void OverlayScroller::paintEvent(QPaintEvent *)
{
    if (!knobShown())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Styles::primary(palette(), m_dragOffset >= 0 ? 0.55 : 0.4));
    const QRectF knob(knobRect());
    p.drawRoundedRect(knob, knob.width() / 2, knob.width() / 2);
}

void OverlayScroller::mousePressEvent(QMouseEvent *event)
{
    const QRect knob = knobRect();
    if (!knob.isValid())
        return;
    const int y = qRound(event->position().y());
    if (knob.contains(knob.center().x(), y)) {
        m_dragOffset = y - knob.top();
    } else {
        m_model->triggerAction(y < knob.top() ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
    }
    flash();
}

void OverlayScroller::mouseMoveEvent(QMouseEvent *event)
{
    const QRect knob = knobRect();
    if (m_dragOffset < 0 || !knob.isValid())
        return;
    const QRect t = track();
    const int travel = t.height() - knob.height();
    if (travel <= 0)
        return;
    const int range = m_model->maximum() - m_model->minimum();
    const int top = qBound(0, qRound(event->position().y()) - m_dragOffset - t.top(), travel);
    m_model->setValue(m_model->minimum() + int(qint64(range) * top / travel));
}

void OverlayScroller::mouseReleaseEvent(QMouseEvent *)
{
    m_dragOffset = -1;
    update();
    hideLater();
}

void OverlayScroller::wheelEvent(QWheelEvent *event)
{
    QCoreApplication::sendEvent(m_model, event);
}

void OverlayScroller::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    if (knobRect().isValid())
        flash();
}

void OverlayScroller::leaveEvent(QEvent *)
{
    m_hovered = false;
    hideLater();
}

void OverlayScroller::hideEvent(QHideEvent *event)
{
    // A closed window keeps no timer running.
    m_hide->stop();
    m_shown = false;
    QWidget::hideEvent(event);
}
