#pragma once

#include "UI/Overlays/OverlayWindow.h"

#include <QPointer>

class UnderlineModel;

// One line of the underline: a soft dark halo with the accent line inside it, the sweep running along the
// line, and the line's endings, all read from the model it shares with the other lines of the run.
class UnderlineLineView : public OverlayWindow
{
    Q_OBJECT
public:
    // The panel's height in points; its top edge lies 1 pt above the text's lower edge.
    static constexpr double kHeight = 7;

    UnderlineLineView(UnderlineModel &model, bool compositing);

    // The line colour: the accent, lighter in a dark appearance.
    static QColor lineColour();

protected:
    void paintContent(QPainter &painter) override;
    QPainterPath outline() const override;

private:
    double lineWidth() const { return frame().width() - 1; }

    QPointer<UnderlineModel> m_model;
};
