#pragma once

#include <QString>

class InputSources;

// The current keyboard input source, as the conversion needs it.
namespace InputSource {

// Whether the current input source is ASCII-capable; true when that cannot be told.
bool isASCIIMode();
bool isASCIIMode(const InputSources &sources);
// Its identifier; "?" when there is none.
QString id();

} // namespace InputSource
