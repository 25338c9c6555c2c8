// Bridge queries answered by a real page: Debian's Chromium, headless, with the test extension. Each round
// trip crosses the WebSocket, the extension's service worker and the page's content script.
#include "Core/Bridge/BrowserBridge.h"

#include "BridgeBrowserSession.h"
#include "TaskRunner.h"

#include <QCoreApplication>
#include <memory>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Browser
{
    BrowserBridge bridge{0};
    std::unique_ptr<BridgeBrowserSession> session;
    bool ready = false;

    Browser()
    {
        bridge.start();
        session = std::make_unique<BridgeBrowserSession>(bridge);
        QString why;
        ready = session->start(&why) && session->waitForPage();
        if (!ready)
            qWarning("%s", qPrintable(why));
    }
};

// Made in main, so that it ends before the application object.
Browser *g_browser = nullptr;

Browser &browser()
{
    return *g_browser;
}

const QString browserID = QStringLiteral("org.chromium.Chromium");

void BM_PagePrecedingSource(benchmark::State &state)
{
    if (!browser().ready) {
        state.SkipWithError("no browser");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(runTask(browser().bridge.precedingSource(browserID)));
}

void BM_PageKeyboardOwner(benchmark::State &state)
{
    if (!browser().ready) {
        state.SkipWithError("no browser");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(runTask(browser().bridge.keyboardOwner()));
}

void BM_PageUnderlineSpans(benchmark::State &state)
{
    if (!browser().ready) {
        state.SkipWithError("no browser");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(runTask(browser().bridge.underlineSpans(QStringLiteral("wrld"), 0, browserID)));
}

BENCHMARK(BM_PagePrecedingSource)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PageKeyboardOwner)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PageUnderlineSpans)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // Keep the program's log out of the user's folders.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        const auto shared = std::make_unique<Browser>();
        g_browser = shared.get();
        benchmark::RunSpecifiedBenchmarks();
        g_browser = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
