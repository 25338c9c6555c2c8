#pragma once

#include "Platform/Pasteboard.h"

#include <QByteArray>
#include <QFuture>
#include <QThreadPool>
#include <optional>

// Reads an X selection ("CLIPBOARD", "PRIMARY") over a connection of its own, on a thread of its own, and
// gives up at a deadline: an owner that answers late or never holds up neither the main thread nor Qt's
// clipboard, which would wait for it on the main thread.
class X11SelectionReader final
{
public:
    explicit X11SelectionReader(QByteArray selection);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader &) = delete;
    X11SelectionReader &operator=(const X11SelectionReader &) = delete;

    // What the owner hands over within deadlineMs of the call, by MIME format ("text/plain" is UTF-8); an
    // empty item when the selection has no owner or the owner offers nothing readable; none when the owner
    // did not answer in time or the display cannot be reached.
    QFuture<std::optional<Pasteboard::Item>> read(int deadlineMs);

private:
    QByteArray m_selection;
    QThreadPool m_pool;
};
