#pragma once

#include "SettingsServices.h"
#include "SettingsTab.h"
#include "SettingsTabFactory.h"

#include <QWidget>

class OverlayScroller;
class QLabel;
class QScrollArea;
class SettingsSidebar;

// The settings window's content: the sidebar on the left and, on the right, a scrolling pane with the
// selected tab's title and subtitle over its content. Only a change of tab builds content anew; texts follow
// the interface language in place.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    SettingsView(const SettingsServices &services, SettingsTabFactory factory, QWidget *parent = nullptr);

    SettingsSidebar *sidebar() const { return m_sidebar; }
    QWidget *tabContent() const { return m_content; }
    QLabel *headerTitle() const { return m_title; }
    QLabel *headerSubtitle() const { return m_subtitle; }
    QScrollArea *pane() const { return m_pane; }
    OverlayScroller *scroller() const { return m_scroller; }

private:
    void showTab(SettingsTab tab);
    void retitle();

    SettingsServices m_services;
    SettingsTabFactory m_factory;
    SettingsSidebar *m_sidebar;
    QScrollArea *m_pane;
    OverlayScroller *m_scroller;
    QWidget *m_page;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_content = nullptr;
};
