/*
 * Reports on the current input source with fallbacks: an unknown source counts as ASCII-capable,
 * and a missing id reads as "?".
 */
#include "InputSource.h"

#include "Platform/InputSources.h"

namespace InputSource {

bool isASCIIMode()
{
    const auto source = InputSources::shared().current();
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
