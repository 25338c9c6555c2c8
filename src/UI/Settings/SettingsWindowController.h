#pragma once

#include "SettingsServices.h"
#include "SettingsTab.h"
#include "SettingsTabFactory.h"

#include <QObject>
#include <memory>
#include <optional>

class SettingsView;
class QWidget;

// The settings window: opened on a tab (or the one last shown), brought to the front when it is already
// open, and released with its views when the user closes it; the selected tab outlives it. Main thread.
class SettingsWindowController : public QObject
{
    Q_OBJECT
public:
    SettingsWindowController(const SettingsServices &services, SettingsTabFactory factory = SettingsTabFactory::standard(),
                             QObject *parent = nullptr);
    ~SettingsWindowController() override;

    // Selects the tab when one is given, builds the window when there is none (760 x 520, centred, never
    // smaller than 720 x 480) and brings it to the front.
    void show(std::optional<SettingsTab> tab = std::nullopt);

    // The open window, or none.
    QWidget *window() const { return m_window.get(); }
    SettingsView *view() const { return m_view; }
    SettingsTabFactory &factory() { return m_factory; }

signals:
    void windowClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();

    SettingsServices m_services;
    SettingsTabFactory m_factory;
    std::unique_ptr<QWidget> m_window;
    SettingsView *m_view = nullptr;
};
