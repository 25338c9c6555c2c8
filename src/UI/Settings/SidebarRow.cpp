/*
 * Draws one sidebar row as a checkable button with its own painting. The button's checked state is
 * the selection: setSelected() changes it together with the title's colour, paintEvent() fills the
 * background from it, and changeEvent() recolours an unselected title when the palette changes.
 * The tile and title are child widgets that let the mouse through to the button.
 */
#include "SidebarRow.h"

#include "UI/Controls/FocusRing.h"
#include "IconChip.h"
#include "Support/L10n.h"
#include "UI/Style/Theme.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Style/Styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

SidebarRow::SidebarRow(SettingsTab tab, L10n &l10n, QWidget *parent)
    : QAbstractButton(parent)
    , m_tab(tab)
    , m_title(Styles::label(this, 13, QFont::Medium, false))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    child<FocusRing>(this, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = child<QHBoxLayout>(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(10);
    auto *chip = child<IconChip>(this, tab.symbolName(), tab.iconColors());
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chip);
    row->addWidget(m_title, 1);
    followLanguage(l10n, this, [this, &l10n] {
        m_title->setText(m_tab.title(l10n));
        // paintEvent() does not draw the button's own text; Qt's accessibility support reads it as
        // the button's name.
        setText(m_title->text());
    });
    // Gives the title its first colour.
    setSelected(false);
}

void SidebarRow::setSelected(bool selected)
{
    setChecked(selected);
    Styles::setColor(m_title, selected ? QColor(Qt::white) : Styles::primary(palette()));
    update();
}

void SidebarRow::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The title's colour follows a switch between light and dark.
    if (event->type() == QEvent::PaletteChange && !isChecked())
        Styles::setColor(m_title, Styles::primary(palette()));
}

QSize SidebarRow::sizeHint() const
{
    return layout()->sizeHint();
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(10, 132, 255));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    if (FocusRing::shows(this)) {
        // On the blue fill the ring is translucent white; its inset is half the pen's width, so
        // the outline stays inside the row.
        p.setPen(QPen(isChecked() ? QColor(255, 255, 255, 160) : Theme::accent(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
}
