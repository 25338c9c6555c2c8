#include "CaretCapsuleView.h"

#include "Support/Clock.h"
#include "UI/Overlays/UnderlineLineView.h"
#include "UI/Style/Theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

constexpr double kPadding = 10;
constexpr double kSpacing = 6;
constexpr double kDot = 5;
constexpr double kTrackWidth = 24;
constexpr double kTrackHeight = 3;
constexpr qint64 kAppearMs = 140;
constexpr qint64 kFadeOutMs = 90;
constexpr qint64 kSweepDelayMs = 220;
constexpr qint64 kSweepMs = 1280;
constexpr CubicBezier kSweepCurve{0.65, 0, 0.35, 1};

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

CaretCapsuleView::CaretCapsuleView(Face face, const QString &text, bool reduceMotion, bool compositing)
    : OverlayWindow(compositing)
    , m_face(face)
    , m_text(text)
    , m_reduceMotion(reduceMotion)
{
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, &CaretCapsuleView::tick);
}

QColor CaretCapsuleView::background()
{
    // Dark in both appearances.
    return Theme::isDark() ? QColor::fromRgb(58, 58, 61) : QColor::fromRgb(44, 44, 46);
}

QFont CaretCapsuleView::textFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

QSizeF CaretCapsuleView::contentSize() const
{
    const double item = m_face == Face::message ? kDot : kTrackWidth;
    const double textWidth = std::ceil(QFontMetricsF(textFont()).horizontalAdvance(m_text));
    return {kPadding + item + kSpacing + textWidth + kPadding, kHeight};
}

void CaretCapsuleView::appear()
{
    const qint64 now = Clock::shared().monotonicMs();
    m_shownAt = now;
    m_alpha.animate(1, now, kAppearMs, CubicBezier::easeInOut());
    m_scale.animate(1, now, kAppearMs, CubicBezier::easeOut());
    present();
    m_frames.start();
}

void CaretCapsuleView::fadeOut()
{
    m_alpha.animate(0, Clock::shared().monotonicMs(), kFadeOutMs, CubicBezier::easeInOut());
    m_frames.start();
}

void CaretCapsuleView::showDone()
{
    if (m_face != Face::working)
        return;
    m_done = true;
    update();
}

double CaretCapsuleView::sweepAt(qint64 now) const
{
    if (m_reduceMotion || m_face != Face::working)
        return -0.38;
    const qint64 phase = (now - m_shownAt) % (kSweepDelayMs + kSweepMs);
    if (phase < kSweepDelayMs)
        return -0.38;
    return -0.38 + 1.38 * kSweepCurve.valueAt(double(phase - kSweepDelayMs) / kSweepMs);
}

void CaretCapsuleView::tick()
{
    update();
    const qint64 now = Clock::shared().monotonicMs();
    const bool sweeping = m_face == Face::working && !m_done && !m_reduceMotion && m_alpha.target() > 0;
    if (!sweeping && !m_alpha.isMoving(now) && !m_scale.isMoving(now))
        m_frames.stop();
}

QPainterPath CaretCapsuleView::outline() const
{
    return capsule(QRectF(QPointF(0, 0), contentSize()));
}

void CaretCapsuleView::paintContent(QPainter &painter)
{
    const qint64 now = Clock::shared().monotonicMs();
    const QSizeF size = contentSize();
    painter.setOpacity(painter.opacity() * alphaAt(now));
    const double scale = scaleAt(now);
    painter.translate(size.width() / 2, size.height() / 2);
    painter.scale(scale, scale);
    painter.translate(-size.width() / 2, -size.height() / 2);

    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawPath(capsule(QRectF(QPointF(0, 0), size)));

    const double middle = size.height() / 2;
    if (m_done) {
        const double centre = size.width() / 2;
        QPainterPath check;
        check.moveTo(centre - 4.5, middle + 0.2);
        check.lineTo(centre - 1.3, middle + 3.2);
        check.lineTo(centre + 4.5, middle - 3.2);
        painter.setPen(QPen(UnderlineLineView::lineColour(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
        return;
    }
    double x = kPadding;
    if (m_face == Face::message) {
        painter.setBrush(Theme::warn());
        painter.drawEllipse(QRectF(x, middle - kDot / 2, kDot, kDot));
        x += kDot;
    } else {
        const QColor c = UnderlineLineView::lineColour();
        const QRectF track(x, middle - kTrackHeight / 2, kTrackWidth, kTrackHeight);
        painter.save();
        painter.setClipPath(capsule(track), Qt::IntersectClip);
        QColor dim = c;
        dim.setAlphaF(0.28f);
        painter.fillRect(track, dim);
        const QRectF highlight(track.x() + sweepAt(now) * kTrackWidth, track.y(), kTrackWidth * 0.36,
                               kTrackHeight);
        QLinearGradient gradient(highlight.topLeft(), highlight.topRight());
        QColor clear = c;
        clear.setAlphaF(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(0.42, c);
        gradient.setColorAt(0.58, c);
        gradient.setColorAt(1, clear);
        painter.setOpacity(painter.opacity() * 0.95);
        painter.fillRect(highlight, gradient);
        painter.restore();
        x += kTrackWidth;
    }
    x += kSpacing;
    painter.setFont(textFont());
    painter.setPen(QColor(255, 255, 255, qRound(0.78 * 255)));
    painter.drawText(QRectF(x, 0, size.width() - x, size.height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
