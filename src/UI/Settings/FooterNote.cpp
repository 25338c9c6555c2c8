#include "FooterNote.h"

#include "UI/Style/Styles.h"

#include <QEvent>

FooterNote::FooterNote(std::optional<QColor> tint, QWidget *parent)
    : QLabel(parent)
    , m_tint(tint)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(Styles::font(11));
    setIndent(4);
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    applyColour();
}

void FooterNote::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    applyColour();
}

void FooterNote::applyColour()
{
    m_applying = true;
    QPalette p = palette();
    QPalette inherited = parentWidget() ? parentWidget()->palette() : p;
    p.setColor(QPalette::WindowText, m_tint.value_or(Styles::tertiary(inherited)));
    setPalette(p);
    m_applying = false;
}

void FooterNote::changeEvent(QEvent *event)
{
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) && !m_applying)
        applyColour();
    QLabel::changeEvent(event);
}
