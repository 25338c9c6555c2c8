#include "AtSpiConnection.h"

#include <atspi/atspi.h>
#include <chrono>

struct AtSpiConnection::Job
{
    std::function<void()> work;
    int timeoutMs = 1000;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
};

namespace {

// libatspi keeps its process-wide state (bus connection, caches) once per process: only one connection
// thread may own it.
std::atomic<bool> g_inUse{false};

constexpr int focusRoleTimeoutMs = 200;

} // namespace

std::shared_ptr<AtSpiConnection> AtSpiConnection::create()
{
    // The last reference may go inside a job on the connection thread itself, which cannot join
    // itself: the connection is then taken down from a thread of its own.
    return std::shared_ptr<AtSpiConnection>(new AtSpiConnection, [](AtSpiConnection *connection) {
        if (connection->isConnectionThread())
            std::thread([connection] { delete connection; }).detach();
        else
            delete connection;
    });
}

AtSpiConnection::AtSpiConnection()
{
    if (g_inUse.exchange(true))
        return;
    m_thread = std::thread([this] { threadMain(); });
    std::unique_lock lock(m_startMutex);
    m_started.wait(lock, [this] { return m_ready; });
}

AtSpiConnection::~AtSpiConnection()
{
    if (!m_thread.joinable())
        return;
    if (m_loop) {
        g_main_context_invoke(
            m_context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop *>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop);
    }
    m_thread.join();
    g_inUse = false;
}

void AtSpiConnection::threadMain()
{
    m_context = g_main_context_new();
    g_main_context_push_thread_default(m_context);
    // atspi_init() attaches the bus to the default context (the main thread's, under Qt); moving it here
    // afterwards keeps every libatspi dispatch on this thread.
    const bool initialised = atspi_init() >= 0 && atspi_get_a11y_bus() != nullptr;
    if (initialised)
        atspi_set_main_context(m_context);
    AtspiEventListener *listener = nullptr;
    if (initialised) {
        atspi_set_timeout(1000, 1000);
        listener = atspi_event_listener_new(&AtSpiConnection::onFocusEvent, this, nullptr);
        GError *error = nullptr;
        if (!atspi_event_listener_register(listener, "object:state-changed:focused", &error))
            g_clear_error(&error);
        m_loop = g_main_loop_new(m_context, FALSE);
    }
    {
        std::lock_guard lock(m_startMutex);
        m_available = initialised;
        m_ready = true;
    }
    m_started.notify_all();
    if (!initialised) {
        g_main_context_pop_thread_default(m_context);
        return;
    }

    g_main_loop_run(m_loop);

    GError *error = nullptr;
    atspi_event_listener_deregister(listener, "object:state-changed:focused", &error);
    g_clear_error(&error);
    g_object_unref(listener);
    if (m_focused)
        g_object_unref(m_focused);
    m_focused = nullptr;
    // Let the last releases and replies go through before the context goes.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    g_main_loop_unref(m_loop);
    m_loop = nullptr;
    g_main_context_pop_thread_default(m_context);
}

void AtSpiConnection::onFocusEvent(AtspiEvent *event, void *data)
{
    auto *self = static_cast<AtSpiConnection *>(data);
    if (event->detail1 != 1 || !event->source) {
        if (event->source && event->source == self->m_focused) {
            g_object_unref(self->m_focused);
            self->m_focused = nullptr;
            self->m_focusIsSecret = false;
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
        return;
    }
    if (self->m_focused)
        g_object_unref(self->m_focused);
    self->m_focused = static_cast<AtspiAccessible *>(g_object_ref(event->source));
    self->adopt(self->m_focused);
    // A window that is going away may still send focus events; its role must not stall the thread.
    atspi_set_timeout(focusRoleTimeoutMs, focusRoleTimeoutMs);
    GError *error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(self->m_focused, &error);
    const bool known = !error && role != ATSPI_ROLE_INVALID;
    g_clear_error(&error);
    atspi_set_timeout(1000, 1000);
    // An element that cannot say what it is may be a password field: keep typing out of the buffer until
    // the next focus event tells more.
    self->m_focusIsSecret = !known || role == ATSPI_ROLE_PASSWORD_TEXT;
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtSpiConnection::adopt(AtspiAccessible *accessible) const
{
    if (!accessible || !m_context)
        return;
    AtspiApplication *application = accessible->parent.app;
    // Attaching to the context it already runs in changes nothing.
    if (application && application->bus)
        atspi_dbus_connection_setup_with_g_main(application->bus, m_context);
}

AtspiAccessible *AtSpiConnection::lastFocused() const
{
    return m_focused ? static_cast<AtspiAccessible *>(g_object_ref(m_focused)) : nullptr;
}

bool AtSpiConnection::run(std::function<void()> work, int timeoutMs)
{
    if (!m_available)
        return false;
    timeoutMs = qBound(1, timeoutMs, 60000);
    if (isConnectionThread()) {
        atspi_set_timeout(timeoutMs, timeoutMs);
        work();
        return true;
    }
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->timeoutMs = timeoutMs;
    auto *carried = new std::shared_ptr<Job>(job);
    g_main_context_invoke_full(
        m_context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            const std::shared_ptr<Job> &job = *static_cast<std::shared_ptr<Job> *>(data);
            {
                std::lock_guard lock(job->mutex);
                if (job->abandoned)
                    return G_SOURCE_REMOVE;
            }
            atspi_set_timeout(job->timeoutMs, job->timeoutMs);
            job->work();
            {
                std::lock_guard lock(job->mutex);
                job->done = true;
            }
            job->finished.notify_all();
            return G_SOURCE_REMOVE;
        },
        carried, [](gpointer data) { delete static_cast<std::shared_ptr<Job> *>(data); });

    // The bus itself gives up after the time-out; the slack covers the hand-over between threads.
    std::unique_lock lock(job->mutex);
    const bool done = job->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs + 250),
                                             [&] { return job->done; });
    if (!done)
        job->abandoned = true;
    return done;
}

void AtSpiConnection::release(AtspiAccessible *accessible)
{
    if (!accessible)
        return;
    if (!m_available || isConnectionThread() || !m_loop) {
        g_object_unref(accessible);
        return;
    }
    g_main_context_invoke_full(
        m_context, G_PRIORITY_DEFAULT,
        [](gpointer object) -> gboolean {
            g_object_unref(object);
            return G_SOURCE_REMOVE;
        },
        accessible, nullptr);
}
