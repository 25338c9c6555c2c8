/*
 * Fills a tab with one empty card at least 120 pixels high, kept at the top by the stretch below
 * it.
 */
#include "PlaceholderTab.h"

#include "SettingsCard.h"
#include "UI/Child.h"

#include <QVBoxLayout>

PlaceholderTab::PlaceholderTab(QWidget *parent)
    : QWidget(parent)
{
    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *card = child<SettingsCard>(this);
    card->setMinimumHeight(120);
    stack->addWidget(card);
    stack->addStretch(1);
}
