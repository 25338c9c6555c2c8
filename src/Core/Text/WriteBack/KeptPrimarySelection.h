#pragma once

#include "Platform/Pasteboard.h"

#include <QList>
#include <utility>

#include <QCoroTask>

// The desktop's primary selection (what a middle click pastes) as it was before the program selected text in
// a field to edit or highlight it: a selection made there takes the primary selection from wherever the user
// made theirs. Put back afterwards, as the clipboard is after a paste.
class KeptPrimarySelection
{
public:
    inline static constexpr int readDeadlineMs = 400;

    // Read under the deadline, off the main thread; keeps nothing where the desktop has no primary selection,
    // it held nothing, or its owner did not answer in time. Main thread.
    static QCoro::Task<KeptPrimarySelection> take();
    // Writes it back when it held something and has changed since it was taken. Main thread.
    void restore() const;

private:
    Pasteboard *m_board = nullptr;
    QList<Pasteboard::Item> m_items;
    qint64 m_changeCount = 0;
};

// Runs an edit that may select text in the focused field with the primary selection kept around it.
template <class Edit>
auto keepingPrimarySelection(Edit edit) -> decltype(edit())
{
    const KeptPrimarySelection kept = co_await KeptPrimarySelection::take();
    auto result = co_await edit();
    kept.restore();
    co_return result;
}
