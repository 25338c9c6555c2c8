#include "TextReplacer.h"

#include "Support/DebugLog.h"
#include "Platform/Accessibility.h"
#include "Support/Graphemes.h"

namespace {

bool postCounted(qint64 keyCode, quint64 flags, int count, int *posted)
{
    if (posted)
        *posted = 0;
    EventTap &tap = EventTap::shared();
    if (!tap.canPost())
        return false;
    EventTap::PostedKey down{keyCode, flags, true, QString(), TextReplacer::syntheticEventTag};
    EventTap::PostedKey up{keyCode, flags, false, QString(), TextReplacer::syntheticEventTag};
    // A backend may refuse a key it has no way to make (a key the layout lacks): the presses did not happen.
    for (int i = 0; i < count; ++i) {
        if (!tap.post(down))
            return false;
        if (posted)
            ++*posted;
        tap.pace(10);
        if (!tap.post(up))
            return false;
        tap.pace(10);
    }
    return true;
}

} // namespace

namespace TextReplacer {

bool postArrows(qint64 keyCode, int count, int *posted)
{
    return postCounted(keyCode, 0, count, posted);
}

bool postShiftLefts(int count, int *posted)
{
    return postCounted(leftArrowKey, EventTap::shiftFlag, count, posted);
}

bool postBackspaces(int count, int *posted)
{
    return postCounted(deleteKey, 0, count, posted);
}

bool postForwardDeletes(int count, int *posted)
{
    return postCounted(forwardDeleteKey, 0, count, posted);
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

bool typeUnicode(const QString &text, int *posted)
{
    if (posted)
        *posted = 0;
    EventTap &tap = EventTap::shared();
    const QStringList chunks = graphemeChunks(text, unicodeChunkClusters);
    DebugLog::log(QStringLiteral("insert: sending %1 unicode key event(s)").arg(chunks.size()));
    for (const QString &chunk : chunks) {
        // The whole chunk travels in one event, however many UTF-16 units it holds; a backend that cannot
        // type one of its characters refuses it, and the text was then not typed.
        if (!tap.canPost() || !tap.post(EventTap::PostedKey{0, 0, true, chunk, syntheticEventTag})) {
            DebugLog::log(QStringLiteral("insert: could not create a key event for a %1-unit chunk").arg(chunk.size()));
            return false;
        }
        if (posted)
            ++*posted;
        tap.pace(2);
        tap.post(EventTap::PostedKey{0, 0, false, chunk, syntheticEventTag});
        tap.pace(6);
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
