#include "LinuxPasteboard.h"

#include "X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <QCoroFuture>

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
    if (qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb"))
        m_reader = std::make_unique<X11SelectionReader>(m_mode == QClipboard::Selection ? QByteArrayLiteral("PRIMARY")
                                                                                        : QByteArrayLiteral("CLIPBOARD"));
}

LinuxPasteboard::~LinuxPasteboard() = default;

QList<Pasteboard::Item> LinuxPasteboard::items() const
{
    return itemsOf(clipboard() ? clipboard()->mimeData(m_mode) : nullptr);
}

QCoro::Task<std::optional<QList<Pasteboard::Item>>> LinuxPasteboard::readItems(int deadlineMs)
{
    QClipboard *board = clipboard();
    const bool ours = board && (m_mode == QClipboard::Selection ? board->ownsSelection() : board->ownsClipboard());
    if (!m_reader || ours)
        co_return items();
    // Qt would wait for the owner on this thread, for as long as its own time-out.
    const std::optional<Item> item = co_await m_reader->read(deadlineMs);
    if (!item)
        co_return std::nullopt;
    co_return item->isEmpty() ? QList<Item>{} : QList<Item>{*item};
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
