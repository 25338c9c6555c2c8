/*
 * Turns the calls into text lines and plain fields that a test can compare, in the order they
 * came.
 */
#pragma once

#include "Core/Conversion/TargetUnderline.h"

#include <QStringList>

// Records every call as a short line ("show 1", "hide", "finish success") and keeps the last spans shown.
class FakeTargetUnderline final : public TargetUnderline
{
public:
    void show(const QList<FocusedText::UnderlineSpan> &spans) override
    {
        calls << QStringLiteral("show %1").arg(spans.size());
        lastSpans = spans;
        visible = true;
    }
    void hide() override
    {
        calls << QStringLiteral("hide");
        // lastSpans stays as it was, so the spans can still be checked after hiding.
        visible = false;
    }
    void finish(Outcome outcome) override
    {
        // Indexed by the enum's value, so the names must keep the order of Outcome's enumerators.
        static const char *const names[] = {"success", "quiet", "fail"};
        calls << QStringLiteral("finish %1").arg(QLatin1String(names[static_cast<int>(outcome)]));
        finishes << outcome;
        visible = false;
    }
    std::optional<QRectF> lastPanelFrame() const override { return panelFrame; }

    QStringList calls;
    QList<Outcome> finishes;
    QList<FocusedText::UnderlineSpan> lastSpans;
    bool visible = false;
    std::optional<QRectF> panelFrame;
};
