/*
 * Turns key presses posted through the tap into edits of the focused node's value and selection.
 * The constructor hooks apply() into the tap's onPost and the destructor unhooks it, so the tap
 * must outlive this object. Offsets count UTF-16 units, while arrow and delete steps go by
 * grapheme boundaries. Edits happen under the desktop's mutex, since its accessibility calls may
 * come from worker threads.
 */
#include "FakeKeyboard.h"

#include "Platform/Pasteboard.h"
#include "Support/Graphemes.h"

#include <QMutexLocker>

namespace {

// Keeps the last boundary below offset, which relies on ascending order; 0 when there is none.
// Boundaries 0, 1, 3 with offset 3 give 1.
qsizetype previousBoundary(const QString &text, qsizetype offset)
{
    qsizetype result = 0;
    for (qsizetype b : Graphemes::boundaries(text))
        if (b < offset)
            result = b;
    return result;
}

// Falls back to the end of the text, so a caret already there stays put.
qsizetype nextBoundary(const QString &text, qsizetype offset)
{
    for (qsizetype b : Graphemes::boundaries(text))
        if (b > offset)
            return b;
    return text.size();
}

} // namespace

FakeKeyboard::FakeKeyboard(FakeEventTap &tap, FakeDesktop &desktop)
    : m_tap(tap)
    , m_desktop(desktop)
{
    m_tap.onPost = [this](const EventTap::PostedKey &key) { apply(key); };
}

FakeKeyboard::~FakeKeyboard()
{
    m_tap.onPost = nullptr;
}

void FakeKeyboard::apply(const EventTap::PostedKey &key)
{
    // Acting on the press alone keeps a press and its release to one edit.
    if (!key.down)
        return;
    // What a paste inserts: the clipboard's text.
    QString paste;
    if (key.keyCode == 9 && (key.flags & EventTap::commandFlag)) {
        const auto items = Pasteboard::shared().items();
        if (!items.isEmpty())
            paste = QString::fromUtf8(items.first().value(QStringLiteral("text/plain")));
    }
    const FakeDesktop::NodePtr node = m_desktop.focusedNode();
    if (!node)
        return;
    QMutexLocker lock(&m_desktop.mutex());
    if (!node->value || node->ignoresWrites)
        return;
    QString &text = *node->value;
    // A node without a selection is edited as if its caret stood at the end.
    FakeDesktop::Range selection = node->selection.value_or(FakeDesktop::Range{text.size(), 0});
    const qsizetype start = selection.location;
    const qsizetype end = selection.location + selection.length;
    const bool shift = key.flags & EventTap::shiftFlag;

    // With "abcd", a selection from 1 to 3 and "XY" on the clipboard, the text becomes "aXYd" and
    // the caret lands at 3.
    if (key.keyCode == 9 && (key.flags & EventTap::commandFlag) && !paste.isEmpty()) {
        text = text.left(start) + paste + text.mid(end);
        node->selection = FakeDesktop::Range{start + paste.size(), 0};
        return;
    }
    if (!key.text.isEmpty()) {
        text = text.left(start) + key.text + text.mid(end);
        node->selection = FakeDesktop::Range{start + key.text.size(), 0};
        return;
    }
    switch (key.keyCode) {
    case 123: // left arrow
        if (shift) {
            // The right end stays fixed while the left one moves: in plain letters, a selection
            // from 3 to 5 becomes 2 to 5, so location 2 and length 3.
            const qsizetype anchor = end;
            const qsizetype to = previousBoundary(text, start);
            node->selection = FakeDesktop::Range{to, anchor - to};
        } else {
            // Without shift, a selection collapses to its left edge and the caret goes no further.
            const qsizetype to = selection.length > 0 ? start : previousBoundary(text, start);
            node->selection = FakeDesktop::Range{to, 0};
        }
        break;
    case 124: // right arrow
        node->selection = FakeDesktop::Range{selection.length > 0 ? end : nextBoundary(text, end), 0};
        break;
    case 51: // delete
        if (selection.length > 0) {
            text.remove(start, end - start);
            node->selection = FakeDesktop::Range{start, 0};
        } else if (start > 0) {
            // Removes a whole grapheme: for a two-unit emoji at 4 with the caret at 6, both units
            // go and the caret lands at 4.
            const qsizetype from = previousBoundary(text, start);
            text.remove(from, start - from);
            node->selection = FakeDesktop::Range{from, 0};
        }
        break;
    case 117: // forward delete
        if (selection.length > 0) {
            text.remove(start, end - start);
            node->selection = FakeDesktop::Range{start, 0};
        } else if (start < text.size()) {
            // The caret keeps its offset, as only text after it goes away.
            text.remove(start, nextBoundary(text, start) - start);
        }
        break;
    default:
        break;
    }
}
