#include "FocusRing.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

FocusRing::FocusRing(QWidget *control)
    : QObject(control)
    , m_control(control)
{
    control->installEventFilter(this);
}

bool FocusRing::shown() const
{
    return m_fromKeyboard && m_control->hasFocus();
}

bool FocusRing::shows(const QWidget *control)
{
    const auto *ring = control->findChild<FocusRing *>(QString(), Qt::FindDirectChildrenOnly);
    return ring && ring->shown();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control)
        return false;
    if (event->type() == QEvent::FocusIn) {
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            m_fromKeyboard = true;
            break;
        // The focus coming back from a menu or another window keeps the way it came the first time.
        case Qt::PopupFocusReason:
        case Qt::ActiveWindowFocusReason:
            break;
        default:
            m_fromKeyboard = false;
            break;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        m_fromKeyboard = false;
        // The style draws its own rings on stock buttons while the window says the keyboard moved the focus
        // last; a click says otherwise.
        m_control->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
        m_control->update();
    }
    return false;
}
