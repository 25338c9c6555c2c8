#include "LinuxPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

QClipboard *clipboard()
{
    return qGuiApp ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

LinuxPasteboard::LinuxPasteboard(QObject *parent)
{
    setParent(parent);
    if (QClipboard *board = clipboard())
        connect(board, &QClipboard::dataChanged, this, [this] { ++m_changes; });
}

QList<Pasteboard::Item> LinuxPasteboard::items() const
{
    QList<Item> result;
    const QMimeData *data = clipboard() ? clipboard()->mimeData() : nullptr;
    if (!data || data->formats().isEmpty())
        return result;
    Item item;
    for (const QString &format : data->formats()) {
        const QByteArray bytes = data->data(format);
        if (!bytes.isNull())
            item.insert(format, bytes);
    }
    if (!item.isEmpty())
        result.append(item);
    return result;
}

bool LinuxPasteboard::writeItems(const QList<Item> &items)
{
    QClipboard *board = clipboard();
    if (!board)
        return false;
    auto data = std::make_unique<QMimeData>();
    bool secret = false;
    for (const Item &item : items) {
        for (auto it = item.begin(); it != item.end(); ++it) {
            data->setData(it.key(), it.value());
            if (it.key() == QLatin1String("org.nspasteboard.TransientType")
                || it.key() == QLatin1String("org.nspasteboard.ConcealedType"))
                secret = true;
        }
    }
    if (secret)
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    board->setMimeData(data.release());
    ++m_changes;
    return true;
}

void LinuxPasteboard::clear()
{
    if (QClipboard *board = clipboard()) {
        board->clear();
        ++m_changes;
    }
}
