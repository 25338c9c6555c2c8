#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// A short message shown beside the caret (or the focused window when the caret is unknown). Positions are Qt
// global coordinates (top-left origin). `below` is a frame the message should stay under, such as the
// underline's panel.
class CaretHUD
{
public:
    virtual ~CaretHUD() = default;

    virtual void show(const QString &text, std::optional<QRectF> caretRect, const QString &source,
                      std::optional<QRectF> windowRect, std::optional<QRectF> below) = 0;
    // The same message with a working indicator, for a conversion still under way.
    virtual void showWorking(const QString &text, std::optional<QRectF> caretRect, const QString &source,
                             std::optional<QRectF> windowRect, std::optional<QRectF> below) = 0;
    virtual void hide() = 0;
    // The run's text was replaced: hides as hide() does, a working indicator showing that it is done while
    // it fades rather than still saying it is working.
    virtual void finish() { hide(); }
};
