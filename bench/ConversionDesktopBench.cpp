// One trigger through the conversion controller against a real GTK field over AT-SPI: from the press to the
// request reaching the stand-in, on a 600-character field, and how many accessibility requests the snapshot
// and the highlight make on the way ("requests"), and how many of them had to go to the bus ("bus"; the
// rest were answered from what the backend already knew). Run inside the throw-away desktop:
//   tests/e2e/with-desktop.sh build/ci/bench/bench_ConversionDesktopBench
#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "Core/AppSettings.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Conversion/ConversionController.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "FakeCaretHUD.h"
#include "FakeTargetUnderline.h"
#include "BenchZenityField.h"
#include "Platform/Accessibility.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Platform/Workspace.h"
#include "Support/DebugLog.h"
#include "Support/L10n.h"
#include "Support/UserDefaults.h"
#include "TrackerServices.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>

namespace {

using BenchDesktop::waitUntil;

// Forwards to the desktop's accessibility and counts the requests (each is at least one bus round trip).
class CountingAccessibility final : public Accessibility
{
public:
    // Keeps only a reference: the wrapped object must outlive this one and must not be this one,
    // or every call would forward to itself without end.
    explicit CountingAccessibility(Accessibility &inner) : m_inner(inner) {}
    bool isProcessTrusted(bool prompt) override { return m_inner.isProcessTrusted(prompt); }
    Element systemWideElement() override { return m_inner.systemWideElement(); }
    Element applicationElement(qint64 processId) override
    {
        // Counted before forwarding, so a request that fails or is answered from memory counts as
        // well. The trust check, the system-wide element, the timeout and the pause are passed on
        // uncounted.
        ++requests;
        return m_inner.applicationElement(processId);
    }
    void setMessagingTimeout(const Element &element, double seconds) override { m_inner.setMessagingTimeout(element, seconds); }
    Value attribute(const Element &element, const QString &name) override
    {
        ++requests;
        return m_inner.attribute(element, name);
    }
    Value parameterizedAttribute(const Element &element, const QString &name, const Value &parameter) override
    {
        ++requests;
        return m_inner.parameterizedAttribute(element, name, parameter);
    }
    bool setAttribute(const Element &element, const QString &name, const Value &value) override
    {
        ++requests;
        return m_inner.setAttribute(element, name, value);
    }
    std::optional<bool> isAttributeSettable(const Element &element, const QString &name) override
    {
        ++requests;
        return m_inner.isAttributeSettable(element, name);
    }
    void pause(int milliseconds) override { m_inner.pause(milliseconds); }

    // Atomic because the snapshot is read on a pool thread, while the benchmark takes its readings
    // on the main thread.
    std::atomic<int> requests{0};

private:
    Accessibility &m_inner;
};

CountingAccessibility *g_counting = nullptr;
// The backend beneath the counter. Its own tally tells how many of the counted requests really
// went to the bus, so the two figures are read side by side.
AtSpiAccessibility *g_atSpi = nullptr;

BenchDesktop::ZenityField *g_field = nullptr;

// Gives 599 characters: 590 of Cyrillic text, cut wherever that falls, and nine for the misspelt
// Latin words with the spaces around them.
QString sixHundred()
{
    QString text;
    while (text.size() < 590)
        text += QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. ");
    return text.left(590) + QStringLiteral(" teh run ");
}

void BM_SnapshotOfSixHundred(benchmark::State &state)
{
    // The write goes through the counter too, but it happens before the first reading is taken and
    // so stays out of the differences below.
    g_field->set(sixHundred());
    int requests = 0;
    quint64 bus = 0;
    for (auto _ : state) {
        const int before = g_counting->requests;
        const quint64 busBefore = g_atSpi->busRequests();
        const FocusedText::Snapshot snapshot = BenchDesktop::offTheMainThread([] { return FocusedText::read(); });
        // The pool thread has finished by now, so the difference covers the whole read. It is
        // assigned, not added up: the reported counters are those of the last iteration, not a sum
        // or an average over them.
        requests = g_counting->requests - before;
        bus = g_atSpi->busRequests() - busBefore;
        if (!snapshot.preceding) {
            state.SkipWithError("the snapshot did not read the field");
            break;
        }
    }
    state.counters["requests"] = requests;
    state.counters["bus"] = double(bus);
}
BENCHMARK(BM_SnapshotOfSixHundred)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TriggerToRequestOverAtSpi(benchmark::State &state)
{
    AppSettings &settings = AppSettings::shared();
    // Switched on here so that the presses do not depend on what the shared settings happen to
    // hold.
    settings.setConversionEnabled(true);
    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    CloudStandin standin;
    standin.start();
    keychain.items.insert(QStringLiteral("cloudToken"), standin.issueToken(QStringLiteral("b@example.com")));
    // Holds the addresses of the two locals above, which must therefore outlive everything built
    // from it.
    const CloudEnvironment environment{&defaults, &keychain, standin.baseUrl()};
    QElapsedTimer clock;
    qint64 requestAtNs = -1;
    int requestsBeforeService = 0;
    quint64 busBeforeService = 0;
    standin.route("POST", QStringLiteral("/api/convert"), [&](const QHttpServerRequest &request) {
        // The time is taken first, so that reading the counters is not measured. Both counters are
        // noted at this moment too, which leaves out any request made after the service was
        // reached, such as those of handling the answer.
        requestAtNs = clock.nsecsElapsed();
        requestsBeforeService = g_counting->requests;
        busBeforeService = g_atSpi->busRequests();
        // Echo the run: nothing to write, so every press starts from the same field.
        const QJsonValue text = QJsonDocument::fromJson(request.body()).object().value(QStringLiteral("text"));
        return CloudStandin::Reply::json({{QStringLiteral("candidates"), QJsonArray{text}}});
    });
    QTemporaryDir dir;
    CloudAccount account(environment);
    SharedVocabulary vocabulary(environment, account);
    ImproveReporter reporter(environment, dir.filePath(QStringLiteral("q.jsonl")));
    TypingTracker tracker(installedTrackerServices(settings));
    BrowserBridge bridge{0};
    FakeTargetUnderline underline;
    FakeCaretHUD hud;
    // Built last, so it is destroyed before the services it refers to.
    ConversionController controller(ConversionController::Services{tracker, bridge, underline, hud, account, vocabulary,
                                                                    reporter, settings, environment,
                                                                    Accessibility::shared(), Workspace::shared(),
                                                                    Clock::shared(), L10n::shared()});
    // Once is enough, because the echoed candidate equals the text that was sent and leaves the
    // field unchanged. The caret stays behind the final space, where the run is looked for.
    g_field->set(sixHundred());
    int perPress = 0;
    quint64 busPerPress = 0;
    for (auto _ : state) {
        bool done = false;
        const auto connection = QObject::connect(&controller, &ConversionController::finished, [&] { done = true; });
        requestAtNs = -1;
        // Both counts are read before the clock starts, so that only the press itself is timed.
        const int before = g_counting->requests;
        const quint64 busBefore = g_atSpi->busRequests();
        clock.start();
        controller.trigger(49, 0x80000, TextRun::Scope::Run);
        // The time needed is known once the request arrives, but the loop runs until the
        // controller reports its end; otherwise the next trigger would meet a press still in
        // progress.
        BenchDesktop::runLoopUntil(controller, done, 10000);
        // Two failures meet here: a press that never ended within ten seconds, and one that ended
        // without sending a request, which leaves the stamp at -1. The end of the log goes to
        // stderr, since the error text alone cannot tell them apart.
        if (!done || requestAtNs < 0) {
            fprintf(stderr, "%s\n", qPrintable(DebugLog::tail().right(3000)));
            state.SkipWithError("the press did not reach the service");
            break;
        }
        QObject::disconnect(connection);
        // Reports an edit by the user, which ends the conversion just made; without it the next
        // trigger would be a cycle step through its candidates instead of a new request.
        controller.userEdit(QStringLiteral("key 0"));
        // With 120 requests counted before the trigger and 150 when the service was reached, the
        // press cost 30. As with the snapshot, the last press is the one reported.
        perPress = requestsBeforeService - before;
        busPerPress = busBeforeService - busBefore;
        // Replaces the loop's own timing: 25,000,000 ns becomes 0.025 s, shown as 25 ms. The
        // answer and everything after it are left out.
        state.SetIterationTime(double(requestAtNs) / 1e9);
    }
    state.counters["requests"] = perPress;
    state.counters["bus"] = double(busPerPress);
}
BENCHMARK(BM_TriggerToRequestOverAtSpi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    // Set before the application and the settings are used, so that data files go to the temporary
    // folder, which is declared first and removed last.
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const auto platform = LinuxPlatform::install();
    if (!BenchDesktop::accessibilityReady())
        return 1;
    // Takes the installed backend while it is still the shared one. From the next line on,
    // whatever asks for the shared accessibility goes through the counter, the field's own helper
    // functions included.
    CountingAccessibility counting(Accessibility::shared());
    Accessibility::setShared(&counting);
    g_counting = &counting;
    g_atSpi = platform->accessibility();
    BenchDesktop::ZenityField field;
    if (!BenchDesktop::fieldReady(field))
        return 1;
    g_field = &field;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The counter is a local of main, so the backend is made the shared object again before the
    // counter is destroyed.
    Accessibility::setShared(platform->accessibility());
    return 0;
}
