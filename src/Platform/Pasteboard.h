#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <QCoroTask>

class QMimeData;

// The general clipboard. Types are MIME formats ("text/plain;charset=utf-8", ...). Main thread only.
class Pasteboard : public QObject
{
    Q_OBJECT
public:
    // One clipboard item: its data by type, in no particular order.
    using Item = QMap<QString, QByteArray>;

    static Pasteboard &shared();
    // Installs a replacement (tests and the desktop backend); nullptr restores the default. Caller owns it.
    static void setShared(Pasteboard *pasteboard);
    // The desktop's second clipboard, the selection that some applications paste from (terminals on X11);
    // nullptr where there is none (the default). Caller owns it.
    static Pasteboard *selection();
    static void setSelection(Pasteboard *pasteboard);

    // Grows by at least one on every change of the content, by this program or another.
    virtual qint64 changeCount() const = 0;
    // The items on the clipboard, in order; empty when it holds nothing.
    virtual QList<Item> items() const = 0;
    // The same without blocking the main thread: none when the clipboard's owner did not hand its content
    // over within deadlineMs. By default the content is at hand and read at once.
    virtual QCoro::Task<std::optional<QList<Item>>> readItems(int deadlineMs);
    // Replaces the content with these items; false when the clipboard refused.
    virtual bool writeItems(const QList<Item> &items) = 0;
    // Empties the clipboard.
    virtual void clear() = 0;

protected:
    // The clipboard's content as one item (none when it holds no data), and items as clipboard content:
    // the two conversions every clipboard over Qt shares.
    static QList<Item> itemsOf(const QMimeData *data);
    static std::unique_ptr<QMimeData> mimeDataOf(const QList<Item> &items);
};
