// One line into the program's log, as a press writes about ten of them, on one thread and on several at once.
// The log lives in a throw-away data folder; rotation at 2 MiB is part of the steady cost.
#include "Support/DebugLog.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_LogLine(benchmark::State &state)
{
    const QString line = QStringLiteral("convert: run 43 chars, mode typing, source accessibility, app org.gnome.gedit");
    for (auto _ : state)
        DebugLog::log(line);
}

BENCHMARK(BM_LogLine);
BENCHMARK(BM_LogLine)->Threads(4);

} // namespace

int main(int argc, char **argv)
{
    const QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
