// Time from starting the agent's process until its main loop answers a request, in a fresh home on the
// offscreen platform (a first launch: defaults created, login item registered, start-up sequence run).
#include "BuildConfig.h"
#include "Support/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

void BM_StartToMainLoop(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir home;
        const QString runtime = home.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        const QString socket =
            runtime + QLatin1Char('/') + QString::fromUtf8(BuildConfig::bundleIdentifier) + QStringLiteral("/instance");

        QProcess agent;
        agent.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        agent.start(QStringLiteral(VELLOQ_BINARY_DIR "/src/velloq"), {});
        // The answer comes from the main loop; until the socket exists the request fails at once.
        bool answered = false;
        while (!answered && timer.elapsed() < 20'000) {
            answered = SingleInstance::sendQuit(socket, 2000);
            if (!answered)
                QThread::usleep(200);
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        agent.waitForFinished(10'000);
        if (!answered || agent.exitCode() != 0) {
            state.SkipWithError("the agent did not answer or did not quit cleanly");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartToMainLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
