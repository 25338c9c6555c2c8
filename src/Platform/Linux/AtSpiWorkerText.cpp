/*
 * Reads an element's text, selection and screen boxes. Offsets are characters throughout, except
 * in the ranges that selectedRange returns and boundsForRange takes, which count UTF-16 units and
 * are converted through the text. Where several answers are needed, D-Bus messages are built by
 * hand and sent together through callAll; where they cannot be built, libatspi's calls are made
 * one by one. Texts and boxes are remembered on the handle under a content generation taken before
 * the request goes out, so a change arriving meanwhile is not credited to an older answer.
 */
#include "AtSpiWorker.h"

#include "AtSpiMessage.h"
#include "CaretBox.h"
#include "TextOffsets.h"

#include <algorithm>
#include <vector>

QString AtSpiWorker::fromUtf8(const Freed<gchar> &text)
{
    // A null pointer becomes an empty string, so a caller that must tell a failure from an empty
    // text checks first, as textPrefix does.
    return QString::fromUtf8(text.get());
}

std::optional<QRectF> AtSpiWorker::screenRect(AtspiRect *answer, const HeldError &error)
{
    // Takes over the answer before looking at the error, so it is freed on every way out.
    const Freed<AtspiRect> rect(answer);
    if (error.failed() || !rect)
        return std::nullopt;
    return QRectF(rect->x, rect->y, rect->width, rect->height);
}

std::optional<std::pair<qint64, qint64>> AtSpiWorker::firstSelection(AtspiText *text)
{
    HeldError error;
    const Freed<AtspiRange> range(atspi_text_get_selection(text, 0, error));
    if (error.failed() || !range)
        return std::nullopt;
    // A selection made backwards, from 7 to 3, comes out as 3 to 7. The smaller end coming first,
    // one check for a negative offset covers both.
    const std::pair<qint64, qint64> ends{qMin(range->start_offset, range->end_offset),
                                         qMax(range->start_offset, range->end_offset)};
    if (ends.first < 0)
        return std::nullopt;
    return ends;
}

std::optional<QString> AtSpiWorker::readText(const AtSpiElement *handle, AtspiText *text, unsigned answered)
{
    // Taken before the text is asked. When the read fails, nothing new is remembered on the
    // handle.
    const quint64 generation = handle->connection->contentGeneration();
    auto all = textPrefix(text, -1);
    if (all)
        rememberText(*handle, *all, generation, answered);
    return all;
}

std::optional<QString> AtSpiWorker::textPrefix(AtspiText *text, qint64 codePoints)
{
    HeldError error;
    // AT-SPI offsets are 32-bit, so a larger count is capped at INT_MAX; a negative one asks for
    // the text to its end.
    const Freed<gchar> raw(
        atspi_text_get_text(text, 0, codePoints < 0 ? -1 : gint(qMin<qint64>(codePoints, INT_MAX)), error));
    if (error.failed() || !raw)
        return std::nullopt;
    return fromUtf8(raw);
}

std::optional<std::pair<qint64, qint64>> AtSpiWorker::selectionInCodePoints(AtspiText *text)
{
    HeldError error;
    const gint selections = atspi_text_get_n_selections(text, error);
    // A failed count, or a selection that cannot be read, is not the end: the caret is asked
    // instead.
    if (!error.failed() && selections > 0) {
        if (const auto selection = firstSelection(text))
            return selection;
    }
    HeldError caretError;
    const gint caret = atspi_text_get_caret_offset(text, caretError);
    if (caretError.failed() || caret < 0)
        return std::nullopt;
    return std::pair<qint64, qint64>{caret, caret};
}

std::optional<std::pair<std::pair<qint64, qint64>, QString>> AtSpiWorker::selectionAndText(const AtSpiElement *handle,
                                                                                     AtspiText *text)
{
    AtspiAccessible *accessible = handle->accessible;
    // The order is fixed, as replies are read by position: 0 the number of selections, 1 the
    // caret, 2 the text and 3, when asked, the window's frame.
    std::vector<AtSpiMessage> calls;
    calls.push_back(methodCall(accessible, "org.a11y.atspi.Text", "GetNSelections"));
    // The caret's offset is a property, not a method, so its answer comes wrapped in a variant,
    // which variantInt reads below.
    AtSpiMessage caret = methodCall(accessible, "org.freedesktop.DBus.Properties", "Get");
    const char *interface = "org.a11y.atspi.Text";
    const char *property = "CaretOffset";
    // A message without its arguments is swapped for an empty one, which keeps its place in the
    // list and sends the whole read to the one-by-one way below.
    if (caret
        && !dbus_message_append_args(caret.message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                     DBUS_TYPE_INVALID))
        caret = AtSpiMessage();
    calls.push_back(std::move(caret));
    AtSpiMessage all = methodCall(accessible, "org.a11y.atspi.Text", "GetText");
    const dbus_int32_t from = 0;
    const dbus_int32_t to = -1;
    if (all && !dbus_message_append_args(all.message, DBUS_TYPE_INT32, &from, DBUS_TYPE_INT32, &to, DBUS_TYPE_INVALID))
        all = AtSpiMessage();
    calls.push_back(std::move(all));
    // A snapshot of the focused field asks for its window's frame next: it comes along.
    const auto context = handle->connection->focusContext();
    // Index 0 is the focused element itself; its ancestors do not bring the frame along. The
    // context stays held until the end, as the window's pointer is borrowed from it.
    AtspiAccessible *window = context && context->indexOf(accessible) == 0 ? windowLink(*context) : nullptr;
    // The batch is sent for this element's application, so a window of another one is left out, as
    // is one whose frame is still recent.
    if (window && (window->parent.app != accessible->parent.app || handle->connection->recentWindowFrame(window)))
        window = nullptr;
    if (window) {
        AtSpiMessage frame = methodCall(window, "org.a11y.atspi.Component", "GetExtents");
        const dbus_uint32_t coordinates = ATSPI_COORD_TYPE_SCREEN;
        if (frame
            && !dbus_message_append_args(frame.message, DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID))
            frame = AtSpiMessage();
        calls.push_back(std::move(frame));
    }
    // Only the first three are required; a frame that cannot be asked does not hold up the text.
    if (!calls[0] || !calls[1] || !calls[2]) {
        // Where libatspi keeps the element's address to itself: one request after the other.
        const auto selection = selectionInCodePoints(text);
        const auto prefix = selection ? readText(handle, text, 0) : std::nullopt;
        if (!prefix)
            return std::nullopt;
        return std::make_pair(*selection, *prefix);
    }
    const quint64 generation = handle->connection->contentGeneration();
    const std::vector<AtSpiMessage> replies = callAll(accessible, std::move(calls), handle->timeoutMs.load());
    // Handled before the text, so the frame is kept even when the text did not come. Slot 3 exists
    // only when a window was asked.
    if (window) {
        if (const auto frame = rectStruct(replies[3]))
            handle->connection->rememberWindowFrame(window, *frame, generation);
    }
    const char *utf8 = nullptr;
    // Without the text there is no answer at all, since the offsets could not be converted. The
    // string belongs to the reply and is copied into the QString below.
    if (!replies[2] || !dbus_message_get_args(replies[2].message, nullptr, DBUS_TYPE_STRING, &utf8, DBUS_TYPE_INVALID))
        return std::nullopt;
    const QString textNow = QString::fromUtf8(utf8);
    rememberText(*handle, textNow, generation, 0);
    dbus_int32_t selections = 0;
    // The count only tells whether a selection exists. Its ends cost a second round trip, which
    // the plain caret is spared; if that fails, the caret already received is used.
    if (replies[0]
        && dbus_message_get_args(replies[0].message, nullptr, DBUS_TYPE_INT32, &selections, DBUS_TYPE_INVALID)
        && selections > 0) {
        if (const auto selection = firstSelection(text))
            return std::make_pair(*selection, textNow);
    }
    const auto caretOffset = variantInt(replies[1]);
    if (!caretOffset || *caretOffset < 0)
        return std::nullopt;
    return std::make_pair(std::pair<qint64, qint64>{*caretOffset, *caretOffset}, textNow);
}

AtspiAccessible *AtSpiWorker::windowLink(const AtSpiConnection::FocusContext &context)
{
    // The result is borrowed from the chain: the caller must hold the context for as long as it
    // uses it. It is null when no window comes before the application.
    for (const AtSpiConnection::FocusContext::Link &link : context.chain) {
        if (link.role == ATSPI_ROLE_APPLICATION)
            break;
        if (isWindowRole(AtspiRole(link.role)))
            return link.accessible;
    }
    return nullptr;
}

std::optional<Accessibility::Range> AtSpiWorker::selectedRange(const AtSpiElement *handle, AtspiText *text)
{
    const auto read = selectionAndText(handle, text);
    if (!read)
        return std::nullopt;
    const auto &[selection, all] = *read;
    // This takes the selection in characters, so it comes before the conversion to units.
    keepBoxesIfLaidOutAsBefore(*handle, all, selection);
    // In "a😀b", characters 2 to 3 are units 3 to 4, which gives the range {3, 1}.
    const qint64 start = TextOffsets::toUtf16(all, selection.first);
    const qint64 end = TextOffsets::toUtf16(all, selection.second);
    return Accessibility::Range{start, end - start};
}

std::optional<QRectF> AtSpiWorker::extents(AtspiComponent *component)
{
    HeldError error;
    // The error is passed by reference and looked at only inside screenRect, after the request has
    // run, whatever order the arguments are evaluated in.
    return screenRect(atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, error), error);
}

std::optional<QRectF> AtSpiWorker::characterExtents(AtspiText *text, qint64 offset)
{
    HeldError error;
    const auto box =
        screenRect(atspi_text_get_character_extents(text, gint(offset), ATSPI_COORD_TYPE_SCREEN, error), error);
    // A failed request is not repeated as a range; only an empty box is. The height alone decides,
    // so a character without width keeps its box.
    if (!box || box->height() > 0)
        return box;
    return rangeExtents(text, offset, offset + 1);
}

QHash<qint64, QRectF> AtSpiWorker::characterExtentsAll(AtspiAccessible *accessible, qint64 from, qint64 to, int timeoutMs)
{
    QHash<qint64, QRectF> boxes = extentsAll(accessible, from, to, timeoutMs, false);
    // Empty boxes (see characterExtents) are asked again as one-character ranges.
    bool empty = false;
    // Erasing yields the next entry, so the iterator moves on by itself only when the box is kept.
    for (auto it = boxes.begin(); it != boxes.end();) {
        if (it->height() <= 0) {
            empty = true;
            it = boxes.erase(it);
        } else {
            ++it;
        }
    }
    // The whole stretch is asked again, but only gaps are filled. If 12 was empty among 10 to 14,
    // five ranges are asked and 12 is taken from them, along with any box that had not been
    // answered at all.
    if (empty) {
        const QHash<qint64, QRectF> ranged = extentsAll(accessible, from, to, timeoutMs, true);
        for (auto it = ranged.constBegin(); it != ranged.constEnd(); ++it) {
            if (it->height() > 0 && !boxes.contains(it.key()))
                boxes.insert(it.key(), *it);
        }
    }
    return boxes;
}

QHash<qint64, QRectF> AtSpiWorker::extentsAll(AtspiAccessible *accessible, qint64 from, qint64 to, int timeoutMs,
                                        bool asRanges)
{
    std::vector<AtSpiMessage> calls;
    // Here the end is included: from 10 to 14 makes five requests, and as ranges the last one is
    // 14 to 15.
    for (qint64 offset = from; offset <= to; ++offset) {
        AtSpiMessage call = methodCall(accessible, "org.a11y.atspi.Text",
                                  asRanges ? "GetRangeExtents" : "GetCharacterExtents");
        const dbus_int32_t at = dbus_int32_t(offset);
        const dbus_int32_t end = dbus_int32_t(offset + 1);
        const dbus_uint32_t coordinates = ATSPI_COORD_TYPE_SCREEN;
        const bool made = call
            && (asRanges ? dbus_message_append_args(call.message, DBUS_TYPE_INT32, &at, DBUS_TYPE_INT32, &end,
                                                    DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID)
                         : dbus_message_append_args(call.message, DBUS_TYPE_INT32, &at, DBUS_TYPE_UINT32,
                                                    &coordinates, DBUS_TYPE_INVALID));
        // An empty message keeps the place of one that could not be made, because a reply's
        // position is what tells its character.
        if (!made)
            call = AtSpiMessage();
        calls.push_back(std::move(call));
    }
    const std::vector<AtSpiMessage> replies = callAll(accessible, std::move(calls), timeoutMs);
    QHash<qint64, QRectF> boxes;
    for (size_t i = 0; i < replies.size(); ++i) {
        dbus_int32_t x = 0, y = 0, width = 0, height = 0;
        // These methods answer four separate integers, unlike the component's GetExtents, whose
        // answer is a struct. With from 10, the reply at index 2 belongs to character 12.
        if (replies[i]
            && dbus_message_get_args(replies[i].message, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                                     DBUS_TYPE_INT32, &width, DBUS_TYPE_INT32, &height, DBUS_TYPE_INVALID))
            boxes.insert(from + qint64(i), QRectF(x, y, width, height));
    }
    return boxes;
}

std::optional<QRectF> AtSpiWorker::characterBox(const AtSpiElement *handle, AtspiText *text, qint64 offset, qint64 total) const
{
    const QHash<qint64, QRectF> known = knownBoxes(*handle);
    if (const auto found = known.constFind(offset); found != known.constEnd())
        return *found;
    const quint64 generation = m_connection->contentGeneration();
    // The first box is asked alone, since a single caret needs no more. Once it is remembered, the
    // next request for another character takes the way below.
    if (known.isEmpty()) {
        const auto box = characterExtents(text, offset);
        if (box)
            rememberBoxes(*handle, {{offset, *box}}, generation);
        return box;
    }
    // The stretch is widened to reach all the boxes known so far: with 10 known and 14 asked, it
    // becomes 10 to 14. It is then cut to the text.
    qint64 from = offset;
    qint64 to = offset;
    for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
        from = qMin(from, it.key());
        to = qMax(to, it.key());
    }
    from = qMax<qint64>(from, 0);
    to = qMin<qint64>(to, total - 1);
    // A long run is laid out in stretches around what is asked.
    if (to - from >= maxBoxesAtOnce) {
        // With 10 known and 200 asked, 168 to 200 is fetched; with 200 known and 10 asked, 10 to
        // 73. Either way the asked character is inside and at most 64 are fetched.
        from = qMax(from, offset - maxBoxesAtOnce / 2);
        to = qMin(to, from + maxBoxesAtOnce - 1);
    }
    QHash<qint64, QRectF> fetched = characterExtentsAll(handle->accessible, from, to, handle->timeoutMs.load());
    // Boxes the handle already had are asked again as part of the stretch, but the earlier answers
    // stand and only new ones are added.
    for (auto it = known.constBegin(); it != known.constEnd(); ++it)
        fetched.remove(it.key());
    rememberBoxes(*handle, fetched, generation);
    if (const auto found = fetched.constFind(offset); found != fetched.constEnd())
        return *found;
    // The batch brought nothing for this character, so it gets one more try by itself; that answer
    // is not remembered.
    return characterExtents(text, offset);
}

std::optional<QRectF> AtSpiWorker::rangeWithEnds(const AtSpiElement *handle, AtspiText *text, qint64 from, qint64 to,
                                    qint64 total) const
{
    AtspiAccessible *accessible = handle->accessible;
    const quint64 generation = m_connection->contentGeneration();
    const QHash<qint64, QRectF> known = knownBoxes(*handle);
    const dbus_uint32_t coordinates = ATSPI_COORD_TYPE_SCREEN;
    std::vector<AtSpiMessage> calls;
    AtSpiMessage range = methodCall(accessible, "org.a11y.atspi.Text", "GetRangeExtents");
    const dbus_int32_t first = dbus_int32_t(from);
    const dbus_int32_t last = dbus_int32_t(to);
    if (range
        && !dbus_message_append_args(range.message, DBUS_TYPE_INT32, &first, DBUS_TYPE_INT32, &last,
                                     DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID))
        range = AtSpiMessage();
    if (!range)
        return rangeExtents(text, from, to); // libatspi keeps the element's address to itself
    calls.push_back(std::move(range));
    std::vector<qint64> ends;
    // The two carets may rest on the same character, or on one whose box is known; it is then not
    // asked twice.
    for (const qint64 caret : {from, to}) {
        const qint64 character = caretBoxAt(caret, total).character;
        if (known.contains(character) || std::find(ends.begin(), ends.end(), character) != ends.end())
            continue;
        AtSpiMessage box = methodCall(accessible, "org.a11y.atspi.Text", "GetCharacterExtents");
        const dbus_int32_t at = dbus_int32_t(character);
        // A box that cannot be asked is left out of both lists, so ends[i] still matches the reply
        // at i + 1, after the range in slot 0.
        if (!box
            || !dbus_message_append_args(box.message, DBUS_TYPE_INT32, &at, DBUS_TYPE_UINT32, &coordinates,
                                         DBUS_TYPE_INVALID))
            continue;
        calls.push_back(std::move(box));
        ends.push_back(character);
    }
    const std::vector<AtSpiMessage> replies = callAll(accessible, std::move(calls), handle->timeoutMs.load());
    const auto rectOf = [](const AtSpiMessage &reply) -> std::optional<QRectF> {
        dbus_int32_t x = 0, y = 0, width = 0, height = 0;
        if (!reply
            || !dbus_message_get_args(reply.message, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                                      DBUS_TYPE_INT32, &width, DBUS_TYPE_INT32, &height, DBUS_TYPE_INVALID))
            return std::nullopt;
        return QRectF(x, y, width, height);
    };
    QHash<qint64, QRectF> boxes;
    for (size_t i = 0; i < ends.size(); ++i) {
        // An empty box (see characterExtents) is left to be asked again as a one-character range.
        if (const auto box = rectOf(replies[i + 1]); box && box->height() > 0)
            boxes.insert(ends[i], *box);
    }
    // The ends' boxes are remembered even when the range itself was not answered. The range's box
    // is kept under its two offsets, where boundsForRange looks for it the next time.
    const auto whole = rectOf(replies[0]);
    rememberBoxes(*handle, boxes, generation,
                  whole ? QHash<std::pair<qint64, qint64>, QRectF>{{{from, to}, *whole}}
                        : QHash<std::pair<qint64, qint64>, QRectF>{});
    return whole;
}

std::optional<QRectF> AtSpiWorker::boundsForRange(const AtSpiElement *handle, AtspiText *text, Accessibility::Range range) const
{
    const qint64 location = qMax<qint64>(range.location, 0);
    const qint64 length = qMax<qint64>(range.length, 0);
    // Only the offsets come from the text, which the handle may have just read; the boxes are asked unless the
    // handle has them from this press.
    auto prefix = knownTextForOffsets(*handle);
    if (!prefix)
        prefix = readText(handle, text, 0);
    if (!prefix)
        return std::nullopt;
    // From here on all is in characters. A start equal to the total is valid: it is the caret
    // after the last one.
    const qint64 total = TextOffsets::codePointCount(*prefix);
    const qint64 start = TextOffsets::toCodePoints(*prefix, location);
    if (start > total)
        return std::nullopt;
    if (length == 0) {
        // A caret has no box in AT-SPI. It is derived from a neighbouring character's box, at the
        // edge that caretBoxAt picks.
        const CaretBox pick = caretBoxAt(start, total);
        const auto box = characterBox(handle, text, pick.character, total);
        if (!box)
            return std::nullopt;
        return caretFromBox(*box, pick.rightEdge);
    }
    // The end is clipped to the text, and at least one character is asked below. In a text of five
    // letters, the range {5, 2} gets the end 5 and is asked as 5 to 6.
    const qint64 end = qMin(TextOffsets::toCodePoints(*prefix, location + length), total);
    // One character's range is that character's box, when the handle has it already.
    if (qMax(end, start + 1) == start + 1) {
        const QHash<qint64, QRectF> known = knownBoxes(*handle);
        if (const auto box = known.constFind(start); box != known.constEnd())
            return *box;
    }
    // Both lookups on the handle come before any request, so a box it has costs no round trip.
    if (const auto box = knownRangeBox(*handle, start, qMax(end, start + 1)))
        return *box;
    // Longer ranges are fetched with their ends' boxes, which the caret requests that follow then
    // find on the handle. A single character is asked plainly and not remembered.
    if (end > start + 1)
        return rangeWithEnds(handle, text, start, end, total);
    return rangeExtents(text, start, start + 1);
}

std::optional<QRectF> AtSpiWorker::rangeExtents(AtspiText *text, qint64 from, qint64 to)
{
    // The end is excluded, so one character is offset to offset + 1, the form characterExtents
    // falls back on.
    HeldError error;
    return screenRect(atspi_text_get_range_extents(text, gint(from), gint(to), ATSPI_COORD_TYPE_SCREEN, error),
                      error);
}
