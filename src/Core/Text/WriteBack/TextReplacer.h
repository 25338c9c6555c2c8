#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include <QCoroTask>

#include "Core/Text/FocusedText/FocusedText.h"
#include "Platform/EventTap.h"

class UserDefaults;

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
    bool keysPosted = false; // some keys or a paste went out (or a write may have landed) before a failure
    // The field refused the accessibility write while an input method was composing, and keys were not sent
    // into the composition (method aborted, nothing touched).
    bool composingDeclined = false;
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

// What one replacement writes where, and how it may go about it.
struct Request
{
    QString original{}; // the run in the field, ending `after` units past the caret
    QString with{};
    qsizetype after = 0;
    std::optional<QString> bundleID{}; // the application written into, when known
    // Keys at once, without trying the accessibility write first (also for an application listed as taking
    // only keys).
    bool preferKeyboard = false;
    bool blind = false; // the caret cannot be read: keys by count only, nothing located first
    bool retypeOnly = false; // the whole run is deleted and typed again, never edited piece by piece
    bool composing = false; // an input method is composing: no keys may go into the composition
    // Where the focus was when the run was read: no key goes out once it has moved elsewhere.
    FocusedText::Focus focus{};
    // Where the per-application lists below are kept; the standard store when none.
    UserDefaults *defaults = nullptr;
};

// The single entry: replaces the request's original with its text in the focused field, choosing between the
// accessibility write, keys and paste. Runs its blocking work off the calling thread. The request is taken by
// reference and copied at once (g++ 12 destroys by-value copies made inside a co_await expression twice); the
// caller need not keep it.
QCoro::Task<Outcome> replace(const Request &request);
void scheduleComposingWatch(const QString &text, const std::optional<QString> &bundleID);

// Applications remembered in the defaults as lists of bundle identifiers: those that undo edits made through
// a selection, and those that took only keys. The replacer reads and extends both.
inline const QString selectionUnsafeList = QStringLiteral("axSelectionUnsafeBundleIDs");
inline const QString keyboardOnlyList = QStringLiteral("keyboardOnlyBundleIDs");
inline const QStringList selectionUnsafeDefaults{QStringLiteral("com.getupnote.desktop")};
// The list in effect: the stored one, or its defaults when none is stored.
QStringList bundleList(UserDefaults &store, const QString &key);
// Adds bundleID to the list in one locked read-modify-write, so that two findings at once both stay;
// false when it was listed already (nothing is written then).
bool addToBundleList(UserDefaults &store, const QString &key, const QString &bundleID);
bool takesOnlyKeys(UserDefaults &store, const std::optional<QString> &bundleID);

inline constexpr qint64 syntheticEventTag = EventTap::syntheticEventTag;
inline constexpr qint64 leftArrowKey = 123;
inline constexpr qint64 rightArrowKey = 124;
inline constexpr qint64 deleteKey = 51;
inline constexpr qint64 forwardDeleteKey = 117;
inline constexpr int unicodeChunkClusters = 20;

// Presses that go out between two looks at whether the user has started typing.
inline constexpr int burstPresses = 20;

// Each returns true when every event went out; posted, when given, counts the presses (or chunks) that did,
// so that a caller knows whether a failure left the text changed. With userKeysSince (a reading of
// EventTap::userKeyPresses()), the posting stops and fails once the user has pressed a key since then.
bool postArrows(qint64 keyCode, int count, int *posted = nullptr, const std::optional<quint64> &userKeysSince = {});
bool postShiftLefts(int count, int *posted = nullptr, const std::optional<quint64> &userKeysSince = {});
bool postBackspaces(int count, int *posted = nullptr, const std::optional<quint64> &userKeysSince = {});
bool postForwardDeletes(int count, int *posted = nullptr, const std::optional<quint64> &userKeysSince = {});
// Consecutive chunks of at most size grapheme clusters; no chunk splits a cluster.
QStringList graphemeChunks(const QString &text, int size);
bool typeUnicode(const QString &text, int *posted = nullptr, const std::optional<quint64> &userKeysSince = {});
void replayKey(qint64 keyCode, quint64 flags);

} // namespace TextReplacer
