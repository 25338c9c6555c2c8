#pragma once

#include <QString>
#include <QStringList>

#include "Platform/EventTap.h"

// Writing converted text into other applications. The key routines below post tagged key events through the
// event tap and pace themselves by blocking the calling thread, so they run on a background thread (except
// replayKey, which the main thread calls once per declined trigger).
namespace TextReplacer {

inline constexpr qint64 syntheticEventTag = EventTap::syntheticEventTag;
inline constexpr qint64 leftArrowKey = 123;
inline constexpr qint64 rightArrowKey = 124;
inline constexpr qint64 deleteKey = 51;
inline constexpr qint64 forwardDeleteKey = 117;
inline constexpr int unicodeChunkClusters = 20;

bool postArrows(qint64 keyCode, int count);
bool postShiftLefts(int count);
bool postBackspaces(int count);
bool postForwardDeletes(int count);
// Consecutive chunks of at most size grapheme clusters; no chunk splits a cluster.
QStringList graphemeChunks(const QString &text, int size);
bool typeUnicode(const QString &text);
void replayKey(qint64 keyCode, quint64 flags);

} // namespace TextReplacer
