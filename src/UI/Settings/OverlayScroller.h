#pragma once

#include <QWidget>
#include <memory>

class ClockTimer;
class QAbstractScrollArea;
class QScrollBar;

// A scroll area's vertical scroller drawn over the content's right edge: no track, a thin knob that shows
// while the content moves or the pointer is over the strip and hides a second later. The area keeps its
// whole width for the content, so nothing moves when the content grows taller than the area.
class OverlayScroller : public QWidget
{
    Q_OBJECT
public:
    // Made as a child of the area (child<OverlayScroller>(area, area)).
    explicit OverlayScroller(QAbstractScrollArea *area);
    ~OverlayScroller() override;

    bool knobShown() const { return m_shown && knobRect().isValid(); }
    // The knob's place in the scroller; empty when the content fits.
    QRect knobRect() const;

    static constexpr int stripWidth = 10;
    static constexpr qint64 hideAfterMs = 1'000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void place();
    void flash();
    void hideLater();
    QRect track() const;

    QAbstractScrollArea *m_area;
    QScrollBar *m_model;
    std::unique_ptr<ClockTimer> m_hide;
    bool m_shown = false;
    bool m_hovered = false;
    int m_dragOffset = -1;
};
