#include "InputSource.h"

#include "Platform/InputSources.h"

namespace InputSource {

bool isASCIIMode()
{
    return isASCIIMode(InputSources::shared());
}

bool isASCIIMode(const InputSources &sources)
{
    const auto source = sources.current();
    if (!source || !source->asciiCapable)
        return true;
    return *source->asciiCapable;
}

QString id()
{
    const auto source = InputSources::shared().current();
    if (!source || source->id.isEmpty())
        return QStringLiteral("?");
    return source->id;
}

} // namespace InputSource
