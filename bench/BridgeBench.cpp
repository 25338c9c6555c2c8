// One bridge query round trip on loopback: the request goes out over the WebSocket, the test extension
// answers at once, and the reply is read. Client and bridge share this thread's event loop.
#include "Core/Bridge/BrowserBridge.h"

#include "BridgeTestClient.h"
#include "TaskRunner.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_PrecedingSourceRoundTrip(benchmark::State &state)
{
    BrowserBridge bridge(0);
    bridge.start();
    BridgeTestClient page(bridge.port());
    if (!page.connectNow()) {
        state.SkipWithError("no connection");
        return;
    }
    page.answer = [](const QJsonObject &) {
        return QJsonDocument::fromJson(R"({"ok":true,"text":"The quick brown fox jumps over the lazy dgo","revision":7})")
            .object();
    };
    page.hello({QStringLiteral("com.google.Chrome")});
    waitUntil([&] { return !bridge.namedPrefixes().isEmpty(); });
    for (auto _ : state) {
        auto source = runTask(bridge.precedingSource(QStringLiteral("com.google.Chrome")));
        if (!source)
            state.SkipWithError("no answer");
        benchmark::DoNotOptimize(source);
    }
    page.requests.clear();
}

BENCHMARK(BM_PrecedingSourceRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
