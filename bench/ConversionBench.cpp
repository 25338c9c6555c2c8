// One trigger through the conversion controller on the fakes: from the press to the request reaching the
// stand-in (the local work: snapshot of a 600-character field, cutting, highlight, body), and from the press to
// the candidate standing in the field (the stand-in answers on loopback at once).
#include "BenchEventLoop.h"
#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "Core/AppSettings.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Conversion/ConversionController.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "FakeCaretHUD.h"
#include "FakeDesktop.h"
#include "FakeEventTap.h"
#include "FakeInputSources.h"
#include "FakeKeyboard.h"
#include "FakeLoginItem.h"
#include "FakeTargetUnderline.h"
#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"
#include "Support/L10n.h"
#include "Support/UserDefaults.h"
#include "TrackerServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A whole conversion set-up in one object. The environment and the request handler keep pointers
// into it, so it has to stay where it was built. Members are initialised in the order of their
// declaration and destroyed in reverse, which makes that order part of the design.
struct Rig
{
    // Both initialisers take references to members declared further up (defaults and loginItem,
    // tap and desktop); moving settings or keyboard above them would hand over objects not yet
    // built.
    Rig() : settings(defaults, loginItem), keyboard(tap, desktop)
    {
        AppSettings::setShared(&settings);
        standin.start();
        keychain.items.insert(QStringLiteral("cloudToken"), standin.issueToken(QStringLiteral("b@example.com")));
        environment = CloudEnvironment{&defaults, &keychain, standin.baseUrl()};
        // The handler only stamps the arrival, on the clock that press() starts, and answers with
        // one fixed candidate. That stamp separates the local work from the round trip and the
        // writing.
        standin.route("POST", QStringLiteral("/api/convert"), [this](const QHttpServerRequest &) {
            requestAtNs = clock.nsecsElapsed();
            return CloudStandin::Reply::json({{QStringLiteral("candidates"), QJsonArray{QStringLiteral("Fixed run.")}}});
        });
        account = std::make_unique<CloudAccount>(environment);
        vocabulary = std::make_unique<SharedVocabulary>(environment, *account);
        reporter = std::make_unique<ImproveReporter>(environment, dir.filePath(QStringLiteral("q.jsonl")));
        controller = std::make_unique<ConversionController>(ConversionController::Services{
            tracker, bridge, underline, hud, *account, *vocabulary, *reporter, settings, environment,
            Accessibility::shared(), Workspace::shared(), Clock::shared(), L10n::shared()});
        controller->start();
        // The sentence has 58 characters, so the loop stops at 638 and the cut leaves 590: ten
        // whole sentences and ten characters of an eleventh. The nine characters added after it
        // make 599, with the Latin words to be fixed right before the caret.
        QString text;
        while (text.size() < 590)
            text += QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. ");
        fieldText = text.left(590) + QStringLiteral(" teh run ");
        node = desktop.focusField(fieldText);
        QCoreApplication::processEvents();
    }
    // Runs before the members are destroyed, so the shared pointer never refers to settings that
    // are gone.
    ~Rig() { AppSettings::setShared(nullptr); }

    // One press; false when it did not end with the candidate in the field.
    bool press(qint64 &toRequestNs, qint64 &toWrittenNs)
    {
        {
            // Puts back the original text and caret, since the press before left its candidate in
            // the field. The block releases the lock before the trigger, whose work goes through
            // the same node.
            QMutexLocker lock(&desktop.mutex());
            node->value = fieldText;
            node->selection = FakeDesktop::Range{fieldText.size(), 0};
        }
        bool done = false;
        // Connected before the trigger, so a press that finishes inside that call is noticed too;
        // runLoopUntil then sees done already set and returns without entering a loop.
        const auto connection = QObject::connect(controller.get(), &ConversionController::finished, [&] { done = true; });
        // Stays at -1 if no request arrives, which lets the check at the end tell a press that
        // finished without asking the service.
        requestAtNs = -1;
        clock.start();
        controller->trigger(49, EventTap::optionFlag, TextRun::Scope::Run);
        BenchDesktop::runLoopUntil(*controller, done, 10000);
        if (!done)
            return false;
        toWrittenNs = clock.nsecsElapsed();
        toRequestNs = requestAtNs;
        QObject::disconnect(connection);
        // A fresh conversion each time, not a cycle step.
        controller->userEdit(QStringLiteral("key 0"));
        QMutexLocker lock(&desktop.mutex());
        // The candidate has no space at its end, but the field had one after the run. Finding
        // "Fixed run. " therefore shows that only the words were replaced and the space behind
        // them was kept.
        return requestAtNs > 0 && node->value && node->value->endsWith(QStringLiteral("Fixed run. "));
    }

    FakeDesktop desktop;
    FakeEventTap tap;
    FakeInputSources sources;
    UserDefaults defaults{QString()};
    FakeLoginItem loginItem;
    AppSettings settings;
    FakeKeyboard keyboard;
    CloudMemoryKeychain keychain;
    CloudStandin standin;
    CloudEnvironment environment;
    QTemporaryDir dir;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<SharedVocabulary> vocabulary;
    std::unique_ptr<ImproveReporter> reporter;
    TypingTracker tracker{installedTrackerServices(settings)};
    BrowserBridge bridge{0};
    FakeTargetUnderline underline;
    FakeCaretHUD hud;
    // Declared after the services it refers to, so it is destroyed before them.
    std::unique_ptr<ConversionController> controller;
    FakeDesktop::NodePtr node;
    QString fieldText;
    QElapsedTimer clock;
    qint64 requestAtNs = -1;
};

// One timing per press: up to the request, or up to the candidate in the field.
void pressRepeatedly(benchmark::State &state, bool untilWritten)
{
    // One rig serves all presses of a repetition; building it is not part of any reported time.
    Rig rig;
    for (auto _ : state) {
        qint64 toRequest = 0, toWritten = 0;
        if (!rig.press(toRequest, toWritten)) {
            state.SkipWithError("the press did not write the candidate");
            break;
        }
        // The library expects seconds: 250,000 ns becomes 0.00025 and is shown as 250
        // microseconds. Both benchmarks make the complete press and differ only in which of the
        // two stamps they report.
        state.SetIterationTime(double(untilWritten ? toWritten : toRequest) / 1e9);
    }
}

void BM_TriggerToRequest(benchmark::State &state)
{
    pressRepeatedly(state, false);
}
// Manual time keeps the resetting of the field and the final check in press() out of the result.
// Each repetition averages 200 presses, and only the statistics over the five repetitions are
// printed.
BENCHMARK(BM_TriggerToRequest)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TriggerToCandidateWritten(benchmark::State &state)
{
    pressRepeatedly(state, true);
}
BENCHMARK(BM_TriggerToCandidateWritten)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, because Qt chooses its platform plugin there; with this
    // one no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
