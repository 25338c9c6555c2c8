#include "StatusItemController.h"

#include "AlertBadge.h"
#include "Core/AppSettings.h"
#include "Core/Permissions.h"
#include "Platform/Accessibility.h"
#include "Platform/AccessibilityStatus.h"
#include "Platform/Workspace.h"
#include "Support/L10n.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {
// Frames of the dot's heartbeat; a tray host repaints the whole icon for each.
constexpr int heartbeatFrameMs = 100;
} // namespace

StatusItemController::StatusItemController(AppSettings &settings, L10n &l10n, Actions actions, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_l10n(l10n)
    , m_actions(std::move(actions))
    , m_menu(std::make_unique<QMenu>())
    , m_tray(std::make_unique<QSystemTrayIcon>())
{
    m_menu->setObjectName(QStringLiteral("statusMenu"));
    // Built anew at every opening, so titles follow the language and the state of the moment.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusItemController::buildMenu);
    m_tray->setContextMenu(m_menu.get());
    // A left click opens the same menu as a right click.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && !m_menu->isVisible())
            m_menu->popup(QCursor::pos());
    });
    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, this, &StatusItemController::refreshIcon);
    m_heartbeat.setInterval(heartbeatFrameMs);
    connect(&m_heartbeat, &QTimer::timeout, this, &StatusItemController::redrawIcon);
    // A pause made elsewhere (sync, the settings window) shows at once, and so does the desktop switching its
    // accessibility off or on, menu open or not.
    connect(&settings, &AppSettings::conversionEnabledChanged, this, &StatusItemController::refreshIcon);
    connect(&AccessibilityStatus::shared(), &AccessibilityStatus::changed, this, &StatusItemController::refreshIcon);
    refreshIcon();
    m_tray->show();
    qApp->installEventFilter(this);
}

StatusItemController::~StatusItemController()
{
    m_tray->hide();
}

bool StatusItemController::eventFilter(QObject *watched, QEvent *event)
{
    // Widgets only: a key press reaches the window object first and then its focused widget.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (key->isAutoRepeat())
        return false;
    const QKeyCombination pressed = key->keyCombination();
    const std::function<void()> *action = pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_Comma) ? &m_actions.showSettings
        : pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)                                     ? &m_actions.quit
                                                                                                          : nullptr;
    if (!action || !*action)
        return false;
    // The menu closes first, as a click on the item would close it.
    if (m_menu->isVisible())
        m_menu->close();
    (*action)();
    return true;
}

void StatusItemController::refreshIcon()
{
    const bool trusted = Accessibility::shared().isProcessTrusted(false);
    const MenuBarIcon::State state = !trusted ? MenuBarIcon::State::permissionWarning
        : m_settings.conversionEnabled()      ? MenuBarIcon::State::active
                                              : MenuBarIcon::State::paused;
    const bool changed = state != m_state || m_tray->icon().isNull();
    m_state = state;
    // The dot beats unless the desktop asks for less motion; repeated refreshes never restart it.
    const bool beat = isBadged() && !Workspace::shared().reduceMotion();
    if (beat && !m_heartbeat.isActive()) {
        m_heartbeatClock.start();
        m_heartbeat.start();
    } else if (!beat) {
        m_heartbeat.stop();
    }
    if (changed || !beat)
        redrawIcon();
    m_tray->setToolTip(QStringLiteral("Velloq"));
    setPermissionPolling(state == MenuBarIcon::State::permissionWarning);
}

void StatusItemController::redrawIcon()
{
    const qreal dot = !isBadged() ? 0 : m_heartbeat.isActive() ? AlertBadge::scaleAt(m_heartbeatClock.elapsed()) : 1;
    m_tray->setIcon(MenuBarIcon::icon(m_state, isBadged(), dot));
}

void StatusItemController::setPermissionPolling(bool enabled)
{
    if (enabled && !m_poll.isActive())
        m_poll.start();
    else if (!enabled)
        m_poll.stop();
}

QAction *StatusItemController::addItem(const QString &key, const std::function<void()> &action)
{
    QAction *item = m_menu->addAction(m_l10n.string(key));
    item->setObjectName(key);
    connect(item, &QAction::triggered, this, [action] {
        if (action)
            action();
    });
    return item;
}

void StatusItemController::buildMenu()
{
    refreshIcon();
    m_menu->clear();
    addItem(m_settings.conversionEnabled() ? QStringLiteral("menu.pause") : QStringLiteral("menu.resume"),
            [this] { togglePause(); });
    if (m_state == MenuBarIcon::State::permissionWarning)
        addItem(QStringLiteral("menu.permissionNeeded"), [this] { openPermissionSettings(); });
    m_menu->addSeparator();
    addItem(QStringLiteral("menu.settings"), m_actions.showSettings)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addItem(QStringLiteral("menu.guide"), [this] {
        if (m_actions.showOnboarding)
            m_actions.showOnboarding();
    });
    if (m_actions.checkForUpdates)
        addItem(QStringLiteral("menu.check_updates"), m_actions.checkForUpdates);
    addItem(QStringLiteral("menu.about"), m_actions.showAbout);
    m_menu->addSeparator();
    addItem(QStringLiteral("menu.quit"), m_actions.quit)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void StatusItemController::togglePause()
{
    m_settings.setConversionEnabled(!m_settings.conversionEnabled());
    refreshIcon();
}

void StatusItemController::openPermissionSettings()
{
    Permissions::requestAccessibility();
}
