// One key press through the typing tracker, and how many heap allocations it makes.
#include "Core/AppSettings.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Support/UserDefaults.h"

#include "CountingAllocator.h"
#include "FakeDesktop.h"
#include "FakeEventTap.h"
#include "FakeLoginItem.h"
#include "TrackerServices.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>

namespace {

// Members are declared in the order they depend on one another: settings takes defaults and
// loginItem, and tracker takes settings. Each is therefore built after what it uses and destroyed
// before it.
struct Fixture
{
    Fixture()
        : defaults(QString())
        , settings(defaults, loginItem)
    {
        AppSettings::setShared(&settings);
        // The slot stores only the length of the reason, so listening to the signal adds no
        // allocation of its own to the count.
        QObject::connect(&tracker, &TypingTracker::userEdit,
                         [this](const QString &reason) { lastReasonSize = reason.size(); });
        tracker.updateEnabled();
    }
    // The body runs before the members are destroyed, so the shared pointer is cleared while
    // settings still exists.
    ~Fixture() { AppSettings::setShared(nullptr); }

    FakeDesktop desktop;
    FakeEventTap tap;
    UserDefaults defaults;
    FakeLoginItem loginItem;
    AppSettings settings;
    TypingTracker tracker{installedTrackerServices(settings)};
    qsizetype lastReasonSize = 0;
};

void run(benchmark::State &state, const EventTap::Event &event)
{
    Fixture f;
    // Warm up: fill the buffer to its cap and let the key's reason text be made once.
    for (int i = 0; i < 700; ++i)
        f.tap.deliver(event);
    // Read after the fixture and the warm-up, so their allocations stay out of the figure.
    const long long before = BenchAlloc::operatorNews.load();
    long long presses = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.tap.deliver(event));
        ++presses;
    }
    const long long allocations = BenchAlloc::operatorNews.load() - before;
    // An average over the timed presses: 2000 allocations in 1000 presses give 2.0. The test for
    // zero avoids a division by zero when the loop never ran.
    state.counters["allocs_per_key"] = presses ? double(allocations) / double(presses) : 0.0;
    state.counters["buffer"] = double(f.tracker.bufferCount());
}

void BM_OrdinaryKey(benchmark::State &state)
{
    EventTap::Event event;
    event.keyCode = 0;
    event.setText(u"a");
    run(state, event);
}

void BM_SpaceKey(benchmark::State &state)
{
    EventTap::Event event;
    event.keyCode = 49;
    event.setText(u" ");
    run(state, event);
}

// Same key code and text as BM_OrdinaryKey; only sourceUserData differs, so a gap between the two
// results comes from the tag.
void BM_OwnTaggedKey(benchmark::State &state)
{
    EventTap::Event event;
    event.keyCode = 0;
    event.sourceUserData = EventTap::syntheticEventTag;
    event.setText(u"a");
    run(state, event);
}

BENCHMARK(BM_OrdinaryKey)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SpaceKey)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_OwnTaggedKey)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // Keep the program's log and settings out of the user's folders.
    QTemporaryDir home;
    // Set before the application object and the first fixture exist, so path lookups made by
    // either already see the temporary folders.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
