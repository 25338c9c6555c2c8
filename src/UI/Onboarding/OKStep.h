#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

// What one page of a page's body is made of: its parts, stacked top to bottom 14 points apart and centred,
// and how it re-reads its texts and state each time the pager redraws.
struct OKContent
{
    std::vector<std::unique_ptr<QWidget>> parts;
    std::function<void()> redraw;
};

// One page of the onboarding window. Texts and checks are closures so that they are asked each time the
// pager draws: texts follow the interface language, a permission check sees the current state.
struct OKStep
{
    enum class Kind { welcome, permissions, setup, tutorial, consent };

    Kind kind = Kind::welcome;
    // Builds the page's body; called each time the page is entered.
    std::function<OKContent()> content;
    // On a permissions page: whether the permission is granted now; none means the page never waits.
    std::function<bool()> requiredGranted;
    // While the page waits for the permission, a button lets the user go on without it.
    bool skippable = false;
    // None: the default title (start on a consent page, continue elsewhere).
    std::function<QString()> primaryTitle;
    // The page advances only when it returns true; none: the button just advances.
    std::function<bool()> primaryAction;
    // When present, a small secondary button under the primary one.
    std::function<QString()> secondaryTitle;
    std::function<bool()> secondaryAction;
};
