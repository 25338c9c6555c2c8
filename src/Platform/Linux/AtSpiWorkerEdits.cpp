/*
 * Writes to an element of another application: its focus, its selection or caret, and its text.
 * Callers' ranges count UTF-16 units while AT-SPI counts characters, so setAttribute and
 * replaceText read the text up to the range's end and convert through it. Replacing the selected
 * text and replacing a range both end in editRange, which deletes, inserts and then places the
 * caret. It consults and feeds the connection's memory of applications that refuse edits.
 */
#include "AtSpiWorker.h"

#include "TextOffsets.h"

bool AtSpiWorker::setAttribute(AtspiAccessible *accessible, const QString &name, const Accessibility::Value &value) const
{
    // The focus is handled before the text interface is asked for, so elements without text can
    // take it. It can only be given: false or a value that is no boolean is refused.
    if (name == AXAttribute::Focused) {
        Unref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
        if (value.toBool() != true || !component)
            return false;
        HeldError error;
        return atspi_component_grab_focus(component.get(), error) && !error.failed();
    }
    Unref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    if (!text)
        return false;
    if (name == AXAttribute::SelectedTextRange) {
        const auto range = value.toRange();
        if (!range || range->location < 0 || range->length < 0)
            return false;
        // So many units never hold more characters than that, so this prefix is long enough. For
        // "a😀b" and the range {1, 2}, three characters are read, and units 1 and 3 become
        // characters 1 and 2.
        const auto prefix = textPrefix(text.get(), range->location + range->length);
        // A range that reaches past the text is refused, not clipped.
        if (!prefix || range->location + range->length > prefix->size())
            return false;
        const gint start = gint(TextOffsets::toCodePoints(*prefix, range->location));
        const gint end = gint(TextOffsets::toCodePoints(*prefix, range->location + range->length));
        HeldError error;
        if (start == end)
            return atspi_text_set_caret_offset(text.get(), start, error) && !error.failed();
        // A selection that exists is moved in place; adding one would leave two.
        HeldError countError;
        const gint selections = atspi_text_get_n_selections(text.get(), countError);
        if (!countError.failed() && selections > 0)
            return atspi_text_set_selection(text.get(), 0, start, end, error) && !error.failed();
        // A browser keeps the caret as a range of its own beside one added elsewhere, and the next key then
        // edits at both; a caret put at the range's start first is taken into it.
        HeldError caretError;
        if (!atspi_text_set_caret_offset(text.get(), start, caretError) || caretError.failed())
            return false;
        return atspi_text_add_selection(text.get(), start, end, error) && !error.failed();
    }
    if (name == AXAttribute::SelectedText || name == AXAttribute::Value) {
        const auto replacement = value.toString();
        // The interface alone does not suffice: the element must also have the editable state.
        Unref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
        if (!replacement || !editable || !hasState(accessible, ATSPI_STATE_EDITABLE))
            return false;
        HeldError error;
        // The whole value goes in one request, without offsets, so neither editRange nor its
        // memory of refusals takes part.
        if (name == AXAttribute::Value)
            return atspi_editable_text_set_text_contents(editable.get(), replacement->toUtf8().constData(), error)
                && !error.failed();
        // Replace the selection (or insert at the caret).
        const auto selection = selectionInCodePoints(text.get());
        if (!selection)
            return false;
        return editRange(accessible, text.get(), editable.get(), selection->first, selection->second, *replacement);
    }
    return false;
}

std::optional<bool> AtSpiWorker::replaceText(AtspiAccessible *accessible, Accessibility::Range range, const QString &replacement) const
{
    Unref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    Unref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
    // Absent says that the element cannot be edited this way; false says that it can, but the
    // range was bad or the write failed.
    if (!text || !editable || !hasState(accessible, ATSPI_STATE_EDITABLE))
        return std::nullopt;
    if (range.location < 0 || range.length < 0)
        return false;
    const auto prefix = textPrefix(text.get(), range.location + range.length);
    if (!prefix || range.location + range.length > prefix->size())
        return false;
    return editRange(accessible, text.get(), editable.get(), TextOffsets::toCodePoints(*prefix, range.location),
                     TextOffsets::toCodePoints(*prefix, range.location + range.length), replacement);
}

bool AtSpiWorker::editRange(AtspiAccessible *accessible, AtspiText *text, AtspiEditableText *editable, qint64 from, qint64 to,
               const QString &replacement) const
{
    if (m_connection->refusesEdits(accessible))
        return false;
    // Read before anything is changed: it supplies the text to put back and the state that
    // didNothing compares with.
    const auto before = textPrefix(text, -1);
    if (!before)
        return false;
    const QByteArray utf8 = replacement.toUtf8();
    // Whether a request that answered success changed nothing; asked once more after a moment, for an
    // application that shows its edits a little late.
    const auto didNothing = [&] {
        // Two looks 30 ms apart. A changed text, or one that cannot be read, counts as an edit
        // that worked; only the same text twice marks the application as refusing.
        for (int look = 0; look < 2; ++look) {
            const auto now = textPrefix(text, -1);
            if (!now || *now != *before)
                return false;
            if (look == 0)
                g_usleep(30 * 1000);
        }
        m_connection->rememberRefusesEdits(accessible);
        return true;
    };
    HeldError error;
    QByteArray removed;
    if (to > from) {
        // Characters are turned back into units for the cut: in "a😀b", characters 1 to 2 are units
        // 1 to 3, so both halves of the pair are kept.
        removed = before->mid(TextOffsets::toUtf16(*before, from),
                              TextOffsets::toUtf16(*before, to) - TextOffsets::toUtf16(*before, from))
                      .toUtf8();
        if (!atspi_editable_text_delete_text(editable, gint(from), gint(to), error) || error.failed()) {
            // A plain "no" (not a time-out): this application takes no edits by offset.
            if (!error.failed())
                m_connection->rememberRefusesEdits(accessible);
            return false;
        }
        // Inserting after a delete without effect would leave the old and the new text side by
        // side.
        if (didNothing())
            return false;
    }
    if (!utf8.isEmpty()
        && (!atspi_editable_text_insert_text(editable, gint(from), utf8.constData(), gint(utf8.size()), error)
            || error.failed())) {
        // A pure insertion took nothing out, so there is nothing to put back.
        if (removed.isEmpty())
            return false;
        // Reads just far enough to see the new text: with from 3 and "new", six characters are
        // read and those after the third are compared.
        const qint64 insertedEnd = from + TextOffsets::codePointCount(replacement);
        const auto after = textPrefix(text, insertedEnd);
        if (!after)
            return false; // the application does not answer: nothing more can be done safely
        if (after->mid(TextOffsets::toUtf16(*after, from)) != replacement) {
            HeldError restoreError;
            atspi_editable_text_insert_text(editable, gint(from), removed.constData(), gint(removed.size()),
                                            restoreError);
            return false;
        }
    } else if (!utf8.isEmpty() && removed.isEmpty() && didNothing()) {
        return false;
    }
    // The text is written by now, so a caret that could not be placed does not turn the result
    // into a failure. With from 3 and "hello" it goes to 8.
    HeldError caretError;
    atspi_text_set_caret_offset(text, gint(from + TextOffsets::codePointCount(replacement)), caretError);
    return true;
}
