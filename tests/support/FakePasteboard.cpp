/*
 * Keeps clipboard items in memory and stands in for either the shared pasteboard or the selection,
 * as the constructor's flag decides. One mutex guards the items and the counters, and the hooks
 * run outside it so that they can call back in. Replacing or clearing the items raises the change
 * count, but only writeItems() raises the write count.
 */
#include "FakePasteboard.h"

#include "Support/Clock.h"

#include <QMutexLocker>

FakePasteboard::FakePasteboard(bool asSelection)
    : m_asSelection(asSelection)
{
    if (m_asSelection)
        Pasteboard::setSelection(this);
    else
        Pasteboard::setShared(this);
}

FakePasteboard::~FakePasteboard()
{
    if (m_asSelection)
        Pasteboard::setSelection(nullptr);
    else
        Pasteboard::setShared(nullptr);
}

int FakePasteboard::writes() const
{
    QMutexLocker lock(&m_mutex);
    return m_writes;
}

void FakePasteboard::writeFromElsewhere(const QList<Item> &items)
{
    QMutexLocker lock(&m_mutex);
    m_items = items;
    ++m_changes;
}

qint64 FakePasteboard::changeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_changes;
}

QList<Pasteboard::Item> FakePasteboard::items() const
{
    QMutexLocker lock(&m_mutex);
    return m_items;
}

int FakePasteboard::reads() const
{
    QMutexLocker lock(&m_mutex);
    return m_reads;
}

QCoro::Task<std::optional<QList<Pasteboard::Item>>> FakePasteboard::readItems(int deadlineMs)
{
    {
        QMutexLocker lock(&m_mutex);
        ++m_reads;
    }
    if (onRead)
        onRead();
    if (answerDelayMs) {
        // Sleeps for the shorter time: a delay of 500 against a deadline of 200 waits 200 and
        // gives nullopt, while a delay equal to the deadline still answers.
        co_await Clock::shared().sleep(qMin<qint64>(*answerDelayMs, deadlineMs));
        if (*answerDelayMs > deadlineMs)
            co_return std::nullopt;
    }
    // Fetched after the wait, so a change made meanwhile shows in the answer.
    co_return items();
}

bool FakePasteboard::writeItems(const QList<Item> &items)
{
    // A refused write leaves the items and both counts alone and skips onWrite.
    if (refuses && refuses(items))
        return false;
    {
        QMutexLocker lock(&m_mutex);
        m_items = items;
        ++m_changes;
        ++m_writes;
    }
    if (onWrite)
        onWrite();
    return true;
}

void FakePasteboard::clear()
{
    QMutexLocker lock(&m_mutex);
    m_items.clear();
    ++m_changes;
}
