#pragma once

#include <QString>

// The user's own edits (keys, clicks, application switches) as a counter: a step that read the field or asked
// the service compares it with the count it started at, and a moved count voids what it found.
struct UserEdits
{
    int generation = 0;
    QString lastReason = QStringLiteral("?");

    void note(const QString &reason)
    {
        ++generation;
        lastReason = reason;
    }
    bool since(int startGeneration) const { return generation != startGeneration; }
};
