#include "X11Errors.h"

#include <X11/Xlib.h>
#include <mutex>

namespace X11Errors {

namespace {

std::mutex g_mutex;
QList<std::pair<Display *, Failure>> g_failures;

int record(Display *display, XErrorEvent *error)
{
    std::lock_guard lock(g_mutex);
    if (g_failures.size() >= 64)
        g_failures.removeFirst();
    g_failures.append({display, Failure{error->serial, error->request_code, error->error_code}});
    return 0;
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(record); });
}

QList<Failure> take(Display *display)
{
    std::lock_guard lock(g_mutex);
    QList<Failure> mine;
    for (auto it = g_failures.begin(); it != g_failures.end();) {
        if (it->first == display) {
            mine.append(it->second);
            it = g_failures.erase(it);
        } else {
            ++it;
        }
    }
    return mine;
}

} // namespace X11Errors
