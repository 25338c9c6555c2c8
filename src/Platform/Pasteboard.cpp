/*
 * Provides the program's shared clipboard and converts between Qt's MIME data and lists of items.
 * The default one reads and writes through itemsOf and mimeDataOf, and counts changes from the
 * clipboard's dataChanged signal. The selection is a bare pointer that stays null until one is
 * set.
 */
#include "Pasteboard.h"

#include "Support/SharedInstance.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// The desktop clipboard through Qt; it holds a single item.
class ClipboardPasteboard final : public Pasteboard
{
public:
    qint64 changeCount() const override
    {
        connectOnce();
        return m_changes;
    }

    QList<Item> items() const override { return itemsOf(clipboard() ? clipboard()->mimeData() : nullptr); }

    bool writeItems(const QList<Item> &items) override
    {
        if (!clipboard())
            return false;
        // Connecting before the write lets this write be counted too.
        connectOnce();
        // QClipboard takes ownership of the data, hence the release.
        clipboard()->setMimeData(mimeDataOf(items).release());
        return true;
    }

    void clear() override
    {
        if (clipboard())
            clipboard()->clear();
    }

private:
    static QClipboard *clipboard() { return qGuiApp ? QGuiApplication::clipboard() : nullptr; }

    void connectOnce() const
    {
        // Without an application m_connected stays false, so a later call tries again.
        if (m_connected || !clipboard())
            return;
        m_connected = true;
        QObject::connect(clipboard(), &QClipboard::dataChanged, this, [this] { ++m_changes; });
    }

    mutable bool m_connected = false;
    mutable qint64 m_changes = 0;
};

Pasteboard *g_selection = nullptr;

} // namespace

QCoro::Task<std::optional<QList<Pasteboard::Item>>> Pasteboard::readItems(int)
{
    co_return items();
}

QList<Pasteboard::Item> Pasteboard::itemsOf(const QMimeData *data)
{
    if (!data)
        return {};
    Item item;
    for (const QString &format : data->formats()) {
        const QByteArray bytes = data->data(format);
        // Null means the format gave no data and is skipped; an empty but non-null value is kept.
        if (!bytes.isNull())
            item.insert(format, bytes);
    }
    if (item.isEmpty())
        return {};
    return {item};
}

// All items merge into one object, so for a type present in two items the later value wins.
std::unique_ptr<QMimeData> Pasteboard::mimeDataOf(const QList<Item> &items)
{
    auto data = std::make_unique<QMimeData>();
    for (const Item &item : items) {
        for (auto it = item.begin(); it != item.end(); ++it)
            data->setData(it.key(), it.value());
    }
    return data;
}

Pasteboard &Pasteboard::shared()
{
    return SharedInstance<Pasteboard>::orDefault<ClipboardPasteboard>();
}

void Pasteboard::setShared(Pasteboard *pasteboard)
{
    SharedInstance<Pasteboard>::install(pasteboard);
}

Pasteboard *Pasteboard::selection()
{
    return g_selection;
}

void Pasteboard::setSelection(Pasteboard *pasteboard)
{
    g_selection = pasteboard;
}
