/*
 * Counts quick left presses on the app icon and toggles the tester object on the eighth. That
 * object's change signal asks for a repaint, and painting reads the flag afresh, so no copy of it
 * is kept here.
 */
#include "TesterModeIcon.h"

#include "AppIconView.h"
#include "Core/Cloud/TesterMode.h"
#include "Support/Clock.h"
#include "UI/Child.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int ringOutset = 4;
} // namespace

TesterModeIcon::TesterModeIcon(TesterMode &tester, int size, QWidget *parent)
    : QWidget(parent)
    , m_tester(tester)
    , m_size(size)
    , m_icon(child<AppIconView>(this, size))
{
    // The ring stands outside the icon, so the widget is the icon plus the ring's margin; the icon's own
    // frame stays size x size.
    setFixedSize(size + 2 * ringOutset, size + 2 * ringOutset);
    m_icon->move(ringOutset, ringOutset);
    // Lets presses fall through the icon to this widget, which does the counting.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&tester, &TesterMode::enabledChanged, this, [this] { update(); });
}

bool TesterModeIcon::ringShown() const
{
    return m_tester.enabled();
}

void TesterModeIcon::click()
{
    const qint64 now = Clock::shared().monotonicMs();
    // A gap of exactly 2000 ms still counts; at 2001 ms the run restarts and this press becomes
    // click 1.
    if (!m_lastClickMs || now - *m_lastClickMs > 2000)
        m_clicks = 0;
    m_lastClickMs = now;
    if (++m_clicks >= 8) {
        m_clicks = 0;
        m_tester.toggle();
    }
}

void TesterModeIcon::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        click();
}

void TesterModeIcon::paintEvent(QPaintEvent *)
{
    if (!ringShown())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_size * 0.225 + 3;
    p.setPen(QPen(QColor(255, 59, 48), 2));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 2-point pen, so the stroke fills the outermost 2 points and isn't cut at
    // the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
}
