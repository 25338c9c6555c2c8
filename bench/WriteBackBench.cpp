// Writing a 40-character result back with keys and by pasting, against a real GTK field: the time from the
// call until the field holds the candidate.
// Run inside the throw-away desktop:  tests/e2e/with-desktop.sh build/ci/bench/bench_WriteBackBench
#include "Core/Text/WriteBack/TextReplacer.h"
#include "BenchZenityField.h"
#include "Platform/Accessibility.h"
#include "Platform/EventTap.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Support/UserDefaults.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>

#include <QCoroTask>

namespace {

using BenchDesktop::waitUntil;

// The desktop's tap with Unicode typing switched off: the text goes in by pasting.
class NoUnicodeTap final : public EventTap
{
public:
    explicit NoUnicodeTap(EventTap &inner) : m_inner(inner) { EventTap::setShared(this); }
    ~NoUnicodeTap() override { EventTap::setShared(&m_inner); }
    bool canPost() const override { return m_inner.canPost(); }
    bool post(const PostedKey &key) override { return key.text.isEmpty() && m_inner.post(key); }
    Shortcut pasteShortcut() const override { return m_inner.pasteShortcut(); }

private:
    EventTap &m_inner;
};

BenchDesktop::ZenityField *g_field = nullptr;
// What the replacer learns about the bench's field stays in memory: a run never changes the user's settings.
UserDefaults *g_store = nullptr;

const QString typed = QStringLiteral("Teh quick borwn fox jumsp over teh dgo ");   // 40 characters
const QString fixedText = QStringLiteral("The quick brown fox jumps over the dog! ");

void writeBack(benchmark::State &state, bool retypeOnly, bool paste)
{
    for (auto _ : state) {
        g_field->set(typed);
        std::optional<NoUnicodeTap> tap;
        if (paste)
            tap.emplace(EventTap::shared());
        QElapsedTimer timer;
        timer.start();
        const TextReplacer::Request request{.original = typed,
                                            .with = fixedText,
                                            .bundleID = QStringLiteral("org.example.bench"),
                                            .preferKeyboard = true,
                                            .retypeOnly = retypeOnly,
                                            .defaults = g_store};
        auto task = TextReplacer::replace(request);
        const bool landed = waitUntil([] { return g_field->value() == fixedText; }, 15000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QCoro::waitFor(std::move(task)); // the checks and the clipboard restore after the text landed
        if (!landed) {
            state.SkipWithError("the candidate did not land");
            break;
        }
    }
}

void BM_KeysRetype40(benchmark::State &state)
{
    writeBack(state, true, false);
}
BENCHMARK(BM_KeysRetype40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_KeysInPieces40(benchmark::State &state)
{
    writeBack(state, false, false);
}
BENCHMARK(BM_KeysInPieces40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

void BM_Paste40(benchmark::State &state)
{
    writeBack(state, true, true);
}
BENCHMARK(BM_Paste40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const auto platform = LinuxPlatform::install();
    if (!BenchDesktop::accessibilityReady())
        return 1;
    BenchDesktop::ZenityField field;
    if (!BenchDesktop::fieldReady(field))
        return 1;
    g_field = &field;
    UserDefaults store{QString()};
    g_store = &store;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_field = nullptr;
    g_store = nullptr;
    return 0;
}
