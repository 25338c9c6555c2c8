#pragma once
// How the benchmarks wait for a press: in an event loop that sleeps until something happens, as the program's
// main thread does. A loop that polls and naps between passes would add its naps to every step that comes back
// to the main thread; one that spins would hide the wake-ups the program pays for.
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace BenchDesktop {

// Until the controller has finished its press (done) or the time is up.
template <typename Controller> void runLoopUntil(Controller &controller, const bool &done, int timeoutMs)
{
    if (done)
        return;
    QEventLoop loop;
    QObject::connect(&controller, &Controller::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace BenchDesktop
