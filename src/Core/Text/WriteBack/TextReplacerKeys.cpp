#include "TextReplacer.h"

#include "Support/DebugLog.h"
#include "Platform/Accessibility.h"
#include "Support/Graphemes.h"

namespace {

// Whether the user pressed a key since the posting began; what was posted so far stays.
bool userTyped(const EventTap &tap, const std::optional<quint64> &userKeysSince)
{
    if (!userKeysSince || tap.userKeyPresses() == *userKeysSince)
        return false;
    DebugLog::log(QStringLiteral("insert: stopped — the user pressed a key"));
    return true;
}

bool postCounted(qint64 keyCode, quint64 flags, int count, int *posted, const std::optional<quint64> &userKeysSince)
{
    if (posted)
        *posted = 0;
    EventTap &tap = EventTap::shared();
    if (!tap.canPost())
        return false;
    EventTap::PostedKey down{keyCode, flags, true, QString(), TextReplacer::syntheticEventTag};
    EventTap::PostedKey up{keyCode, flags, false, QString(), TextReplacer::syntheticEventTag};
    // The applications tried take keys as fast as the server hands them over, in order: they go out in bursts,
    // and between bursts the posting looks whether the user has started typing.
    for (int i = 0; i < count; ++i) {
        if (i % TextReplacer::burstPresses == 0) {
            if (i > 0)
                tap.pace(0);
            if (userTyped(tap, userKeysSince))
                return false;
        }
        // A backend may refuse a key it has no way to make (a key the layout lacks): the presses did not happen.
        if (!tap.post(down))
            return false;
        if (posted)
            ++*posted;
        if (!tap.post(up))
            return false;
    }
    // The server has every key before the caller goes on; a caller that reads the field next waits for the
    // application itself.
    if (count > 0)
        tap.pace(0);
    return true;
}

} // namespace

namespace TextReplacer {

bool postArrows(qint64 keyCode, int count, int *posted, const std::optional<quint64> &userKeysSince)
{
    return postCounted(keyCode, 0, count, posted, userKeysSince);
}

bool postShiftLefts(int count, int *posted, const std::optional<quint64> &userKeysSince)
{
    return postCounted(leftArrowKey, EventTap::shiftFlag, count, posted, userKeysSince);
}

bool postBackspaces(int count, int *posted, const std::optional<quint64> &userKeysSince)
{
    return postCounted(deleteKey, 0, count, posted, userKeysSince);
}

bool postForwardDeletes(int count, int *posted, const std::optional<quint64> &userKeysSince)
{
    return postCounted(forwardDeleteKey, 0, count, posted, userKeysSince);
}

QStringList graphemeChunks(const QString &text, int size)
{
    QStringList chunks;
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    qsizetype chunkStart = 0;
    int clusters = 0;
    for (qsizetype i = 1; i < bounds.size(); ++i) {
        ++clusters;
        if (clusters >= size) {
            chunks.append(text.sliced(chunkStart, bounds[i] - chunkStart));
            chunkStart = bounds[i];
            clusters = 0;
        }
    }
    if (chunkStart < text.size())
        chunks.append(text.sliced(chunkStart));
    return chunks;
}

bool typeUnicode(const QString &text, int *posted, const std::optional<quint64> &userKeysSince)
{
    if (posted)
        *posted = 0;
    EventTap &tap = EventTap::shared();
    const QStringList chunks = graphemeChunks(text, unicodeChunkClusters);
    DebugLog::log(QStringLiteral("insert: sending %1 unicode key event(s)").arg(chunks.size()));
    for (const QString &chunk : chunks) {
        if (userTyped(tap, userKeysSince))
            return false;
        // The whole chunk travels in one event, however many UTF-16 units it holds; a backend that cannot
        // type one of its characters refuses it, and the text was then not typed.
        if (!tap.canPost() || !tap.post(EventTap::PostedKey{0, 0, true, chunk, syntheticEventTag})) {
            DebugLog::log(QStringLiteral("insert: could not create a key event for a %1-unit chunk").arg(chunk.size()));
            return false;
        }
        if (posted)
            ++*posted;
        tap.post(EventTap::PostedKey{0, 0, false, chunk, syntheticEventTag});
        tap.pace(0);
    }
    return true;
}

void replayKey(qint64 keyCode, quint64 flags)
{
    if (!Accessibility::shared().isProcessTrusted(false))
        return;
    EventTap &tap = EventTap::shared();
    if (!tap.canPost())
        return;
    tap.post(EventTap::PostedKey{keyCode, flags, true, QString(), syntheticEventTag});
    tap.pace(6);
    tap.post(EventTap::PostedKey{keyCode, flags, false, QString(), syntheticEventTag});
}

} // namespace TextReplacer
