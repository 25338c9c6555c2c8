#include "CapsuleSegmentedControl.h"

#include "UI/Child.h"
#include "UI/Controls/FocusRing.h"
#include "PillTheme.h"
#include "UI/Style/Styles.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>

CapsuleSegmentedControl::CapsuleSegmentedControl(const QList<QIcon> &icons, const QStringList &tooltips, int width,
                                                 int height, std::optional<qreal> cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_icons(icons)
    , m_tooltips(tooltips)
    , m_segmentCount(qMax(1, int(icons.size())))
    , m_cornerRadius(cornerRadius)
{
    setFixedSize(width, height);
    setFocusPolicy(Qt::StrongFocus);
    child<FocusRing>(this, this);
}

void CapsuleSegmentedControl::setSelectedIndex(int index)
{
    index = qBound(0, index, m_segmentCount - 1);
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    update();
}

QList<int> CapsuleSegmentedControl::dividerPositions() const
{
    QList<int> xs;
    const qreal w = width() / qreal(m_segmentCount);
    for (int i = 1; i < m_segmentCount; ++i) {
        if (i == m_selectedIndex || i == m_selectedIndex + 1)
            continue;
        xs.append(int(std::round(w * i - 0.5)));
    }
    return xs;
}

int CapsuleSegmentedControl::segmentAt(qreal x) const
{
    const qreal w = width() / qreal(m_segmentCount);
    return qBound(0, int(x / w), m_segmentCount - 1);
}

void CapsuleSegmentedControl::pick(int index)
{
    if (!isEnabled() || index == m_selectedIndex)
        return;
    setSelectedIndex(index);
    emit selected(m_selectedIndex);
}

void CapsuleSegmentedControl::mousePressEvent(QMouseEvent *event)
{
    pick(segmentAt(event->position().x()));
}

void CapsuleSegmentedControl::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left)
        pick(qMax(0, m_selectedIndex - 1));
    else if (event->key() == Qt::Key_Right)
        pick(qMin(m_segmentCount - 1, m_selectedIndex + 1));
    else
        QWidget::keyPressEvent(event);
}

bool CapsuleSegmentedControl::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int i = segmentAt(help->pos().x());
        if (i < m_tooltips.size() && i < m_icons.size())
            QToolTip::showText(help->globalPos(), m_tooltips[i], this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void CapsuleSegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = height(), w = width(), n = m_segmentCount;
    const qreal r = qMin(h / 2, m_cornerRadius.value_or(h / 2));
    const QColor overlay = PillTheme::segOverlay(PillTheme::isDark(this));

    p.setPen(QPen(overlay, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);

    p.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), qMax(r - 1, 0.0), qMax(r - 1, 0.0));
    p.setClipPath(clip);
    p.fillRect(QRectF(w / n * m_selectedIndex, 0, w / n, h), overlay);
    const qreal t = std::round(h * 0.6);
    for (int x : dividerPositions())
        p.fillRect(QRectF(x, std::round((h - t) / 2), 1, t), overlay);
    p.restore();

    for (int i = 0; i < m_icons.size(); ++i) {
        const QSize size(12, 12);
        const QPointF centre(w / n * (i + 0.5), h / 2);
        const QRect target(QPoint(int(centre.x() - size.width() / 2.0), int(centre.y() - size.height() / 2.0)), size);
        m_icons[i].paint(&p, target, Qt::AlignCenter, i == m_selectedIndex ? QIcon::Normal : QIcon::Disabled);
    }
    if (FocusRing::shows(this)) {
        p.setPen(QPen(Styles::primary(palette(), 0.35), 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
    }
}
