// A press as the running agent takes it, on a real desktop: Alt+Space pressed on the X server (XTest) and taken
// by the keyboard watch, the snapshot and the underline's boxes over AT-SPI from a zenity field, the underline
// and the capsule drawn as X windows, the token read from a GNOME Keyring over the Secret Service, and the
// candidate written back. The stand-in service runs on a thread of its own, so the moment a request reaches it
// does not wait for the agent's main thread. Timings per press: to the request's arrival ("request") and to
// the field holding the candidate ("fixed"), once written over AT-SPI and once with keys (zenity learnt as an
// application that takes keys only), and over AT-SPI in a GTK editor's text area (mousepad); "request_ms" is
// the mean time to the request in the fixing runs, "keyring" counts the keyring reads per press. Run inside
// the throw-away desktop:
//   tests/e2e/with-desktop.sh build/ci/bench/bench_PressDesktopBench
#include "BenchEventLoop.h"
#include "BenchZenityField.h"
#include "CloudStandin.h"
#include "Core/AppSettings.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/CloudKeychain.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Conversion/ConversionController.h"
#include "Core/Keychain.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "FakeLoginItem.h"
#include "Platform/Accessibility.h"
#include "Platform/SecretStore.h"
#include "Platform/Workspace.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Support/DebugLog.h"
#include "Support/L10n.h"
#include "Support/UserDefaults.h"
#include "UI/Overlays/CaretHUDOverlay.h"
#include "UI/Overlays/TargetUnderlineOverlay.h"
#include "TrackerServices.h"

#include <QApplication>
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

// Alt+Space on the X server, as a user presses it (defined at the end: X11's macros would clash above).
bool openServerKeyboard();
void pressTrigger();
void closeServerKeyboard();

const QString fieldText = QStringLiteral("Thanks, I will send teh wrold ");
const QString fixedText = QStringLiteral("Thanks, I will send the world ");

// Forwards to the keyring and counts its reads.
class CountingSecretStore final : public SecretStore
{
public:
    explicit CountingSecretStore(SecretStore &inner) : m_inner(inner) {}
    ReadResult read(const QString &service, const QString &account) override
    {
        ++reads;
        return m_inner.read(service, account);
    }
    Status update(const QString &service, const QString &account, const QByteArray &data) override
    {
        return m_inner.update(service, account, data);
    }
    Status add(const QString &service, const QString &account, const QByteArray &data) override
    {
        return m_inner.add(service, account, data);
    }
    Status remove(const QString &service, const QString &account) override { return m_inner.remove(service, account); }

    std::atomic<int> reads{0};

private:
    SecretStore &m_inner;
};

// A GNOME Keyring of this run, unlocked, on the desktop's session bus.
struct Keyring
{
    QProcess daemon;

    bool start()
    {
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!daemon.waitForStarted(5000))
            return false;
        daemon.write("bench-password");
        daemon.closeWriteChannel();
        return BenchDesktop::waitUntil(
            [] {
                return SecretStore::shared().read(QStringLiteral("bench"), QStringLiteral("probe")).status ==
                       SecretStore::Status::NotFound;
            },
            15000);
    }
    ~Keyring()
    {
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
};

// The stand-in on its own thread; it notes when a conversion request arrives.
struct ServiceThread
{
    QThread thread;
    std::unique_ptr<QObject> context = std::make_unique<QObject>(); // lives on the thread: calls through it run there
    std::unique_ptr<CloudStandin> standin;
    QElapsedTimer clock;
    std::atomic<qint64> arrivedNs{-1};
    QUrl baseUrl;
    QString token;

    ServiceThread()
    {
        thread.start();
        context->moveToThread(&thread);
        QMetaObject::invokeMethod(
            context.get(),
            [this] {
                standin = std::make_unique<CloudStandin>();
                standin->start();
                standin->route("POST", QStringLiteral("/api/convert"), [this](const QHttpServerRequest &request) {
                    arrivedNs = clock.nsecsElapsed();
                    QString text = QJsonDocument::fromJson(request.body()).object().value(QStringLiteral("text")).toString();
                    text.replace(QStringLiteral("teh wrold"), QStringLiteral("the world"));
                    return CloudStandin::Reply::json({{QStringLiteral("candidates"), QJsonArray{text}}});
                });
                baseUrl = standin->baseUrl();
                token = standin->issueToken(QStringLiteral("b@example.com"));
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServiceThread()
    {
        QMetaObject::invokeMethod(context.get(), [this] { standin.reset(); }, Qt::BlockingQueuedConnection);
        // Deleted on its thread as the thread ends.
        context.release()->deleteLater();
        thread.quit();
        thread.wait();
    }
};

struct Desktop
{
    std::unique_ptr<LinuxPlatform> platform;
    std::unique_ptr<Keyring> keyring;
    std::unique_ptr<CountingSecretStore> counting;
    std::unique_ptr<BenchDesktop::ZenityField> field;
    QString zenityId;
};
Desktop *g_desktop = nullptr;

// One controller over the real overlays, keyring and keyboard watch.
struct Rig
{
    Rig(bool keysOnly, BenchDesktop::ZenityField &field)
        : field(field)
        , settings(defaults, loginItem)
    {
        AppSettings::setShared(&settings);
        if (keysOnly)
            defaults.setStringList(QStringLiteral("keyboardOnlyBundleIDs"), {g_desktop->zenityId});
        CloudKeychain::standard().set(service.token, QStringLiteral("cloudToken"));
        environment = CloudEnvironment{&defaults, &CloudKeychain::standard(), service.baseUrl};
        account = std::make_unique<CloudAccount>(environment);
        vocabulary = std::make_unique<SharedVocabulary>(environment, *account);
        reporter = std::make_unique<ImproveReporter>(environment, dir.filePath(QStringLiteral("q.jsonl")));
        controller = std::make_unique<ConversionController>(ConversionController::Services{
            tracker, bridge, underline, hud, *account, *vocabulary, *reporter, settings, environment,
            Accessibility::shared(), Workspace::shared(), Clock::shared(), L10n::shared()});
        controller->start();
    }
    ~Rig()
    {
        controller.reset();
        AppSettings::setShared(nullptr);
    }

    // One press from the keyboard; false when the field did not end up fixed.
    bool press(qint64 &toRequestNs, qint64 &toFixedNs, int &keyringReads)
    {
        field.set(fieldText);
        bool done = false;
        const auto connection = QObject::connect(controller.get(), &ConversionController::finished, [&] { done = true; });
        qint64 triggerNs = -1;
        const auto seen = QObject::connect(&tracker, &TypingTracker::trigger, [&] { triggerNs = service.clock.nsecsElapsed(); });
        service.arrivedNs = -1;
        const int readsBefore = g_desktop->counting->reads;
        service.clock.start();
        pressTrigger();
        BenchDesktop::runLoopUntil(*controller, done, 10000);
        QObject::disconnect(connection);
        QObject::disconnect(seen);
        toTriggerNs += triggerNs;
        const bool fixed = done && BenchDesktop::waitUntil([this] { return field.value() == fixedText; }, 3000);
        toFixedNs = service.clock.nsecsElapsed();
        toRequestNs = service.arrivedNs;
        keyringReads = g_desktop->counting->reads - readsBefore;
        // A fresh conversion each time, not a cycle step.
        controller->userEdit(QStringLiteral("key 0"));
        return fixed && toRequestNs > 0;
    }

    BenchDesktop::ZenityField &field;
    // As the agent holds it.
    Keychain::KeepInMemory keptToken{QStringLiteral("cloudToken")};
    UserDefaults defaults{QString()};
    FakeLoginItem loginItem;
    AppSettings settings;
    ServiceThread service;
    CloudEnvironment environment;
    QTemporaryDir dir;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<SharedVocabulary> vocabulary;
    std::unique_ptr<ImproveReporter> reporter;
    TypingTracker tracker{installedTrackerServices(settings)};
    BrowserBridge bridge{0};
    TargetUnderlineOverlay underline;
    CaretHUDOverlay hud;
    std::unique_ptr<ConversionController> controller;
    qint64 toTriggerNs = 0; // summed over the presses
};

// A press the field did not take (the snapshot came back without the field's text, which happens now and then
// on a loaded machine) is pressed again and counted in "again"; its time is not counted.
void pressRepeatedly(benchmark::State &state, bool keysOnly, bool untilFixed,
                     BenchDesktop::ZenityField &field = *g_desktop->field)
{
    Rig rig(keysOnly, field);
    int keyringReads = 0;
    int again = 0;
    qint64 toRequestSum = 0;
    for (auto _ : state) {
        qint64 toRequest = 0, toFixed = 0;
        int tries = 0;
        while (!rig.press(toRequest, toFixed, keyringReads) && ++tries < 3)
            ++again;
        if (tries == 3) {
            fprintf(stderr, "%s\n", qPrintable(DebugLog::tail().right(3000)));
            state.SkipWithError("three presses in a row did not fix the field");
            break;
        }
        state.SetIterationTime(double(untilFixed ? toFixed : toRequest) / 1e9);
        toRequestSum += toRequest;
    }
    state.counters["request_ms"] = benchmark::Counter(double(toRequestSum) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["keyring"] = keyringReads;
    state.counters["again"] = again;
    // From the press to the trigger reaching the controller; the rest is the controller's.
    state.counters["trigger_ms"] = benchmark::Counter(double(rig.toTriggerNs) / 1e6, benchmark::Counter::kAvgIterations);
    if (qEnvironmentVariableIsSet("VELLOQ_BENCH_LOG"))
        fprintf(stderr, "%s\n", qPrintable(DebugLog::tail().right(4000)));
}

void BM_PressToRequest(benchmark::State &state)
{
    pressRepeatedly(state, false, false);
}
BENCHMARK(BM_PressToRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PressToFixedOverAtSpi(benchmark::State &state)
{
    pressRepeatedly(state, false, true);
}
BENCHMARK(BM_PressToFixedOverAtSpi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PressToFixedWithKeys(benchmark::State &state)
{
    pressRepeatedly(state, true, true);
}
BENCHMARK(BM_PressToFixedWithKeys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

// Last: the editor's window takes the focus from zenity's for as long as it is open.
void BM_PressToFixedOverAtSpiInGtkEditor(benchmark::State &state)
{
    BenchDesktop::ZenityField editor;
    editor.program = QStringLiteral("mousepad");
    editor.arguments = {QStringLiteral("--disable-server")};
    editor.role = AXRole::TextArea;
    if (!BenchDesktop::fieldReady(editor)) {
        state.SkipWithError("the GTK editor's text area never showed up focused");
        return;
    }
    pressRepeatedly(state, false, true, editor);
}
BENCHMARK(BM_PressToFixedOverAtSpiInGtkEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Desktop desktop;
    // The keyring before the platform, which takes the secret store the session offers.
    desktop.keyring = std::make_unique<Keyring>();
    desktop.platform = LinuxPlatform::install();
    if (!desktop.keyring->start()) {
        fprintf(stderr, "no keyring came up on the session bus\n");
        return 1;
    }
    if (!BenchDesktop::accessibilityReady())
        return 1;
    desktop.counting = std::make_unique<CountingSecretStore>(SecretStore::shared());
    SecretStore::setShared(desktop.counting.get());
    if (!openServerKeyboard()) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    desktop.field = std::make_unique<BenchDesktop::ZenityField>();
    if (!BenchDesktop::fieldReady(*desktop.field))
        return 1;
    const auto front = Workspace::shared().frontmostApplication();
    desktop.zenityId = front ? front->bundleIdentifier : QString();
    g_desktop = &desktop;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    desktop.field.reset();
    SecretStore::setShared(nullptr);
    closeServerKeyboard();
    return 0;
}

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

Display *g_display = nullptr;

bool openServerKeyboard()
{
    g_display = XOpenDisplay(nullptr);
    return g_display != nullptr;
}

void pressTrigger()
{
    const unsigned alt = XKeysymToKeycode(g_display, XK_Alt_L);
    const unsigned space = XKeysymToKeycode(g_display, XK_space);
    XTestFakeKeyEvent(g_display, alt, True, CurrentTime);
    XTestFakeKeyEvent(g_display, space, True, CurrentTime);
    XTestFakeKeyEvent(g_display, space, False, CurrentTime);
    XTestFakeKeyEvent(g_display, alt, False, CurrentTime);
    XFlush(g_display);
}

void closeServerKeyboard()
{
    XCloseDisplay(g_display);
}

} // namespace
