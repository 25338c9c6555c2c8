#pragma once

#include "VirtualClock.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <optional>

#include <QCoroTask>

// Runs coroutines that wait on the shared clock and on thread-pool work: whenever the pool is idle and no
// event is left, the virtual clock jumps to its next callback, so waits cost no real time (tests only).
class ClockDriver
{
public:
    VirtualClock clock;
    // Called before each jump of the clock (the user acting while the program waits, for instance).
    std::function<void()> beforeJump;

    template <typename T> T run(QCoro::Task<T> &&task)
    {
        std::optional<T> result;
        auto body = [](QCoro::Task<T> inner, std::optional<T> &out) -> QCoro::Task<void> {
            out = co_await std::move(inner);
        };
        auto running = body(std::move(task), result);
        spin([&] { return result.has_value(); });
        if (!result)
            qFatal("ClockDriver: the task waits for something that never comes");
        return std::move(*result);
    }

    // Lets every detached watch run to its end.
    void settle()
    {
        spin([] { return false; });
    }

private:
    template <typename Done> void spin(Done done)
    {
        int idle = 0;
        for (;;) {
            QCoreApplication::processEvents();
            if (done())
                return;
            if (QThreadPool::globalInstance()->activeThreadCount() > 0) {
                QThread::yieldCurrentThread();
                continue;
            }
            QCoreApplication::processEvents();
            if (done())
                return;
            if (clock.pendingCount() > 0) {
                if (beforeJump)
                    beforeJump();
                clock.advanceToNext();
                idle = 0;
                continue;
            }
            // Nothing runs and nothing waits: nothing more will happen.
            if (++idle > 100)
                return;
        }
    }
};
