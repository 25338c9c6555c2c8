#pragma once

#include <QString>
#include <QUuid>

// One replacement rule of the shared vocabulary: a phrase and the text put in its place.
struct Replacement
{
    QUuid id;
    QString phrase;
    QString expansion;
    bool isEnabled = true;
    friend bool operator==(const Replacement &, const Replacement &) = default;
};
