#pragma once

#include <QString>

// Where a press took the text before the caret from: the focused field over accessibility, the page through the
// browser bridge, or the keys the typing tracker saw.
enum class TextSource { ax, bridge, buffer };

// The word the request and the usage events know the source by: "ax", "bridge" or "buffer".
QString textSourceName(TextSource source);
