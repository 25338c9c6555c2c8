/*
 * Hooks into Qt's message handling and copies each log message into a bounded in-memory queue
 * before passing it to the handler that was there before. One function-local store holds the
 * queue, its mutex and the earlier handler; an atomic flag outside the store tells whether capture
 * is active. Exporting walks the queue from its oldest entry.
 */
#include "TesterLogCapture.h"

#include "Support/Clock.h"
#include "Support/IsoTime.h"

#include <QMutex>
#include <QStringList>
#include <atomic>
#include <deque>

namespace {

struct Entry
{
    QDateTime time;
    QString category;
    QString message;
};

// Kept outside Store because handler reads it before touching the store, which must not be used
// once its destructor has run.
std::atomic<bool> g_installed{false};

struct Store
{
    QMutex lock;
    std::deque<Entry> entries;
    QtMessageHandler previous = nullptr;

    // Messages written while the process tears down after this store is gone go to the earlier handler.
    ~Store()
    {
        if (g_installed.exchange(false))
            qInstallMessageHandler(previous);
    }
};

Store &store()
{
    static Store s;
    return s;
}

thread_local bool t_inHandler = false;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!g_installed.load())
        return;
    // Recording may itself log on the same thread, for instance from the clock. Such a nested
    // message is not recorded, which prevents endless recursion and a second lock of the same
    // mutex, but it still reaches the earlier handler.
    if (!t_inHandler) {
        t_inHandler = true;
        const QString category = context.category && *context.category ? QString::fromUtf8(context.category)
                                                                         : QStringLiteral("default");
        TesterLogCapture::record(Clock::shared().now(), category, message);
        t_inHandler = false;
    }
    if (const QtMessageHandler previous = store().previous)
        previous(type, context, message);
}

} // namespace

namespace TesterLogCapture {

void install()
{
    Store &s = store();
    QMutexLocker lock(&s.lock);
    if (g_installed.exchange(true))
        return;
    s.previous = qInstallMessageHandler(handler);
}

bool installed()
{
    return g_installed.load();
}

void record(const QDateTime &time, const QString &category, const QString &message)
{
    Store &s = store();
    QMutexLocker lock(&s.lock);
    // Stored in UTC so that exported times carry the same zone whatever the caller passed.
    s.entries.push_back(Entry{time.toUTC(), category, message});
    // Once 20,000 entries are held, adding another drops the oldest.
    while (s.entries.size() > size_t(keptEntries))
        s.entries.pop_front();
}

QString exportSince(const QDateTime &since)
{
    if (!installed())
        return QStringLiteral("(oslog export failed: the log capture is not installed)");
    Store &s = store();
    QMutexLocker lock(&s.lock);
    QStringList lines;
    for (const Entry &entry : s.entries) {
        if (entry.time < since)
            continue;
        lines.append(IsoTime::format(entry.time) + QStringLiteral(" [") + entry.category + QStringLiteral("] ") +
                     entry.message);
        // The walk starts at the oldest match, so with 5,000 matching records the first 4,000 are
        // exported and the newest 1,000 are left out.
        if (lines.size() >= exportedLines)
            break;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace TesterLogCapture
