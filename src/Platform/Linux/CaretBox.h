#pragma once

#include <QRectF>
#include <QtGlobal>

// Which character's box places a caret at a character offset: the left edge of the character after it, or the
// right edge of the last one.
struct CaretBox
{
    qint64 character;
    bool rightEdge;
};

inline CaretBox caretBoxAt(qint64 start, qint64 total)
{
    if (start < total)
        return {start, false};
    if (start > 0)
        return {start - 1, true};
    return {0, false};
}

inline QRectF caretFromBox(const QRectF &box, bool rightEdge)
{
    return QRectF(rightEdge ? box.x() + box.width() : box.x(), box.y(), 0, box.height());
}
