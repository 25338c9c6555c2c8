#pragma once

#include "SettingsTab.h"

#include <QObject>

// Which settings tab is selected. Any view, the window and the application may switch it; it starts at the
// general tab on every launch and outlives the window within one run. Main thread.
class SettingsRouter : public QObject
{
    Q_OBJECT
public:
    explicit SettingsRouter(QObject *parent = nullptr);

    SettingsTab selectedTab() const { return m_selected; }
    // Notifies only on a change.
    void setSelectedTab(SettingsTab tab);

signals:
    void selectedTabChanged(SettingsTab tab);

private:
    SettingsTab m_selected = SettingsTab::general;
};
