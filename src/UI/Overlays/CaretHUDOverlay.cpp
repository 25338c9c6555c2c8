#include "CaretHUDOverlay.h"

#include "Platform/Workspace.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

CaretHUDOverlay::CaretHUDOverlay(std::function<std::optional<QPointF>()> recentClick, QObject *parent)
    : QObject(parent)
    , m_recentClick(std::move(recentClick))
{
}

CaretHUDOverlay::~CaretHUDOverlay() = default;

void CaretHUDOverlay::show(const QString &text, std::optional<QRectF> caretRect, const QString &source,
                           std::optional<QRectF> windowRect, std::optional<QRectF> below)
{
    present(CaretCapsuleView::Face::message, text, caretRect, source, windowRect, below, true);
}

void CaretHUDOverlay::showWorking(const QString &text, std::optional<QRectF> caretRect, const QString &source,
                                  std::optional<QRectF> windowRect, std::optional<QRectF> below)
{
    present(CaretCapsuleView::Face::working, text, caretRect, source, windowRect, below, false);
}

CaretHUDPlacement::Desktop CaretHUDOverlay::desktop() const
{
    CaretHUDPlacement::Desktop desktop;
    QScreen *primary = QGuiApplication::primaryScreen();
    QList<QScreen *> screens = QGuiApplication::screens();
    if (primary) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    desktop.mouse = Workspace::shared().pointerPosition();
    for (QScreen *screen : screens) {
        desktop.screens.append({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
        // The screen in use is the one under the pointer.
        if (screen->geometry().contains(desktop.mouse.toPoint()))
            desktop.mainScreen = int(desktop.screens.size()) - 1;
    }
    if (m_recentClick)
        desktop.recentClick = m_recentClick();
    return desktop;
}

void CaretHUDOverlay::present(CaretCapsuleView::Face face, const QString &text,
                              const std::optional<QRectF> &caretRect, const QString &source,
                              const std::optional<QRectF> &windowRect, const std::optional<QRectF> &below,
                              bool autoHide)
{
    m_hideWork.reset();
    // The one on screen goes at once, without a fade.
    m_panel.reset();

    auto panel = std::make_unique<CaretCapsuleView>(face, text, Workspace::shared().reduceMotion(),
                                                    Workspace::shared().compositingManagerRunning());
    const QSizeF size = panel->contentSize();
    const QPointF origin = CaretHUDPlacement::origin(size, caretRect, source, windowRect, below, desktop());
    panel->setFrame(QRectF(origin, size));
    panel->appear();
    m_panel = std::move(panel);
    if (autoHide)
        m_hideWork = Clock::shared().callAfter(kMessageMs, this, [this] { hide(); });
}

void CaretHUDOverlay::finish()
{
    // The text has already changed: the fade shows that, not "Converting…".
    if (m_panel && m_panel->face() == CaretCapsuleView::Face::working)
        m_panel->showDone();
    hide();
}

void CaretHUDOverlay::hide()
{
    m_hideWork.reset();
    if (!m_panel)
        return;
    Fading fading{std::move(m_panel), nullptr};
    fading.panel->fadeOut();
    CaretCapsuleView *raw = fading.panel.get();
    fading.removal = Clock::shared().callAfter(kFadeOutMs, this, [this, raw] {
        // The clock lets a handle be released inside its own callback.
        const auto it = std::find_if(m_fading.begin(), m_fading.end(),
                                     [raw](const Fading &f) { return f.panel.get() == raw; });
        if (it != m_fading.end())
            m_fading.erase(it);
    });
    m_fading.push_back(std::move(fading));
}
