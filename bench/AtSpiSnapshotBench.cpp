// Reading the focused field and posting text, against a real GTK field over AT-SPI and XTest.
// Run inside the throw-away desktop:  tests/e2e/with-desktop.sh build/ci/bench/bench_AtSpiSnapshotBench
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/WriteBack/TextReplacer.h"
#include "BenchZenityField.h"
#include "Platform/Accessibility.h"
#include "Platform/Linux/LinuxPlatform.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

using BenchDesktop::waitUntil;

BenchDesktop::ZenityField *g_field = nullptr;

// Repeats the pattern until it covers 100 characters and cuts the rest: a 45-character sentence
// grows to 45, 90, then 135 and is cut to 100. The pattern must not be empty, or the loop would
// never end.
QString hundred(const QString &pattern)
{
    QString text;
    while (text.size() < 100)
        text += pattern;
    return text.left(100);
}

void BM_SnapshotRead(benchmark::State &state)
{
    // Setting the field also puts the caret behind the last character, so the text before the
    // caret is the full 100 characters that the size check below expects.
    g_field->set(hundred(QStringLiteral("The quick brown fox jumps over the lazy dog. ")));
    for (auto _ : state) {
        const FocusedText::Snapshot snapshot = BenchDesktop::offTheMainThread([] { return FocusedText::read(); });
        if (!snapshot.preceding || snapshot.preceding->size() != 100) {
            state.SkipWithError("the snapshot did not read the field");
            break;
        }
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_SnapshotRead)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Posting 100 characters as the replacement does (chunks of 20 with its pacing), until all have landed.
void postHundred(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied while the timer is paused: text left from the round before already has the
        // awaited length and would end the wait at once.
        g_field->set(QString());
        state.ResumeTiming();
        // A failed post skips the 10-second wait. Arrival is judged by length alone, and each look
        // at the field is an accessibility read of its own, so the polling is part of the measured
        // time.
        if (!TextReplacer::typeUnicode(text)
            || !waitUntil([&] { return g_field->value().size() == text.size(); }, 10000)) {
            state.SkipWithError("the posted text did not arrive");
            break;
        }
    }
}

void BM_PostHundredAscii(benchmark::State &state)
{
    postHundred(state, hundred(QStringLiteral("pack my box with five dozen liquor jugs ")));
}
BENCHMARK(BM_PostHundredAscii)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PostHundredCyrillicAndCjk(benchmark::State &state)
{
    postHundred(state, hundred(QStringLiteral("Съешь же ещё этих мягких булок 日本語の文章を書きます ")));
}
BENCHMARK(BM_PostHundredCyrillicAndCjk)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const auto platform = LinuxPlatform::install();
    if (!BenchDesktop::accessibilityReady())
        return 1;
    // Declared after the application and the platform, so its destructor stops the field's process
    // while both still exist.
    BenchDesktop::ZenityField field;
    if (!BenchDesktop::fieldReady(field))
        return 1;
    g_field = &field;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_field = nullptr;
    return 0;
}
