#include "TargetUnderlineOverlay.h"

#include "Platform/Workspace.h"
#include "UI/Overlays/UnderlineLineView.h"
#include "UI/Overlays/UnderlineModel.h"

#include <QGuiApplication>

#include <algorithm>

namespace {

constexpr int kFrameMs = 16;

qint64 endingDelayMs(TargetUnderline::Outcome outcome)
{
    switch (outcome) {
    case TargetUnderline::Outcome::success:
        return 360;
    case TargetUnderline::Outcome::quiet:
        return 120;
    case TargetUnderline::Outcome::fail:
        return 1860;
    }
    return 0;
}

} // namespace

TargetUnderlineOverlay::TargetUnderlineOverlay(QObject *parent) : QObject(parent)
{
    m_frames.setInterval(kFrameMs);
    connect(&m_frames, &QTimer::timeout, this, &TargetUnderlineOverlay::repaint);
}

TargetUnderlineOverlay::~TargetUnderlineOverlay() = default;

QRectF TargetUnderlineOverlay::panelFrame(const FocusedText::UnderlineSpan &span)
{
    return QRectF(span.minX - 0.5, span.bottom - 1, span.maxX - span.minX + 1, UnderlineLineView::kHeight);
}

void TargetUnderlineOverlay::show(const QList<FocusedText::UnderlineSpan> &spans)
{
    hide();
    if (spans.isEmpty() || QGuiApplication::screens().isEmpty())
        return;
    ++m_generation;
    m_model = std::make_unique<UnderlineModel>(Workspace::shared().reduceMotion());

    QList<FocusedText::UnderlineSpan> sorted = spans;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.bottom < b.bottom; });
    const bool compositing = Workspace::shared().compositingManagerRunning();
    // Every panel is placed and shaped before any appears, so none copies another into its backdrop.
    for (const FocusedText::UnderlineSpan &span : sorted) {
        auto panel = std::make_unique<UnderlineLineView>(*m_model, compositing);
        panel->setFrame(panelFrame(span));
        m_panels.push_back(std::move(panel));
    }
    m_model->begin();
    for (const auto &panel : m_panels)
        panel->present();
    m_frames.start();
}

void TargetUnderlineOverlay::hide()
{
    ++m_generation;
    m_pendingHide.reset();
    if (m_model)
        m_model->stop();
    m_frames.stop();
    // Panels first: they read the model while they draw.
    m_panels.clear();
    m_model.reset();
}

void TargetUnderlineOverlay::finish(Outcome outcome)
{
    if (!m_model)
        return;
    const int generation = ++m_generation;
    switch (outcome) {
    case Outcome::success:
        m_model->succeed();
        break;
    case Outcome::quiet:
        m_model->quiet();
        break;
    case Outcome::fail:
        m_model->fail();
        break;
    }
    m_frames.start();
    m_pendingHide = Clock::shared().callAfter(endingDelayMs(outcome), this, [this, generation] {
        if (m_generation == generation)
            hide();
    });
}

std::optional<QRectF> TargetUnderlineOverlay::lastPanelFrame() const
{
    if (m_panels.empty())
        return std::nullopt;
    return m_panels.back()->frame();
}

void TargetUnderlineOverlay::repaint()
{
    for (const auto &panel : m_panels)
        panel->update();
    // The fail ending's fade starts after a pause with nothing moving; keep drawing until the panels go.
    if (m_model && !m_model->isAnimating(Clock::shared().monotonicMs()) && !m_pendingHide)
        m_frames.stop();
}
