#include "ToneFilter.h"

#include "Styles.h"

#include <QEvent>
#include <QLabel>

ToneFilter::ToneFilter(QLabel *label, qreal opacity)
    : QObject(label)
    , m_label(label)
    , m_opacity(opacity)
{
    label->installEventFilter(this);
    apply();
}

void ToneFilter::apply()
{
    m_applying = true;
    const QPalette surroundings = m_label->parentWidget() ? m_label->parentWidget()->palette() : QPalette();
    Styles::setColor(m_label, Styles::primary(surroundings, m_opacity));
    m_applying = false;
}

bool ToneFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && !m_applying
        && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
        apply();
    return QObject::eventFilter(watched, event);
}
