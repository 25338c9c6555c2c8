#pragma once

#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/Rules/TextRun.h"
#include "Core/Text/WriteBack/TextReplacer.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

// The routines behind TextReplacer::replace. They run as coroutines on the calling (main) thread; every
// accessibility call and every key posting goes to the thread pool and is awaited, and waits go through the
// shared clock, so the main thread never blocks.
namespace TextReplacer {

inline constexpr int segmentLimit = 12;

enum class SegmentApplyResult { applied, retype, failed };

// Whether any key or a paste went out during one replacement; a failure after that may have changed the text.
struct KeyTrail
{
    bool posted = false;
    // EventTap::userKeyPresses() when the replacement began: keys stop going out once the user types.
    std::optional<quint64> userKeysSince;
    // Whether the user has pressed a key since the replacement began (keys then stop going out).
    bool userTyped() const { return userKeysSince && EventTap::shared().userKeyPresses() != *userKeysSince; }
    // Where the focus was when the run was read.
    FocusedText::Focus focus;
};

// Whether the focus has left what the run was read from (another element, another window), so that keys now
// would land elsewhere; logs why. Where neither can be compared, it has not.
QCoro::Task<bool> focusMoved(const KeyTrail &trail);

// Head (before the caret) and tail (after it) of original; none when after does not fall on a character
// boundary inside it.
struct CaretSplit
{
    QString head;
    QString tail;
};
std::optional<CaretSplit> caretSplit(const QString &original, qsizetype after);

// A pause inside an edit, paced like the keys around it (on the pool, through the event tap).
QCoro::Task<void> wait(qint64 ms);
// A pause of a watch that outlives the edit, on the shared clock (it holds no thread); false when the
// application quits first, and the watch ends there.
QCoro::Task<bool> watchWait(qint64 ms);

// Key routines off the main thread; the trail records any event that went out, also when a later one failed.
QCoro::Task<bool> sendArrows(qint64 keyCode, int count, KeyTrail &trail);
QCoro::Task<bool> sendShiftLefts(int count, KeyTrail &trail);
QCoro::Task<bool> sendBackspaces(int count, KeyTrail &trail);
QCoro::Task<bool> sendForwardDeletes(int count, KeyTrail &trail);
// unsent, when given, gets the part of text that did not go out (all of it when nothing did).
QCoro::Task<bool> sendUnicode(const QString &text, KeyTrail &trail, QString *unsent = nullptr);

// The run deleted by count around the caret (tail forwards, head backwards) and text typed in its place; what
// keys could not type is pasted. logPrefix starts the log lines.
enum class Retyped { typed, pasted, failed };
QCoro::Task<Retyped> deleteAndType(int headCount, int tailCount, const QString &text, const QString &logPrefix,
                                   KeyTrail &trail);

// The run selected through the accessibility layer and the new text typed over it, for a field that takes
// no accessibility write; verified. None when the field does not take that selection (nothing was typed).
// accessibility when the field then holds the new text, failed when it does not (keys went out).
QCoro::Task<std::optional<Method>> typeOver(const QString &original, const QString &text, qsizetype after,
                                            KeyTrail &trail);
QCoro::Task<Method> blindKeyReplace(const QString &original, const QString &text, qsizetype after, KeyTrail &trail);
// store: where a finding of the checks after the edit is kept.
QCoro::Task<Method> backspaceAndInsert(const QString &original, const QString &text, qsizetype after, bool modelSafeSelection,
                                       bool retypeOnly, const std::optional<QString> &bundleID, UserDefaults &store,
                                       KeyTrail &trail);

// base: where original starts; on return, where the edited run starts.
QCoro::Task<SegmentApplyResult> applyAXSegments(const QList<TextRun::Segment> &segments, qint64 at, const QString &original,
                                                const QString &text, qsizetype after, KeyTrail &trail, qint64 &base);
QCoro::Task<bool> applyModelSafeSegments(const QList<TextRun::Segment> &segments, const QString &original, const QString &text,
                                         int afterGraphemes, std::optional<qint64> startUTF16, KeyTrail &trail);
QString describeSegments(const QList<TextRun::Segment> &segments);

QCoro::Task<bool> pasteViaClipboard(const QString &text, KeyTrail &trail);

// Both log whether the text is in place and answer what they found.
QCoro::Task<FocusedText::MatchOutcome> verifyInsertion(const QString &text, qint64 start);
QCoro::Task<FocusedText::MatchOutcome> logInsertion(const QString &text);
void schedulePostChecks(const QString &text, qint64 start, const std::optional<QString> &bundleID, UserDefaults &store);
// A replacement in that application begins: the post checks of its earlier edits end.
void beginEdit(const std::optional<QString> &bundleID);


} // namespace TextReplacer
