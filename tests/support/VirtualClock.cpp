/*
 * Keeps callbacks in a map sorted by due time and runs them from advance. Destroying a handle
 * erases its entry, so the clock must outlive its handles.
 */
#include "VirtualClock.h"

#include <QCoreApplication>

class VirtualClock::Handle final : public Clock::Pending
{
public:
    Handle(VirtualClock *clock, std::pair<qint64, quint64> key)
        : m_clock(clock)
        , m_key(key)
    {
    }
    ~Handle() override { m_clock->m_queue.erase(m_key); }

private:
    VirtualClock *m_clock;
    std::pair<qint64, quint64> m_key;
};

VirtualClock::VirtualClock(QDateTime start)
    : m_start(std::move(start))
{
    Clock::setShared(this);
}

VirtualClock::~VirtualClock()
{
    Clock::setShared(nullptr);
}

QDateTime VirtualClock::now() const
{
    return m_start.addMSecs(m_elapsed);
}

std::unique_ptr<Clock::Pending> VirtualClock::callAfter(qint64 ms, QObject *context, std::function<void()> fn)
{
    // A negative delay is due now; the sequence number keeps equal due times apart, in the order
    // added.
    const auto key = std::make_pair(m_elapsed + qMax<qint64>(0, ms), m_sequence++);
    m_queue.emplace(key, Entry{context, context != nullptr, std::move(fn)});
    return std::make_unique<Handle>(this, key);
}

void VirtualClock::advance(qint64 ms)
{
    const qint64 target = m_elapsed + ms;
    for (;;) {
        // Looks at the queue afresh each round: in advance(100) from 0, a callback at 40 that asks
        // for 30 more also fires, at 70.
        QCoreApplication::processEvents();
        auto it = m_queue.begin();
        if (it == m_queue.end() || it->first.first > target)
            break;
        m_elapsed = it->first.first;
        Entry entry = std::move(it->second);
        // Erased before it runs; its handle's later erase finds nothing.
        m_queue.erase(it);
        // A callback whose context has died is dropped; one made without a context runs.
        if (entry.fn && (!entry.hasContext || entry.context))
            entry.fn();
    }
    m_elapsed = target;
    QCoreApplication::processEvents();
}

bool VirtualClock::advanceToNext()
{
    if (m_queue.empty())
        return false;
    advance(m_queue.begin()->first.first - m_elapsed);
    return true;
}
