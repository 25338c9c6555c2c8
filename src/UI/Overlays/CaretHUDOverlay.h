#pragma once

#include "Core/Conversion/CaretHUD.h"
#include "Support/Clock.h"
#include "UI/Overlays/CaretCapsuleView.h"
#include "UI/Overlays/CaretHUDPlacement.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// The caret capsule on screen: at most one at a time. A message hides itself after 1.6 s; the working
// capsule stays until replaced or hidden. A hidden capsule fades out on its own while a new one may already
// show. Main thread only.
class CaretHUDOverlay : public QObject, public CaretHUD
{
    Q_OBJECT
public:
    static constexpr qint64 kMessageMs = 1600;
    static constexpr qint64 kFadeOutMs = 90;

    // `recentClick` gives the last mouse press of the last 120 s, if any.
    explicit CaretHUDOverlay(std::function<std::optional<QPointF>()> recentClick = {}, QObject *parent = nullptr);
    ~CaretHUDOverlay() override;

    void show(const QString &text, std::optional<QRectF> caretRect, const QString &source,
              std::optional<QRectF> windowRect, std::optional<QRectF> below) override;
    void showWorking(const QString &text, std::optional<QRectF> caretRect, const QString &source,
                     std::optional<QRectF> windowRect, std::optional<QRectF> below) override;
    void hide() override;
    void finish() override;

    // The desktop as the placement sees it now: Qt's screens, the pointer, the recent click.
    CaretHUDPlacement::Desktop desktop() const;

    // For tests and screenshots.
    const CaretCapsuleView *capsule() const { return m_panel.get(); }
    int fadingCount() const { return int(m_fading.size()); }
    const CaretCapsuleView *lastFading() const { return m_fading.empty() ? nullptr : m_fading.back().panel.get(); }
    bool hidePending() const { return m_hideWork != nullptr; }

private:
    void present(CaretCapsuleView::Face face, const QString &text, const std::optional<QRectF> &caretRect,
                 const QString &source, const std::optional<QRectF> &windowRect,
                 const std::optional<QRectF> &below, bool autoHide);

    struct Fading
    {
        std::unique_ptr<CaretCapsuleView> panel;
        std::unique_ptr<Clock::Pending> removal;
    };

    std::function<std::optional<QPointF>()> m_recentClick;
    std::unique_ptr<CaretCapsuleView> m_panel;
    std::unique_ptr<Clock::Pending> m_hideWork;
    std::vector<Fading> m_fading;
};
