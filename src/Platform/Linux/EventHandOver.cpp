/*
 * Passes events between two threads through a ring whose head and tail only grow, with a locked
 * queue behind it for overflow. The producer stores an event, then writes the eventfd unless a
 * wake-up is already pending. The socket notifier then runs the drain on the consumer's thread,
 * which empties the ring before it touches the overflow queue. Both sides rely on the order of
 * their steps: the producer publishes before it checks the pending flag, and the consumer clears
 * that flag before it looks.
 */
#include "EventHandOver.h"

#include <QMetaObject>
#include <bit>
#include <cstdint>
#include <sys/eventfd.h>
#include <utility>
#include <unistd.h>

EventHandOver::EventFd::EventFd()
    : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

EventHandOver::EventFd::~EventFd()
{
    if (fd >= 0)
        ::close(fd);
}

EventHandOver::EventHandOver(Sink sink, std::size_t capacity)
    : m_sink(std::move(sink))
    , m_slots(std::make_unique<EventTap::Event[]>(std::bit_ceil(std::max<std::size_t>(capacity, 2))))
    , m_mask(std::bit_ceil(std::max<std::size_t>(capacity, 2)) - 1)
{
    if (m_wake.fd < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_wake.fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { woken(); });
}

// The notifier goes before the descriptor it watches (members are destroyed in reverse order).
EventHandOver::~EventHandOver() = default;

void EventHandOver::post(const EventTap::Event &event)
{
    queue(event);
    flush();
}

void EventHandOver::queue(const EventTap::Event &event)
{
    m_unflushed = true;
    if (!m_spilling.load(std::memory_order_acquire)) {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        // The unsigned difference is the number of events waiting. With capacity 4 (mask 3), tail
        // 6 and head 3 leave 3 waiting, so the event fits and goes to slot 6 & 3 = 2.
        if (tail - m_head.load(std::memory_order_acquire) <= m_mask) {
            m_slots[tail & m_mask] = event;
            m_tail.store(tail + 1, std::memory_order_seq_cst);
            return;
        }
    }
    std::lock_guard lock(m_spillMutex);
    m_spill.push_back(event);
    m_spilling.store(true, std::memory_order_release);
}

void EventHandOver::flush()
{
    if (std::exchange(m_unflushed, false))
        wakeConsumer();
}

bool EventHandOver::popRing(EventTap::Event &event)
{
    const std::size_t head = m_head.load(std::memory_order_relaxed);
    if (head == m_tail.load(std::memory_order_seq_cst))
        return false;
    event = m_slots[head & m_mask];
    // Taken before it is delivered, so that a nested drain goes on with the next one.
    m_head.store(head + 1, std::memory_order_release);
    return true;
}

void EventHandOver::drain()
{
    // A discard() made inside the sink changes the generation, which ends this drain after that
    // call returns.
    const std::size_t generation = m_generation;
    EventTap::Event event;
    for (;;) {
        if (!popRing(event)) {
            if (!m_spilling.load(std::memory_order_acquire))
                return;
            std::unique_lock lock(m_spillMutex);
            // Events that went into the ring before the spill started come first; no more arrive there
            // while it lasts.
            if (m_head.load(std::memory_order_relaxed) != m_tail.load(std::memory_order_acquire))
                continue;
            if (m_spill.empty()) {
                m_spilling.store(false, std::memory_order_release);
                return;
            }
            // Copied out and removed under the lock, which is released before the sink runs, so
            // the sink can call drain() or discard() without deadlock.
            event = m_spill.front();
            m_spill.pop_front();
            if (m_spill.empty())
                m_spilling.store(false, std::memory_order_release);
        }
        m_sink(event);
        if (generation != m_generation)
            return;
    }
}

void EventHandOver::invokeAfterEarlierEvents(std::function<void()> call)
{
    if (!m_notifier)
        return;
    QMetaObject::invokeMethod(
        m_notifier.get(),
        [this, call = std::move(call)] {
            // This queued call may run before the notifier has fired, so earlier events are
            // delivered here first.
            drain();
            call();
        },
        Qt::QueuedConnection);
}

void EventHandOver::discard()
{
    std::lock_guard lock(m_spillMutex);
    m_head.store(m_tail.load(std::memory_order_acquire), std::memory_order_release);
    m_spill.clear();
    m_spilling.store(false, std::memory_order_release);
    ++m_generation;
}

void EventHandOver::wakeConsumer()
{
    // A wake-up already pending covers this batch too, so a burst costs one write.
    if (m_wakePending.exchange(true, std::memory_order_seq_cst))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake.fd, &one, sizeof one);
}

void EventHandOver::woken()
{
    std::uint64_t count = 0;
    // Reading resets the eventfd's counter to zero; otherwise the descriptor would stay readable
    // and the notifier would keep firing.
    [[maybe_unused]] const ssize_t read = ::read(m_wake.fd, &count, sizeof count);
    // Cleared before looking at the ring: whatever arrives from now on wakes again.
    m_wakePending.store(false, std::memory_order_seq_cst);
    drain();
}
