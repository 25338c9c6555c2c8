/*
 * Serves as the shared input sources for its lifetime and maps a single key code, 49, to a space;
 * other codes give nullopt.
 */
#include "FakeInputSources.h"

FakeInputSources::FakeInputSources()
{
    InputSources::setShared(this);
}

FakeInputSources::~FakeInputSources()
{
    InputSources::setShared(nullptr);
}

std::optional<QString> FakeInputSources::characterForKey(qint64 keyCode) const
{
    if (keyCode == 49)
        return QStringLiteral(" ");
    return std::nullopt;
}

void FakeInputSources::select(const std::optional<Source> &source)
{
    // Set before the signal, so a directly connected slot already gets the new source from
    // current().
    currentSource = source;
    emit selectedSourceChanged();
}
