#include "OKHintRow.h"

#include "OKKeycap.h"
#include "OKSymbolView.h"
#include "OKTheme.h"
#include "UI/Child.h"
#include "UI/Style/Styles.h"

#include <QHBoxLayout>
#include <QLabel>

OKHintRow::OKHintRow(const QStringList &keys, const std::optional<QString> &icon, const QString &label,
                     QWidget *parent)
    : QWidget(parent)
    , m_row(child<QHBoxLayout>(this))
    , m_label(Styles::label(this, 12))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    if (icon) {
        m_symbol = child<OKSymbolView>(this, *icon, 13.0, OKTheme::accent());
        m_symbol->setFixedWidth(24);
        m_row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    }
    Styles::setColor(m_label, Styles::secondary(palette()));
    m_row->addWidget(m_label, 1, Qt::AlignVCenter);
    setState(keys, label);
}

void OKHintRow::setState(const QStringList &keys, const QString &label)
{
    m_label->setText(label);
    if (keys == m_keys && m_keycaps.size() == keys.size())
        return;
    m_keys = keys;
    for (OKKeycap *cap : std::as_const(m_keycaps)) {
        m_row->removeWidget(cap);
        cap->hide();
        cap->deleteLater();
    }
    m_keycaps.clear();
    const int first = m_symbol ? 1 : 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto *cap = child<OKKeycap>(this, keys[i]);
        m_row->insertWidget(first + int(i), cap, 0, Qt::AlignVCenter);
        cap->show();
        m_keycaps.append(cap);
    }
}
