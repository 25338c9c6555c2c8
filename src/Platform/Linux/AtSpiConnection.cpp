#include "AtSpiConnection.h"

#include <atspi/atspi.h>
#include <chrono>
#include <dbus/dbus.h>

struct AtSpiConnection::Move
{
    enum class State { pending, running, finished, cancelled };
    DBusConnection *bus = nullptr;
    GMainContext *target = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::pending;
};

struct AtSpiConnection::Job
{
    std::function<void()> work;
    AtSpiConnection *connection = nullptr;
    bool callerOwnsMainContext = false;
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

// Leaves the source to the context, which drops it once it has run.
void attachOnce(SourceRef source, GMainContext *context)
{
    g_source_attach(source.get(), context);
}

// How long the connection thread waits for the main thread's loop to move a connection over.
constexpr int moveWaitMs = 200;

// Tells each connection thread's own moves apart from those of an earlier one in the same process.
std::atomic<std::uintptr_t> g_nextId{1};

// Marks, on each application connection, the connection thread it was moved to.
dbus_int32_t adoptedSlot()
{
    static const dbus_int32_t slot = [] {
        dbus_int32_t allocated = -1;
        return dbus_connection_allocate_data_slot(&allocated) ? allocated : -1;
    }();
    return slot;
}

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

AtSpiConnection::AtSpiConnection() : m_id(g_nextId.fetch_add(1))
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
    Unref<AtspiEventListener> listener;
    if (initialised) {
        atspi_set_timeout(callTimeoutMs, callTimeoutMs);
        listener.reset(atspi_event_listener_new(&AtSpiConnection::onFocusEvent, this, nullptr));
        HeldError error;
        atspi_event_listener_register(listener.get(), "object:state-changed:focused", error);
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

    // An application that had the focus before this program started sends no focus event until the focus
    // moves: look for the focused element once the loop runs.
    SourceRef initialFocus(g_idle_source_new());
    g_source_set_callback(
        initialFocus.get(),
        [](gpointer data) -> gboolean {
            static_cast<AtSpiConnection *>(data)->readCurrentFocus();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    attachOnce(std::move(initialFocus), m_context);

    g_main_loop_run(m_loop);

    {
        HeldError error;
        atspi_event_listener_deregister(listener.get(), "object:state-changed:focused", error);
    }
    listener.reset();
    if (m_learnSource) {
        g_source_destroy(m_learnSource.get());
        m_learnSource.reset();
    }
    cancelLeave();
    forgetFocusContext();
    m_focused.reset();
    // Let the last releases and replies go through before the context goes.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    g_main_loop_unref(m_loop);
    m_loop = nullptr;
    g_main_context_pop_thread_default(m_context);
}

void AtSpiConnection::adopt(AtspiAccessible *accessible) const
{
    if (!accessible || !m_context)
        return;
    AtspiApplication *application = accessible->parent.app;
    if (!application || !application->bus)
        return;
    DBusConnection *bus = application->bus;
    void *const ours = reinterpret_cast<void *>(m_id);
    if (adoptedSlot() < 0 || dbus_connection_get_data(bus, adoptedSlot()) == ours)
        return;
    // The default context's owner is blocked waiting for this job, so it is not dispatching the connection
    // and cannot make the move either: the connection is used where it is and moves at a later request.
    if (m_inMainContextOwnersJob)
        return;
    if (moveHere(bus))
        dbus_connection_set_data(bus, adoptedSlot(), ours, nullptr);
}

bool AtSpiConnection::moveHere(DBusConnection *bus) const
{
    // The connection's sources live in the default context until they are moved. Moving them while the
    // main thread's loop is inside one of them frees what that loop is using, so the move happens only
    // while no other thread can be dispatching that context.
    GMainContext *shared = g_main_context_default();
    if (g_main_context_acquire(shared)) {
        atspi_dbus_connection_setup_with_g_main(bus, m_context);
        g_main_context_release(shared);
        return true;
    }
    // Its owner (the main thread, whose loop keeps it for its whole life) runs it: that loop makes the move
    // itself between two dispatches, while this thread leaves the connection alone.
    auto move = std::make_shared<Move>();
    move->bus = bus;
    move->target = m_context;
    SourceRef idle(g_idle_source_new());
    g_source_set_priority(idle.get(), G_PRIORITY_HIGH);
    g_source_set_callback(
        idle.get(),
        [](gpointer data) -> gboolean {
            Move &move = **static_cast<std::shared_ptr<Move> *>(data);
            {
                std::lock_guard lock(move.mutex);
                if (move.state != Move::State::pending)
                    return G_SOURCE_REMOVE;
                move.state = Move::State::running;
            }
            atspi_dbus_connection_setup_with_g_main(move.bus, move.target);
            {
                std::lock_guard lock(move.mutex);
                move.state = Move::State::finished;
            }
            move.changed.notify_all();
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Move>(move), [](gpointer data) { delete static_cast<std::shared_ptr<Move> *>(data); });
    attachOnce(std::move(idle), shared);

    std::unique_lock lock(move->mutex);
    const auto settled = [&] { return move->state == Move::State::finished; };
    if (move->changed.wait_for(lock, std::chrono::milliseconds(moveWaitMs), settled))
        return true;
    if (move->state == Move::State::pending) {
        // A busy main thread: the connection stays where it is for now, and the next request tries again.
        move->state = Move::State::cancelled;
        return false;
    }
    move->changed.wait(lock, settled);
    return true;
}

bool AtSpiConnection::run(std::function<void()> work, int timeoutMs)
{
    if (!m_available)
        return false;
    m_requestsRun.fetch_add(1, std::memory_order_relaxed);
    timeoutMs = qBound(1, timeoutMs, 60000);
    if (isConnectionThread()) {
        atspi_set_timeout(timeoutMs, timeoutMs);
        work();
        return true;
    }
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->connection = this;
    // The main thread owns the default context for as long as its loop lives.
    job->callerOwnsMainContext = g_main_context_is_owner(g_main_context_default());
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
            AtSpiConnection *self = job->connection;
            self->m_inMainContextOwnersJob = job->callerOwnsMainContext;
            job->work();
            self->m_inMainContextOwnersJob = false;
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

void AtSpiConnection::release(Unref<AtspiAccessible> accessible)
{
    if (!accessible || !m_available || isConnectionThread() || !m_loop)
        return;
    g_main_context_invoke_full(
        m_context, G_PRIORITY_DEFAULT,
        [](gpointer object) -> gboolean {
            const Unref<AtspiAccessible> released(static_cast<AtspiAccessible *>(object));
            return G_SOURCE_REMOVE;
        },
        accessible.release(), nullptr);
}
