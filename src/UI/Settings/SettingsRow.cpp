/*
 * Lays out a title and an optional subtitle beside an optional control, and passes the title on to
 * the control for screen readers.
 */
#include "SettingsRow.h"

#include "UI/Child.h"
#include "UI/Style/Styles.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsRow::SettingsRow(QWidget *control, QFont::Weight titleWeight, QWidget *parent)
    : QWidget(parent)
    , m_title(Styles::label(this, 13, titleWeight))
    , m_subtitle(Styles::label(this, 11))
    , m_control(control)
{
    auto *row = child<QHBoxLayout>(this);
    row->setContentsMargins(16, 13, 16, 13);
    row->setSpacing(12);
    auto *texts = nestedLayout<QVBoxLayout>(row);
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    // Centred against a control taller than the texts.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    m_subtitle->hide();
    Styles::setTertiary(m_subtitle);
    // The texts take the spare width, which keeps the control at the trailing edge.
    row->setStretchFactor(texts, 1);
    if (control)
        row->addWidget(control, 0, Qt::AlignVCenter);
    m_title->setMinimumWidth(180);
}

void SettingsRow::setTitle(const QString &title)
{
    m_title->setText(title);
    if (!m_control)
        return;
    // A control that shows no text of its own (a switch) is named by the row; others are described by it.
    const auto *button = qobject_cast<QAbstractButton *>(m_control);
    // The cast gives null for a control that is not a button, so such a control gets the title as
    // its name too.
    if (button && !button->text().isEmpty())
        m_control->setAccessibleDescription(title);
    else
        m_control->setAccessibleName(title);
}

void SettingsRow::setSubtitle(const std::optional<QString> &subtitle)
{
    // Only nullopt hides the label; an empty string still counts as a subtitle and keeps it
    // visible.
    m_subtitle->setVisible(subtitle.has_value());
    m_subtitle->setText(subtitle.value_or(QString()));
}
