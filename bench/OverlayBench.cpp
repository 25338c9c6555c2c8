// The overlays' cost on the main thread (offscreen platform) and the stand-in corrector's answer time.
#include "Corrector.h"
#include "UI/Overlays/CaretHUDOverlay.h"
#include "UI/Overlays/TargetUnderlineOverlay.h"
#include "UI/Overlays/UnderlineLineView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// Showing a two-line underline: panels made, shaped and shown, each painted once, then removed.
void BM_UnderlineShowPaintHide(benchmark::State &state)
{
    TargetUnderlineOverlay overlay;
    const QList<FocusedText::UnderlineSpan> spans{{120, 620, 300}, {120, 380, 322}};
    for (auto _ : state) {
        overlay.show(spans);
        for (const auto &panel : overlay.panels())
            benchmark::DoNotOptimize(panel->grab());
        overlay.hide();
    }
}

// One frame of a sweeping 500 pt line.
void BM_UnderlineFrame(benchmark::State &state)
{
    TargetUnderlineOverlay overlay;
    overlay.show({{120, 620, 300}});
    UnderlineLineView &panel = *overlay.panels().front();
    QImage target(panel.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        panel.render(&target);
        benchmark::ClobberMemory();
    }
}

// A working capsule placed under an underline and shown.
void BM_CapsuleShow(benchmark::State &state)
{
    CaretHUDOverlay hud;
    for (auto _ : state) {
        hud.showWorking(QStringLiteral("Converting…"), QRectF(400, 280, 2, 18), QStringLiteral("range"),
                        QRectF(100, 100, 800, 500), QRectF(119.5, 321, 261, 7));
        benchmark::DoNotOptimize(hud.capsule());
    }
    hud.hide();
}

void BM_Corrector(benchmark::State &state, const char *text)
{
    static Corrector corrector;
    Corrector::Request request;
    request.text = QString::fromUtf8(text);
    corrector.candidates(request); // dictionaries load once
    for (auto _ : state)
        benchmark::DoNotOptimize(corrector.candidates(request));
}

} // namespace

BENCHMARK(BM_UnderlineShowPaintHide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnderlineFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapsuleShow)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Corrector, typos, "I realy like thsi place")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corrector, clean, "This sentence needs nothing at all")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corrector, layout, "ghbdtn, rfr ltkf")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
