#pragma once

#include "MenuBarIcon.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class AppSettings;
class L10n;
class QAction;
class QMenu;
class QSystemTrayIcon;

// The agent's tray item: the pencil-and-check glyph (paused at 45 %, and, while the accessibility
// permission is missing, with a pulsing red dot), and its menu, built anew each time it opens: pause or
// resume, grant the permission, settings, the guide, updates, about, quit.
//
// The glyph follows the desktop's accessibility status as it changes; while the permission is missing it is
// also checked every second. The keys shown beside Settings… and Quit work in every window of the agent.
// Main thread.
class StatusItemController : public QObject
{
    Q_OBJECT
public:
    // What the menu's items call.
    struct Actions
    {
        std::function<void()> showSettings;
        std::function<void()> showOnboarding;
        // Set only when an update feed is configured; without it the menu has no update item.
        std::function<void()> checkForUpdates;
        std::function<void()> showAbout;
        std::function<void()> quit;
    };

    StatusItemController(AppSettings &settings, L10n &l10n, Actions actions, QObject *parent = nullptr);
    ~StatusItemController() override;

    // Recomputes the state, the glyph, the dot, the tool tip and the permission polling.
    void refreshIcon();

    MenuBarIcon::State state() const { return m_state; }
    bool isBadged() const { return m_state == MenuBarIcon::State::permissionWarning; }
    bool isPolling() const { return m_poll.isActive(); }
    // Whether the alert dot is beating (it stands still when the desktop asks for less motion).
    bool isBeating() const { return m_heartbeat.isActive(); }
    QSystemTrayIcon *trayIcon() const { return m_tray.get(); }
    QMenu *menu() const { return m_menu.get(); }
    // Fills the menu as it is about to open (also what opening it does).
    void buildMenu();

    // The menu's entries.
    void togglePause();
    void openPermissionSettings();

    std::function<void()> &onShowOnboarding() { return m_actions.showOnboarding; }

protected:
    // The menu's keys, Ctrl+, for the settings and Ctrl+Q to quit, in whichever of the agent's windows has
    // the focus (a tray menu's own shortcuts would work only while it is open).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPermissionPolling(bool enabled);
    void redrawIcon();
    QAction *addItem(const QString &key, const std::function<void()> &action);

    AppSettings &m_settings;
    L10n &m_l10n;
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    MenuBarIcon::State m_state = MenuBarIcon::State::active;
    QTimer m_poll;
    QTimer m_heartbeat;
    QElapsedTimer m_heartbeatClock;
};
