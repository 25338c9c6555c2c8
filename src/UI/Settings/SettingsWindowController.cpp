/*
 * Creates the settings window on demand and discards it on close. show() routes the tab, builds
 * the window if there is none and raises it; build() puts a SettingsView inside and installs this
 * object as the window's event filter. The filter notices the close, clears both pointers and
 * emits windowClosed(), so the next show() starts from a new window.
 */
#include "SettingsWindowController.h"

#include "SettingsRouter.h"
#include "SettingsView.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Tray/MenuBarIcon.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

SettingsWindowController::SettingsWindowController(const SettingsServices &services, SettingsTabFactory factory,
                                                   QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_factory(std::move(factory))
{
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show(std::optional<SettingsTab> tab)
{
    // Selected before build(), so a new view starts on this tab instead of building the previous
    // one first.
    if (tab)
        m_services.router.setSelectedTab(*tab);
    if (!m_window)
        build();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SettingsWindowController::build()
{
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("settingsWindow"));
    m_window->setWindowIcon(QIcon(QPixmap::fromImage(MenuBarIcon::appIcon(128))));
    auto *layout = child<QVBoxLayout>(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // SettingsView takes the factory by value: makers set through factory() afterwards reach the
    // next window, not this one.
    m_view = child<SettingsView>(m_window.get(), m_services, m_factory);
    layout->addWidget(m_view);
    m_window->setMinimumSize(720, 480);
    m_window->resize(760, 520);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On an available area of 1920 x 1040 at the origin the centre is (959, 519), which puts
        // the window at (579, 259).
        m_window->move(area.center() - QPoint(760 / 2, 520 / 2));
    }
    followLanguage(m_services.l10n, m_window.get(), [window = m_window.get(), &l10n = m_services.l10n] {
        window->setWindowTitle(l10n.string(QStringLiteral("settings.title")) + QStringLiteral(" — Velloq"));
    });
    // Esc and Ctrl+W close it as they close other desktop dialogs; a recording shortcut field or an open
    // menu takes those keys first.
    auto *close = child<QShortcut>(m_window.get(), m_window.get());
    close->setKeys({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(close, &QShortcut::activated, m_window.get(), &QWidget::close);
    m_window->installEventFilter(this);
}

bool SettingsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close) {
        // The window and its views go once the close has been handled; the router keeps the tab.
        m_view = nullptr;
        // Deleting it here would destroy the window inside its own close event; released first, it
        // no longer counts as open when windowClosed() is emitted.
        m_window.release()->deleteLater();
        emit windowClosed();
    }
    return QObject::eventFilter(watched, event);
}
