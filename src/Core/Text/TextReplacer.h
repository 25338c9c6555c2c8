#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include <QCoroTask>

#include "Platform/EventTap.h"

// Writing converted text into other applications. The key routines below post tagged key events through the
// event tap and pace themselves by blocking the calling thread, so they run on a background thread (except
// replayKey, which the main thread calls once per declined trigger).
namespace TextReplacer {

// How a replacement ended. The printed form is the case name.
enum class Method { accessibility, keyboard, aborted, failed };
QString methodName(Method);

struct Outcome
{
    Method method = Method::failed;
    bool keysPosted = false; // some keys or a paste went out before a failure
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

// The single entry: replaces `original` (ending `after` units past the caret) with `with` in the focused field,
// choosing between the accessibility write, keys and paste. Runs its blocking work off the calling thread.
QCoro::Task<Outcome> replace(QString original, QString with, qsizetype after, bool preferKeyboard, bool blind,
                             bool modelSafeSelection, bool retypeOnly, std::optional<QString> bundleID,
                             bool composing);
void scheduleComposingWatch(const QString &text, const std::optional<QString> &bundleID);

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
