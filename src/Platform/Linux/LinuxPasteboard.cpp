#include "LinuxPasteboard.h"

#include "X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <QCoroFuture>

namespace {

QClipboard *clipboard()
{
    return qGuiApp ? QGuiApplication::clipboard() : nullptr;
}

// Qt claims a selection with the time of the last event it saw, and the server keeps a claim older than the
// current owner's from taking effect: after another program copied, a write would leave its content in place
// (the paste would insert that instead). The server's time now makes the claim stick.
void bringQtTimeUpToDate()
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!native || !screen || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    using SetTime = void (*)(QScreen *, quint32);
    const auto setTime =
        reinterpret_cast<SetTime>(reinterpret_cast<void *>(native->nativeResourceFunctionForScreen("setapptime")));
    const auto now = quint32(reinterpret_cast<quintptr>(native->nativeResourceForScreen("gettimestamp", screen)));
    if (setTime && now)
        setTime(screen, now);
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
    if (!m_reader)
        co_return items();
    // Qt would wait for the owner on this thread, for as long as its own time-out; and whether this program
    // is the owner, Qt learns only once it has handled the news of the change, so the reader asks even then
    // (this thread answers it meanwhile).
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
    bringQtTimeUpToDate();
    board->setMimeData(data.release(), m_mode);
    ++m_changes;
    return true;
}

void LinuxPasteboard::clear()
{
    if (QClipboard *board = clipboard()) {
        bringQtTimeUpToDate();
        board->clear(m_mode);
        ++m_changes;
    }
}
