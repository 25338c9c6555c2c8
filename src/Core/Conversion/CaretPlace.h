#pragma once

#include "Core/Text/FocusedText/FocusedText.h"

#include <QRectF>
#include <QString>
#include <optional>

// Where a capsule message goes: beside the caret, else beside the focused window, else the screen's default.
struct CaretPlace
{
    std::optional<QRectF> caretRect;
    QString caretSource = QStringLiteral("none");
    std::optional<QRectF> windowRect;

    static CaretPlace of(const FocusedText::Snapshot &snapshot)
    {
        return {snapshot.caretRect, snapshot.caretSource, snapshot.windowRect};
    }
};
