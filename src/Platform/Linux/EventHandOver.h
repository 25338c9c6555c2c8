#pragma once

#include "Platform/EventTap.h"

#include <QSocketNotifier>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Carries observed events from one producing thread (the keyboard watch) to the thread that made this object,
// in order, without allocating: a fixed ring of events and one eventfd wake-up per batch. Should the consumer
// fall so far behind that the ring fills, later events wait in a growing queue behind the ring until it has
// drained, so nothing is lost and the order holds.
class EventHandOver
{
public:
    using Sink = std::function<void(const EventTap::Event &)>;

    static constexpr std::size_t defaultCapacity = 1024;

    // capacity is rounded up to a power of two.
    explicit EventHandOver(Sink sink, std::size_t capacity = defaultCapacity);
    ~EventHandOver();

    EventHandOver(const EventHandOver &) = delete;
    EventHandOver &operator=(const EventHandOver &) = delete;

    // Whether the wake-up could be made; without it nothing posted is ever delivered.
    bool isValid() const { return m_wake.fd >= 0; }
    std::size_t capacity() const { return m_mask + 1; }

    // Producer side: queues one event and wakes the consumer when it may be asleep.
    void post(const EventTap::Event &event);
    // Producer side, for a batch: queues one event without waking the consumer; flush() wakes it once for all
    // that were queued since.
    void queue(const EventTap::Event &event);
    void flush();

    // Consumer side. Delivers every queued event to the sink, oldest first. The sink may re-enter (a nested
    // event loop) or discard(); either way every event is delivered once.
    void drain();
    // Runs call on the consumer thread once every event posted before this call has been delivered.
    // Allocates; for the rare paths that need an answer in order with the stream.
    void invokeAfterEarlierEvents(std::function<void()> call);
    // Drops whatever is queued and not yet delivered. Only while no producer is posting.
    void discard();

private:
    struct EventFd
    {
        int fd = -1;
        EventFd();
        ~EventFd();
    };

    bool popRing(EventTap::Event &event);
    void wakeConsumer();
    void woken();

    Sink m_sink;
    std::unique_ptr<EventTap::Event[]> m_slots;
    std::size_t m_mask;
    // Written by the producer only (tail) and the consumer only (head).
    alignas(64) std::atomic<std::size_t> m_tail{0};
    alignas(64) std::atomic<std::size_t> m_head{0};
    alignas(64) std::atomic<bool> m_wakePending{false};
    // While set, the producer queues behind the ring instead of into it; only the consumer clears it.
    std::atomic<bool> m_spilling{false};
    std::mutex m_spillMutex;
    std::deque<EventTap::Event> m_spill;
    // Producer only: events were queued since the last wake-up.
    bool m_unflushed = false;
    // Bumped by discard(), so that a drain under way stops at once.
    std::size_t m_generation = 0;
    EventFd m_wake;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
