#pragma once

#include "Core/Text/Rules/TextRun.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// The cycle state of the last result written into a field: what was typed, what the service offered and which
// entry of the cycle (the candidates, then the typed text) stands in the field now.
struct LastConversion
{
    QString original;
    QStringList candidates;
    int index = 0; // 0..candidates.size(); the last value stands for original
    QString inserted;
    QString trailing;
    QDateTime at;
    TextRun::Mode mode = TextRun::Mode::Latin;
    std::optional<QString> context;
    std::optional<QString> contextAfter;
    std::optional<QString> targetBundleID;
    bool viaBridgeOwner = false;
    bool blindKeys = false;
    // The write of inserted stopped part-way: the field may show it, previous (what stood there before it),
    // or a mix of the two. The next press puts the typed text back where it can tell which.
    bool unsettled = false;
    QString previous;

    // The candidates followed by the typed text.
    QString entry(int i) const { return i < candidates.size() ? candidates[i] : original; }

    friend bool operator==(const LastConversion &, const LastConversion &) = default;
};
