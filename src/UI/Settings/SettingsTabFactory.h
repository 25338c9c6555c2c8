#pragma once

#include "SettingsServices.h"
#include "SettingsTab.h"

#include <QHash>
#include <functional>

class QWidget;

// Makes a tab's content each time the tab is selected. Each tab has its own maker; a tab without one shows
// a placeholder page.
class SettingsTabFactory
{
public:
    // Returns the content, owned by parent.
    using Maker = std::function<QWidget *(const SettingsServices &services, QWidget *parent)>;

    // The makers of every tab that exists.
    static SettingsTabFactory standard();

    void set(SettingsTab tab, Maker maker);
    bool has(SettingsTab tab) const { return m_makers.contains(tab); }
    QWidget *make(SettingsTab tab, const SettingsServices &services, QWidget *parent) const;

private:
    QHash<SettingsTab, Maker> m_makers;
};
