#pragma once

#include "Core/Text/FocusedText/FocusedText.h"

#include <QList>
#include <QRectF>

#include <optional>

// The line drawn under the run being converted, and its closing animation. Positions are Qt global
// coordinates (top-left origin). The windows live in the UI layer; the controller only sees this.
class TargetUnderline
{
public:
    enum class Outcome { success, quiet, fail };

    virtual ~TargetUnderline() = default;

    virtual void show(const QList<FocusedText::UnderlineSpan> &spans) = 0;
    virtual void hide() = 0;
    // Plays the closing animation for the outcome and then hides.
    virtual void finish(Outcome outcome) = 0;
    // Frame of the panel last shown, if any, so a caret message can stay clear of it.
    virtual std::optional<QRectF> lastPanelFrame() const = 0;
};
