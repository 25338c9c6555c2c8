#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include <QCoroTask>

// The one source of time. Production code asks Clock::shared(); tests install a VirtualClock and move
// time by hand, so timers and sleeps run without waiting.
class Clock
{
public:
    virtual ~Clock() = default;

    static Clock &shared();
    // Installs a replacement (tests); nullptr restores the system clock. The caller keeps ownership.
    static void setShared(Clock *clock);

    // Wall time.
    virtual QDateTime now() const = 0;
    // Milliseconds on a monotonic scale, for intervals.
    virtual qint64 monotonicMs() const = 0;

    // Runs fn once, on the main thread, after ms milliseconds, unless context is destroyed first.
    // The returned handle cancels it when reset or destroyed.
    class Pending
    {
    public:
        virtual ~Pending() = default;
    };
    [[nodiscard]] virtual std::unique_ptr<Pending> callAfter(qint64 ms, QObject *context,
                                                             std::function<void()> fn) = 0;

    // Awaitable pause; resumes on the main thread.
    QCoro::Task<void> sleep(qint64 ms);
};

// A timer on a clock (the shared one unless given); single-shot or repeating.
class ClockTimer
{
public:
    explicit ClockTimer(QObject *context, std::function<void()> onTimeout);
    // The clock must outlive the timer.
    ClockTimer(Clock &clock, QObject *context, std::function<void()> onTimeout);
    ~ClockTimer();

    void start(qint64 ms, bool repeat = false);
    void stop();
    bool isActive() const { return m_pending != nullptr; }

private:
    void arm();

    Clock *m_clock = nullptr;
    QPointer<QObject> m_context;
    std::function<void()> m_onTimeout;
    qint64 m_interval = 0;
    bool m_repeat = false;
    std::unique_ptr<Clock::Pending> m_pending;
};
