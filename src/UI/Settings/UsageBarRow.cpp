/*
 * Lays out a fixed text column, a stretching bar and a right-aligned percentage, then fills them
 * from one usage window. The row keeps no copy of that window or of the patterns, so the caller
 * must fill it again after a change of figures or language.
 */
#include "UsageBarRow.h"

#include "UsageBar.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/Style/Styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

UsageBarRow::UsageBarRow(QWidget *parent)
    : QWidget(parent)
    , m_title(Styles::label(this, 13, QFont::DemiBold, false))
    , m_reset(Styles::label(this, 11, QFont::Normal, true))
    , m_detail(Styles::label(this, 10, QFont::Normal, true))
    , m_bar(child<UsageBar>(this))
    , m_percent(Styles::label(this, 12, QFont::Normal, false))
{
    auto *row = child<QHBoxLayout>(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(14);

    auto *texts = child<QWidget>(this);
    // One fixed width for the texts makes the bars of stacked rows start at the same x.
    texts->setFixedWidth(170);
    auto *column = child<QVBoxLayout>(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (QLabel *label : {m_title, m_reset, m_detail}) {
        label->setParent(texts);
        column->addWidget(label);
    }
    row->addWidget(texts);
    // The bar is the one item with a stretch factor, so it takes the spare width.
    row->addWidget(m_bar, 1, Qt::AlignVCenter);
    // At least as wide as the design's box, wider where the language needs it.
    m_percent->setMinimumWidth(92);
    m_percent->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_percent);

    Styles::setColor(m_reset, Styles::secondary(palette()));
    Styles::setColor(m_detail, Styles::tertiary(palette()));
    Styles::setColor(m_percent, Styles::secondary(palette()));
}

// Fills the row and doesn't make it visible, despite the name it shares with the QWidget method,
// which is private here.
void UsageBarRow::show(const QString &title, const ConvertUsage::Window &window, const QString &resetText,
                       const QString &detailPattern, const QString &percentPattern)
{
    m_title->setText(title);
    m_reset->setText(resetText);
    // The pattern's values go in this order: requests made, the request limit, the cost
    // percentage.
    m_detail->setText(L10n::format(detailPattern, window.requests, window.requestsLimit, window.costPercent()));
    m_bar->setFraction(window.fraction());
    m_percent->setText(L10n::format(percentPattern, window.percentUsed()));
}
