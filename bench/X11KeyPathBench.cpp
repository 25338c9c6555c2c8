// One key press along the X11 path as the keyboard watch handles it, from a raw key code to the typing buffer:
// the keymap's lookups (modifier key, virtual key, flags, text), the compose state, then the event handed to the
// main thread and through the typing tracker. The XInput2 read itself stays out (it needs a press on the server).
// Run inside the throw-away desktop, which provides the keymap:
//   tests/e2e/with-desktop.sh build/ci/bench/bench_X11KeyPathBench
#include "Core/AppSettings.h"
#include "Core/Text/TypingTracker.h"
#include "FakeDesktop.h"
#include "FakeEventTap.h"
#include "FakeLoginItem.h"
#include "Platform/Linux/X11KeyCodes.h"
#include "Platform/Linux/XkbCompose.h"
#include "Platform/Linux/XkbKeymap.h"
#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> g_allocations{0};
}

void *operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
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
    event.setText(g_keymap->text(keycodeOfA, 0, 0));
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
    const long long before = g_allocations.load();
    long long presses = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(translate(compose));
        ++presses;
    }
    state.counters["allocs_per_key"] = double(g_allocations.load() - before) / double(std::max(presses, 1LL));
}
BENCHMARK(BM_KeymapTranslation)->Repetitions(5)->ReportAggregatesOnly(true);

// The same, handed to the main thread as the watcher does (a queued call) and through the tracker.
void BM_KeyToTypingBuffer(benchmark::State &state)
{
    FakeDesktop desktop;
    FakeEventTap tap;
    UserDefaults defaults{QString()};
    FakeLoginItem loginItem;
    AppSettings settings(defaults, loginItem);
    AppSettings::setShared(&settings);
    TypingTracker tracker;
    tracker.updateEnabled();
    XkbCompose compose;
    QObject receiver;
    for (int i = 0; i < 700; ++i)
        tap.deliver(translate(compose));
    const long long before = g_allocations.load();
    long long presses = 0;
    for (auto _ : state) {
        const EventTap::Event event = translate(compose);
        QMetaObject::invokeMethod(&receiver, [&tap, event] { tap.deliver(event); }, Qt::QueuedConnection);
        QCoreApplication::sendPostedEvents();
        ++presses;
    }
    state.counters["allocs_per_key"] = double(g_allocations.load() - before) / double(std::max(presses, 1LL));
    state.counters["buffer"] = double(tracker.bufferCount());
    AppSettings::setShared(nullptr);
}
BENCHMARK(BM_KeyToTypingBuffer)->Repetitions(5)->ReportAggregatesOnly(true);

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
