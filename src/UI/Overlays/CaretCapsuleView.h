#pragma once

#include "UI/Overlays/OverlayWindow.h"
#include "UI/Style/AnimatedValue.h"

#include <QFont>
#include <QTimer>

// The small dark capsule by the caret: a warning dot and a message, or a moving sweep track and the
// working text. It grows slightly while it fades in and fades out when hidden; its motion follows the
// shared clock.
class CaretCapsuleView : public OverlayWindow
{
    Q_OBJECT
public:
    enum class Face { message, working };

    static constexpr double kHeight = 20;

    CaretCapsuleView(Face face, const QString &text, bool reduceMotion, bool compositing);

    Face face() const { return m_face; }
    const QString &text() const { return m_text; }
    // The capsule's size for its face and text.
    QSizeF contentSize() const;

    // Fades in (0.14 s) at the frame already set.
    void appear();
    // Fades out (0.09 s); the owner removes the window afterwards.
    void fadeOut();
    // The working face's conversion is done: a check mark in the sweep colour takes the place of the track
    // and the working text.
    void showDone();
    bool isDone() const { return m_done; }

    double alphaAt(qint64 now) const { return m_alpha.valueAt(now); }
    double scaleAt(qint64 now) const { return m_scale.valueAt(now); }
    // The sweep's position in the working face's track (-0.38 while it waits or under reduced motion).
    double sweepAt(qint64 now) const;

    static QColor background();
    static QFont textFont();

protected:
    void paintContent(QPainter &painter) override;
    QPainterPath outline() const override;

private:
    void tick();

    const Face m_face;
    const QString m_text;
    const bool m_reduceMotion;
    bool m_done = false;
    qint64 m_shownAt = 0;
    AnimatedValue m_alpha{0};
    AnimatedValue m_scale{0.965};
    QTimer m_frames;
};
