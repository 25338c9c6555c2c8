/*
 * Checks the timers behind Clock::shared(). While a VirtualClock exists it stands in for the
 * shared clock and time moves through advance() alone, so it has to be created before the timers;
 * the last test creates none and waits in real time.
 */
#include "Support/Clock.h"
#include "TaskRunner.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

TEST(VirtualClock, FiresTimersInOrderAndOnlyWhenDue)
{
    VirtualClock clock;
    QStringList fired;
    auto a = Clock::shared().callAfter(200, nullptr, [&] { fired << "a"; });
    auto b = Clock::shared().callAfter(100, nullptr, [&] { fired << "b"; });
    auto c = Clock::shared().callAfter(150, nullptr, [&] { fired << "c"; });
    c.reset(); // cancelled
    clock.advance(99);
    EXPECT_TRUE(fired.isEmpty());
    // Time reaches 99 + 200 = 299 in one step, which passes both timers; b was set later but is
    // due earlier.
    clock.advance(200);
    EXPECT_EQ(fired, (QStringList{"b", "a"}));
    EXPECT_EQ(clock.monotonicMs(), 299);
}

TEST(VirtualClock, RepeatingTimerAndDestroyedContext)
{
    VirtualClock clock;
    int ticks = 0;
    ClockTimer timer(nullptr, [&] { ++ticks; });
    timer.start(1000, true);
    clock.advance(3500);
    // The ticks fall at 1000, 2000 and 3000.
    EXPECT_EQ(ticks, 3);
    timer.stop();
    clock.advance(5000);
    EXPECT_EQ(ticks, 3);

    bool ran = false;
    auto context = std::make_unique<QObject>();
    auto pending = Clock::shared().callAfter(10, context.get(), [&] { ran = true; });
    // The timer handle is still held, so the destroyed context alone must stop the callback.
    context.reset();
    clock.advance(20);
    EXPECT_FALSE(ran);
}

TEST(SystemClock, SleepResumesAfterTheDelay)
{
    const qint64 before = Clock::shared().monotonicMs();
    runTask([]() -> QCoro::Task<int> {
        co_await Clock::shared().sleep(20);
        co_return 1;
    }());
    EXPECT_GE(Clock::shared().monotonicMs() - before, 19);
}
