/*
 * Stands in for the on-screen message with a list and counters that a test reads afterwards.
 */
#pragma once

#include "Core/Conversion/CaretHUD.h"

#include <QList>

// Records every message shown, with where it was asked to appear, and every hide.
class FakeCaretHUD final : public CaretHUD
{
public:
    struct Shown
    {
        QString text;
        // Tells the two ways of showing apart: true from showWorking(), false from show().
        bool working = false;
        std::optional<QRectF> caretRect;
        QString source;
        std::optional<QRectF> windowRect;
        std::optional<QRectF> below;
    };

    void show(const QString &text, std::optional<QRectF> caretRect, const QString &source,
              std::optional<QRectF> windowRect, std::optional<QRectF> below) override
    {
        shown.append({text, false, caretRect, source, windowRect, below});
        visible = true;
    }
    void showWorking(const QString &text, std::optional<QRectF> caretRect, const QString &source,
                     std::optional<QRectF> windowRect, std::optional<QRectF> below) override
    {
        shown.append({text, true, caretRect, source, windowRect, below});
        visible = true;
    }
    void hide() override
    {
        ++hides;
        visible = false;
    }
    void finish() override
    {
        // Finishing also counts as a hide, so one show() followed by one finish() leaves finishes
        // at 1, hides at 1 and visible false.
        ++finishes;
        hide();
    }

    // In call order; hiding removes nothing.
    QList<Shown> shown;
    int hides = 0;
    int finishes = 0;
    bool visible = false;
};
