#include "Clock.h"

#include "Support/SharedInstance.h"

#include <QElapsedTimer>
#include <QTimer>
#include <coroutine>
#include <limits>

namespace {

class SystemClock final : public Clock
{
public:
    SystemClock() { m_elapsed.start(); }

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 monotonicMs() const override { return m_elapsed.elapsed(); }

    class TimerPending final : public Pending
    {
    public:
        // Released from inside its own timeout, so the timer is stopped now and deleted later.
        ~TimerPending() override
        {
            timer->stop();
            timer->disconnect();
            timer.release()->deleteLater();
        }
        std::unique_ptr<QTimer> timer;
    };

    std::unique_ptr<Pending> callAfter(qint64 ms, QObject *context, std::function<void()> fn) override
    {
        auto pending = std::make_unique<TimerPending>();
        pending->timer = std::make_unique<QTimer>();
        pending->timer->setSingleShot(true);
        pending->timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(pending->timer.get(), &QTimer::timeout, context ? context : pending->timer.get(),
                         std::move(fn));
        pending->timer->start(int(qBound<qint64>(0, ms, qint64(std::numeric_limits<int>::max()))));
        return pending;
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

Clock &Clock::shared()
{
    return SharedInstance<Clock>::orDefault<SystemClock>();
}

void Clock::setShared(Clock *clock)
{
    SharedInstance<Clock>::install(clock);
}

namespace {
struct SleepAwaiter
{
    Clock &clock;
    qint64 ms;
    std::unique_ptr<Clock::Pending> pending;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        pending = clock.callAfter(ms, nullptr, [h] { h.resume(); });
    }
    void await_resume() noexcept {}
};
} // namespace

QCoro::Task<void> Clock::sleep(qint64 ms)
{
    co_await SleepAwaiter{*this, ms, nullptr};
}

ClockTimer::ClockTimer(QObject *context, std::function<void()> onTimeout)
    : m_context(context)
    , m_onTimeout(std::move(onTimeout))
{
}

ClockTimer::ClockTimer(Clock &clock, QObject *context, std::function<void()> onTimeout)
    : m_clock(&clock)
    , m_context(context)
    , m_onTimeout(std::move(onTimeout))
{
}

ClockTimer::~ClockTimer() = default;

void ClockTimer::start(qint64 ms, bool repeat)
{
    m_interval = ms;
    m_repeat = repeat;
    arm();
}

void ClockTimer::stop()
{
    m_pending.reset();
}

void ClockTimer::arm()
{
    Clock &clock = m_clock ? *m_clock : Clock::shared();
    m_pending = clock.callAfter(m_interval, m_context, [this] {
        // The handle is released before the callback so that it may restart or stop the timer.
        auto fired = std::move(m_pending);
        if (m_repeat)
            arm();
        if (m_onTimeout)
            m_onTimeout();
    });
}
