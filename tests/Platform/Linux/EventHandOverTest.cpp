#include "Platform/Linux/EventHandOver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Event = EventTap::Event;

// Event number n: its key code and its text both carry n, so a torn or mixed-up copy shows.
Event numbered(qint64 n)
{
    Event event;
    event.type = n % 7 == 0 ? EventTap::EventType::TapDisabledByUserInput : EventTap::EventType::KeyDown;
    event.keyCode = n;
    event.flags = quint64(n) << 17;
    event.setText(QString::number(n));
    return event;
}

struct Received
{
    QList<Event> events;

    EventHandOver::Sink sink()
    {
        return [this](const Event &event) { events.append(event); };
    }

    // Empty when events 0..count-1 arrived once each, in order and intact; otherwise what went wrong.
    std::string fault(qint64 count) const
    {
        if (events.size() != count)
            return "received " + std::to_string(events.size()) + " of " + std::to_string(count);
        for (qint64 n = 0; n < count; ++n) {
            const Event &event = events[n];
            const Event expected = numbered(n);
            if (event.keyCode != n || event.type != expected.type || event.flags != expected.flags ||
                event.textView() != expected.textView())
                return "event " + std::to_string(n) + " arrived as " + std::to_string(event.keyCode) + " \"" +
                       event.textView().toString().toStdString() + "\"";
        }
        return {};
    }
};

// Runs the event loop until done() or a generous deadline.
bool spinUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(EventHandOver, AProducerThreadsStreamArrivesWholeAndInOrderWhetherOrNotTheRingOverflows)
{
    struct Case
    {
        std::size_t capacity;
        qint64 count;
        bool pauses; // the producer lets the consumer catch up now and then, so spilling starts and ends
    };
    for (const Case &c : {Case{1024, 3000, false}, Case{4, 3000, false}, Case{4, 3000, true}, Case{64, 20000, true},
                          Case{2, 500, false}}) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", " + std::to_string(c.count) + " events");
        Received received;
        EventHandOver handOver(received.sink(), c.capacity);
        ASSERT_TRUE(handOver.isValid());
        std::thread producer([&] {
            for (qint64 n = 0; n < c.count; ++n) {
                handOver.post(numbered(n));
                if (c.pauses && n % 97 == 0)
                    QThread::usleep(200);
            }
        });
        spinUntil([&] { return received.events.size() >= c.count; });
        producer.join();
        // Anything late would show here as more than count.
        QCoreApplication::processEvents();
        EXPECT_EQ(received.fault(c.count), "");
    }
}

TEST(EventHandOver, NothingIsDeliveredBeforeTheConsumerRunsAndOneWakeUpDeliversABatch)
{
    Received received;
    EventHandOver handOver(received.sink(), 8);
    for (qint64 n = 0; n < 20; ++n)
        handOver.post(numbered(n));
    EXPECT_TRUE(received.events.isEmpty()) << "posting must never call the sink itself";
    // Posted events of the consumer's thread do not include the wake-up: only the event loop's poll sees it.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(received.events.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return received.events.size() >= 20; }));
    EXPECT_EQ(received.fault(20), "");

    // After the wake-up was taken, the next event wakes the consumer again.
    handOver.post(numbered(20));
    ASSERT_TRUE(spinUntil([&] { return received.events.size() >= 21; }));
    EXPECT_EQ(received.fault(21), "");
}

TEST(EventHandOver, AQueuedBatchWaitsForItsFlushAndThenArrivesWithOneWakeUp)
{
    // A ring of 8 for 20 events: the batch spills behind the ring before anyone is woken.
    Received received;
    EventHandOver handOver(received.sink(), 8);
    std::thread producer([&] {
        for (qint64 n = 0; n < 20; ++n)
            handOver.queue(numbered(n));
    });
    producer.join();
    QDeadlineTimer quiet(100);
    while (!quiet.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(received.events.isEmpty()) << "queued events must wait for the flush";
    std::thread([&] { handOver.flush(); }).join();
    ASSERT_TRUE(spinUntil([&] { return received.events.size() >= 20; }));
    EXPECT_EQ(received.fault(20), "");

    // The flush was taken: one more queued event needs a flush of its own.
    handOver.queue(numbered(20));
    handOver.flush();
    ASSERT_TRUE(spinUntil([&] { return received.events.size() >= 21; }));
    EXPECT_EQ(received.fault(21), "");
}

TEST(EventHandOver, ACallAfterEarlierEventsRunsOnceTheyAreAllDelivered)
{
    // With a ring of 2, five of the seven wait behind it: the call must see those too.
    for (std::size_t capacity : {std::size_t(2), EventHandOver::defaultCapacity}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        Received received;
        EventHandOver handOver(received.sink(), capacity);
        for (qint64 n = 0; n < 7; ++n)
            handOver.post(numbered(n));
        qsizetype seenByCall = -1;
        handOver.invokeAfterEarlierEvents([&] { seenByCall = received.events.size(); });
        // Only the queued call runs here, not the wake-up: the call itself must deliver what came before it.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(seenByCall, 7);
        EXPECT_EQ(received.fault(7), "");
        handOver.post(numbered(7));
        ASSERT_TRUE(spinUntil([&] { return received.events.size() >= 8; }));
        EXPECT_EQ(received.fault(8), "");
    }
}

TEST(EventHandOver, ASinkThatRunsTheEventLoopAgainGetsEveryEventOnceInPostingOrder)
{
    for (std::size_t capacity : {std::size_t(4), std::size_t(1024)}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        QList<qint64> posted, delivered;
        std::unique_ptr<EventHandOver> handOver;
        const auto post = [&](qint64 n) {
            posted.append(n);
            handOver->post(numbered(n));
        };
        handOver = std::make_unique<EventHandOver>(
            [&](const Event &event) {
                delivered.append(event.keyCode);
                if (event.keyCode < 100 && event.keyCode % 5 == 0) {
                    // One more arrives while the sink sits in a nested loop that drains as well.
                    post(event.keyCode + 100);
                    QCoreApplication::processEvents();
                    handOver->drain();
                }
            },
            capacity);
        for (qint64 n = 0; n < 20; ++n)
            post(n);
        ASSERT_TRUE(spinUntil([&] { return delivered.size() >= 24; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(delivered, posted);
    }
}

TEST(EventHandOver, DiscardedEventsAreNeverDeliveredAndTheNextOnesAre)
{
    // Discarded before the consumer ran, and discarded by the sink in the middle of a drain (a handler
    // that stops the tap): in both cases nothing queued at that moment arrives.
    for (bool fromSink : {false, true}) {
        for (std::size_t capacity : {std::size_t(4), std::size_t(1024)}) {
            SCOPED_TRACE(std::string(fromSink ? "from the sink" : "from outside") + ", capacity " +
                         std::to_string(capacity));
            Received received;
            std::unique_ptr<EventHandOver> handOver;
            handOver = std::make_unique<EventHandOver>(
                [&](const Event &event) {
                    received.events.append(event);
                    if (fromSink && event.keyCode == 2)
                        handOver->discard();
                },
                capacity);
            for (qint64 n = 0; n < 10; ++n)
                handOver->post(numbered(n));
            if (!fromSink)
                handOver->discard();
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(received.fault(fromSink ? 3 : 0), "");

            received.events.clear();
            for (qint64 n = 0; n < 2; ++n)
                handOver->post(numbered(n));
            ASSERT_TRUE(spinUntil([&] { return received.events.size() >= 2; }));
            EXPECT_EQ(received.fault(2), "");
        }
    }
}

TEST(EventHandOver, DestroyingItWithEventsAndACallPendingDeliversNothing)
{
    Received received;
    bool called = false;
    {
        EventHandOver handOver(received.sink(), 4);
        for (qint64 n = 0; n < 10; ++n)
            handOver.post(numbered(n));
        handOver.invokeAfterEarlierEvents([&] { called = true; });
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(received.events.isEmpty());
    EXPECT_FALSE(called);
}

} // namespace
