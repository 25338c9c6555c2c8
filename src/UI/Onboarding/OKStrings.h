#pragma once

#include <QString>
#include <functional>

// The pager's footer texts, each asked when it is drawn.
struct OKStrings
{
    std::function<QString()> continueTitle;
    std::function<QString()> startTitle;
    std::function<QString()> waiting;
    std::function<QString()> later;
    std::function<QString()> back;
};
