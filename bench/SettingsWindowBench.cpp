// The settings window on the offscreen platform: opening it to its first paint, and switching tabs.
#include "CloudMemoryKeychain.h"
#include "Core/AppSettings.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/CloudEnvironment.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Cloud/TesterMode.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "FakeEventTap.h"
#include "FakeLoginItem.h"
#include "Support/L10n.h"
#include "Support/UserDefaults.h"
#include "UI/Settings/SettingsRouter.h"
#include "UI/Settings/SettingsWindowController.h"
#include "TrackerServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace {

// Times two waits in the settings window: opening it and switching tabs. Each benchmark builds one
// Services and then a SettingsWindowController over its members; declared second, the controller
// is destroyed first, while those members still exist. Painting goes through repaint(), which
// draws before it returns, and old widgets are deleted while the timer is paused. The fields are
// built in declaration order, which matters because later ones take earlier ones.
struct Services
{
    Services()
    {
        // Published only once the members exist; the destructor body withdraws it before they are
        // destroyed, so the shared pointer does not outlive settings.
        AppSettings::setShared(&settings);
        vocabulary.setTerms({QStringLiteral("Velloq"), QStringLiteral("Kubernetes"), QStringLiteral("Hunspell")});
    }
    ~Services() { AppSettings::setShared(nullptr); }

    SettingsServices services()
    {
        SettingsServices s{settings, l10n, router, vocabulary, tester, tracker, tap};
        s.account = &account;
        return s;
    }

    UserDefaults defaults{QString()};
    FakeLoginItem loginItem;
    FakeEventTap tap;
    CloudMemoryKeychain keychain;
    CloudEnvironment environment{&defaults, &keychain, QUrl(QStringLiteral("http://127.0.0.1:9"))};
    AppSettings settings{defaults, loginItem};
    L10n l10n{defaults};
    CloudAccount account{environment};
    SharedVocabulary vocabulary{environment, account};
    TesterMode tester{environment};
    TypingTracker tracker{installedTrackerServices(settings)};
    SettingsRouter router;
};

// From the menu's "Settings…" to the window's first paint, then closed again (a new window each time).
void BM_OpenToFirstPaint(benchmark::State &state)
{
    Services s;
    SettingsWindowController controller(s.services());
    for (auto _ : state) {
        controller.show();
        controller.window()->repaint();
        state.PauseTiming();
        controller.window()->close();
        // No event loop runs here, so deleteLater() requests would pile up from one iteration to
        // the next. Naming DeferredDelete delivers them now, off the clock.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// A click on another tab: the old content goes, the new one is built, laid out and painted.
void BM_TabSwitch(benchmark::State &state)
{
    Services s;
    SettingsWindowController controller(s.services());
    controller.show();
    controller.window()->repaint();
    bool general = true;
    for (auto _ : state) {
        // Flipped before use, so the iterations select dictionary, general, dictionary and so on,
        // and each one asks for a different tab than the one before.
        general = !general;
        s.router.setSelectedTab(general ? SettingsTab::general : SettingsTab::dictionary);
        controller.window()->repaint();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    controller.window()->close();
}

} // namespace

BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
