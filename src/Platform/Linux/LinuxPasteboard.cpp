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

LinuxPasteboard::LinuxPasteboard(QClipboard::Mode mode, QObject *parent)
    : m_mode(mode)
{
    setParent(parent);
    if (QClipboard *board = clipboard()) {
        connect(board, &QClipboard::changed, this, [this](QClipboard::Mode changed) {
            if (changed == m_mode)
                ++m_changes;
        });
    }
}

QList<Pasteboard::Item> LinuxPasteboard::items() const
{
    return itemsOf(clipboard() ? clipboard()->mimeData(m_mode) : nullptr);
}

bool LinuxPasteboard::writeItems(const QList<Item> &items)
{
    QClipboard *board = clipboard();
    if (!board)
        return false;
    std::unique_ptr<QMimeData> data = mimeDataOf(items);
    const bool secret = data->hasFormat(QStringLiteral("org.nspasteboard.TransientType"))
                        || data->hasFormat(QStringLiteral("org.nspasteboard.ConcealedType"));
    if (secret)
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    board->setMimeData(data.release(), m_mode);
    ++m_changes;
    return true;
}

void LinuxPasteboard::clear()
{
    if (QClipboard *board = clipboard()) {
        board->clear(m_mode);
        ++m_changes;
    }
}
