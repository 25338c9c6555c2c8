/*
 * Holds the selected tab and tells listeners when it changes.
 */
#include "SettingsRouter.h"

SettingsRouter::SettingsRouter(QObject *parent)
    : QObject(parent)
{
}

void SettingsRouter::setSelectedTab(SettingsTab tab)
{
    if (tab == m_selected)
        return;
    // Stored before the signal, so a slot that reads selectedTab sees the new tab.
    m_selected = tab;
    emit selectedTabChanged(tab);
}
