#pragma once

#include "Core/Conversion/TargetUnderline.h"
#include "Support/Clock.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class UnderlineLineView;
class UnderlineModel;

// The underline on screen: one floating line per visual line of the run, top line first, all animated by
// one model. Main thread only.
class TargetUnderlineOverlay : public QObject, public TargetUnderline
{
    Q_OBJECT
public:
    explicit TargetUnderlineOverlay(QObject *parent = nullptr);
    ~TargetUnderlineOverlay() override;

    void show(const QList<FocusedText::UnderlineSpan> &spans) override;
    void hide() override;
    void finish(Outcome outcome) override;
    std::optional<QRectF> lastPanelFrame() const override;

    // The panel frame of a span: 1 pt above the text's lower edge, half a point wider on each side.
    static QRectF panelFrame(const FocusedText::UnderlineSpan &span);

    // For tests and screenshots.
    const std::vector<std::unique_ptr<UnderlineLineView>> &panels() const { return m_panels; }
    const UnderlineModel *model() const { return m_model.get(); }
    int generation() const { return m_generation; }

private:
    void repaint();

    std::vector<std::unique_ptr<UnderlineLineView>> m_panels;
    std::unique_ptr<UnderlineModel> m_model;
    int m_generation = 0;
    std::unique_ptr<Clock::Pending> m_pendingHide;
    QTimer m_frames; // redraws while something moves; the motion itself follows the shared clock
};
