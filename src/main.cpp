#include "AppDelegate.h"
#include "BuildConfig.h"
#include "Core/Cloud/CrashCapture.h"
#include "Core/Cloud/TesterLogCapture.h"
#include "Support/DebugLog.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Support/InstanceLock.h"
#include "Support/SingleInstance.h"

#include <QAction>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <functional>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}

// SIGTERM and SIGINT end the agent the way the Quit item does.
void routeTerminationSignalsTo(QObject *context, std::function<void()> quit)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [quit = std::move(quit)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &byte, 1);
        quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// The sign-in callback URL the desktop passes (Exec=velloq %u); options are the toolkit's.
QString urlArgument(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' && std::strchr(argv[i], ':'))
            return QString::fromLocal8Bit(argv[i]);
    }
    return {};
}

// The agent holding the lock may not listen yet: it is still starting.
bool handUrlToStartingInstance(const QString &socketPath, const QString &url)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (SingleInstance::sendUrl(socketPath, url, 1000))
            return true;
        ::usleep(100'000);
    }
    return false;
}

// A second start that cannot give its URL to the running agent says so instead of ending silently.
int handOverFailed(const QString &refusal)
{
    const QByteArray why = refusal.isEmpty() ? QByteArrayLiteral("the running agent did not take it")
                                             : QByteArrayLiteral("it ") + refusal.toUtf8();
    const QByteArray line = "Velloq: the address cannot be handed to the running agent: " + why + ".\n";
    std::fputs(line.constData(), stderr);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // A running agent takes the URL; a second agent is never started beside it.
    const QString socketPath = SingleInstance::defaultSocketPath();
    const QString url = urlArgument(argc, argv);
    // Such a URL is refused before it is sent, so waiting for the agent to take it would be in vain.
    const QString refusal = url.isEmpty() ? QString() : SingleInstance::urlRefusal(url);
    if (!url.isEmpty() && refusal.isEmpty() && SingleInstance::sendUrl(socketPath, url))
        return 0;
    if ((url.isEmpty() || !refusal.isEmpty()) && SingleInstance::isRunning(socketPath)) {
        if (!url.isEmpty())
            return handOverFailed(refusal);
        std::fputs("Velloq is already running.\n", stderr);
        return 0;
    }
    // Of agents started at once only the first goes on; the others write nothing, not even the settings file.
    const InstanceLock instanceLock(socketPath);
    if (instanceLock.state() == InstanceLock::State::HeldByAnother) {
        if (url.isEmpty()) {
            std::fputs("Velloq is already running.\n", stderr);
            return 0;
        }
        if (!refusal.isEmpty() || !handUrlToStartingInstance(socketPath, url))
            return handOverFailed(refusal);
        return 0;
    }

    // Crashes and the process's own log records are caught from the first moment on.
    CrashCapture::install(CrashCapture::defaultDirectory());
    TesterLogCapture::install();

    for (const AppDelegate::Step &step : AppDelegate::entrySteps())
        step.run();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloq"));
    QApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::version));
    QApplication::setDesktopFileName(QStringLiteral("velloq"));
    // An agent: no window of its own, no taskbar entry; it ends only through Quit.
    QApplication::setQuitOnLastWindowClosed(false);

    // The desktop backend replaces the interfaces' defaults for the life of the event loop.
    const std::unique_ptr<LinuxPlatform> platform = LinuxPlatform::install();

    SingleInstance instance(socketPath);
    switch (instance.listen()) {
    case SingleInstance::ListenResult::Listening:
        break;
    case SingleInstance::ListenResult::AlreadyRunning:
        // Lost a start-up race against another instance.
        if (!url.isEmpty() && (!refusal.isEmpty() || !SingleInstance::sendUrl(socketPath, url)))
            return handOverFailed(refusal);
        return 0;
    case SingleInstance::ListenResult::Unavailable:
        // Runs on, without receiving callbacks from later starts.
        break;
    }

    // Made after the desktop backend and gone before it: the typing tracker it owns stops the backend's tap.
    AppDelegate delegate(&instance);
    const auto quit = [&delegate] {
        if (delegate.quitAction())
            delegate.quitAction()->trigger();
        else
            QCoreApplication::quit();
    };
    QObject::connect(&instance, &SingleInstance::quitRequested, &delegate, quit);
    routeTerminationSignalsTo(&delegate, quit);
    // Launching has finished once the main loop runs; a URL given at a cold start arrives after that.
    QTimer::singleShot(0, &delegate, [&delegate, url] {
        delegate.applicationDidFinishLaunching();
        if (!url.isEmpty())
            delegate.handleUrlOpen(url);
    });
    const int status = QApplication::exec();
    DebugLog::log(QStringLiteral("app: quit"));
    return status;
}
