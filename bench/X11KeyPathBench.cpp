// One key press along the X11 path to the typing buffer, three ways:
//  - BM_KeymapTranslation: the keyboard watch's lookups for a raw key code (modifier key, virtual key, flags,
//    text) and the compose state;
//  - BM_KeyToTypingBuffer: the same, handed to the main thread through the tap's own hand-over (ring and
//    eventfd wake-up, taken by the event loop's socket notifier) and through the typing tracker;
//  - BM_XTestPressToTypingBuffer: a real press on the X server (XTest), read by the tap's watcher thread as an
//    XInput2 raw event, handed over and typed into the tracker's buffer while the main thread waits in its loop.
// allocs_per_key counts operator new in every thread; mallocs_per_key counts malloc too (operator new and Qt's
// containers included). In the last one it also counts what libxcb and Xlib allocate for each event they read.
// Run inside the throw-away desktop, which provides the keymap and the server:
//   tests/e2e/with-desktop.sh build/ci/bench/bench_X11KeyPathBench
#include "CountingAllocator.h"
#include "Core/AppSettings.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "FakeDesktop.h"
#include "FakeEventTap.h"
#include "FakeLoginItem.h"
#include "Platform/Linux/EventHandOver.h"
#include "Platform/Linux/X11EventTap.h"
#include "Platform/Linux/X11KeyCodes.h"
#include "Platform/Linux/XkbCompose.h"
#include "Platform/Linux/XkbKeymap.h"
#include "Support/UserDefaults.h"
#include "TrackerServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

namespace {
std::atomic<long long> g_mallocs{0};
} // namespace

extern "C" void *__libc_malloc(std::size_t size);

// Counts every malloc of the process (Qt's containers and Xlib's buffers use it) and hands it on to the C
// library's.
extern "C" void *malloc(std::size_t size)
{
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}


namespace {

std::unique_ptr<XkbKeymap> g_keymap;
constexpr quint32 keycodeOfA = 38; // "a" on the evdev keymaps Xvfb uses

EventTap::Event translate(XkbCompose &compose)
{
    EventTap::Event event;
    if (g_keymap->isModifierKey(keycodeOfA))
        return event;
    event.type = EventTap::EventType::KeyDown;
    event.keyCode = g_keymap->virtualKeyFor(keycodeOfA).value_or(0x10000 + keycodeOfA);
    event.flags = X11KeyCodes::flagsFromModifierState(0);
    event.textLength = quint8(g_keymap->text(keycodeOfA, 0, 0, event.text));
    const XkbCompose::Result composed = compose.feed(g_keymap->keysym(keycodeOfA, 0, 0));
    if (composed.step == XkbCompose::Step::Composed)
        event.setText(composed.text);
    return event;
}

void BM_KeymapTranslation(benchmark::State &state)
{
    XkbCompose compose;
    for (int i = 0; i < 100; ++i)
        translate(compose);
    const long long before = BenchAlloc::operatorNews.load();
    const long long mallocsBefore = g_mallocs.load();
    long long presses = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(translate(compose));
        ++presses;
    }
    state.counters["allocs_per_key"] = double(BenchAlloc::operatorNews.load() - before) / double(std::max(presses, 1LL));
    state.counters["mallocs_per_key"] = double(g_mallocs.load() - mallocsBefore) / double(std::max(presses, 1LL));
}
BENCHMARK(BM_KeymapTranslation)->Repetitions(5)->ReportAggregatesOnly(true);

struct TrackerFixture
{
    TrackerFixture() { AppSettings::setShared(&settings); }
    ~TrackerFixture() { AppSettings::setShared(nullptr); }
    FakeDesktop desktop;
    UserDefaults defaults{QString()};
    FakeLoginItem loginItem;
    AppSettings settings{defaults, loginItem};
};

// The same, handed to the main thread through the tap's hand-over and through the tracker. Producer and
// consumer share this thread here; the watcher posts from its own (next benchmark).
void BM_KeyToTypingBuffer(benchmark::State &state)
{
    TrackerFixture fixture;
    FakeEventTap tap;
    TypingTracker tracker(installedTrackerServices(fixture.settings));
    tracker.updateEnabled();
    XkbCompose compose;
    long long delivered = 0;
    EventHandOver handOver([&](const EventTap::Event &event) {
        tap.deliver(event);
        ++delivered;
    });
    for (int i = 0; i < 700; ++i) {
        handOver.post(translate(compose));
        QCoreApplication::processEvents();
    }
    delivered = 0;
    const long long before = BenchAlloc::operatorNews.load();
    const long long mallocsBefore = g_mallocs.load();
    long long presses = 0;
    for (auto _ : state) {
        handOver.post(translate(compose));
        // The event loop's poll sees the eventfd, its notifier drains the ring into the tracker.
        QCoreApplication::processEvents();
        ++presses;
    }
    state.counters["allocs_per_key"] = double(BenchAlloc::operatorNews.load() - before) / double(std::max(presses, 1LL));
    state.counters["mallocs_per_key"] = double(g_mallocs.load() - mallocsBefore) / double(std::max(presses, 1LL));
    state.counters["delivered_per_key"] = double(delivered) / double(std::max(presses, 1LL));
    state.counters["buffer"] = double(tracker.bufferCount());
}
BENCHMARK(BM_KeyToTypingBuffer)->Repetitions(5)->ReportAggregatesOnly(true);

// The shared tap for the tracker: the real one, counting what its handler heard.
class CountingTap final : public EventTap
{
public:
    explicit CountingTap(EventTap &inner)
        : m_inner(inner)
    {
        EventTap::setShared(this);
    }
    ~CountingTap() override { EventTap::setShared(nullptr); }

    long long heard = 0;

    bool start(Handler handler) override
    {
        return m_inner.start([this, handler = std::move(handler)](const Event &event) {
            ++heard;
            return handler(event);
        });
    }
    void stop() override { m_inner.stop(); }
    bool isStarted() const override { return m_inner.isStarted(); }
    bool isEnabled() const override { return m_inner.isEnabled(); }
    void setEnabled(bool enabled) override { m_inner.setEnabled(enabled); }
    void setSwallowedShortcuts(const QList<Shortcut> &shortcuts) override { m_inner.setSwallowedShortcuts(shortcuts); }
    bool isSecureInputEnabled() const override { return m_inner.isSecureInputEnabled(); }

private:
    EventTap &m_inner;
};

// The process's CPU time in microseconds and its voluntary context switches (each a thread that slept and was
// woken), over every thread.
struct ProcessCounters
{
    double cpuUs = 0;
    long wakeUps = 0;
    static ProcessCounters now()
    {
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return {double(cpu.tv_sec) * 1e6 + double(cpu.tv_nsec) / 1e3, usage.ru_nvcsw};
    }
};

// From a real press on the server to the typing buffer: XTest press and release, the watcher's XInput2 read
// and translation on its thread, the hand-over, and the tracker on this thread, which sleeps in its event
// loop until the wake-up comes, as the program's main thread does. The argument is the keys sent at once:
// one at a time as a user types, or a burst the watch reads in one pass. cpu_us_per_key and wakeups_per_key
// are the whole process's (the XTest sender included).
void BM_XTestPressToTypingBuffer(benchmark::State &state)
{
    const long long keysAtOnce = state.range(0);
    TrackerFixture fixture;
    X11EventTap x11;
    CountingTap tap(x11);
    TypingTracker tracker(installedTrackerServices(fixture.settings));
    tracker.updateEnabled();
    Display *display = XOpenDisplay(nullptr);
    if (!display || !tracker.isTapInstalled()) {
        state.SkipWithError("the keyboard watch could not start");
        if (display)
            XCloseDisplay(display);
        return;
    }
    // Wakes the loop now and then should a press ever go missing, so the wait below can give up.
    QTimer guard;
    guard.start(200);
    const auto press = [&]() -> bool {
        const long long target = tap.heard + keysAtOnce;
        for (long long i = 0; i < keysAtOnce; ++i) {
            XTestFakeKeyEvent(display, keycodeOfA, True, CurrentTime);
            XTestFakeKeyEvent(display, keycodeOfA, False, CurrentTime);
        }
        XFlush(display);
        QDeadlineTimer deadline(2000);
        while (tap.heard < target) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    };
    for (int i = 0; i < 700; ++i) {
        if (!press()) {
            state.SkipWithError("a press never reached the tracker");
            XCloseDisplay(display);
            return;
        }
    }
    const long long heardBefore = tap.heard;
    const long long before = BenchAlloc::operatorNews.load();
    const long long mallocsBefore = g_mallocs.load();
    const ProcessCounters countersBefore = ProcessCounters::now();
    long long presses = 0;
    for (auto _ : state) {
        if (!press()) {
            state.SkipWithError("a press never reached the tracker");
            break;
        }
        presses += keysAtOnce;
    }
    const ProcessCounters countersAfter = ProcessCounters::now();
    const double keys = double(std::max(presses, 1LL));
    state.counters["cpu_us_per_key"] = (countersAfter.cpuUs - countersBefore.cpuUs) / keys;
    state.counters["wakeups_per_key"] = double(countersAfter.wakeUps - countersBefore.wakeUps) / keys;
    state.counters["allocs_per_key"] = double(BenchAlloc::operatorNews.load() - before) / keys;
    state.counters["mallocs_per_key"] = double(g_mallocs.load() - mallocsBefore) / keys;
    state.counters["heard_per_key"] = double(tap.heard - heardBefore) / keys;
    state.counters["buffer"] = double(tracker.bufferCount());
    XCloseDisplay(display);
}
BENCHMARK(BM_XTestPressToTypingBuffer)->Arg(1)->Arg(32)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_keymap = XkbKeymap::connect();
    if (!g_keymap) {
        fprintf(stderr, "no X display: run through tests/e2e/with-desktop.sh\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_keymap.reset();
    return 0;
}
