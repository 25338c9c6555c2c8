#include "AtSpiConnection.h"

#include "AtSpiQueries.h"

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

using AtSpiQueries::childAt;
using AtSpiQueries::childCount;
using AtSpiQueries::focusedInWindow;
using AtSpiQueries::hasState;

// libatspi keeps its process-wide state (bus connection, caches) once per process: only one connection
// thread may own it.
std::atomic<bool> g_inUse{false};

constexpr int focusRoleTimeoutMs = 200;

// How long an element that lost the focus still counts as having it (a password field stays one), unless
// another element takes it.
constexpr int leaveLingerMs = 1000;

bool isTopRole(AtspiRole role)
{
    return role == ATSPI_ROLE_APPLICATION;
}

// The element's role; absent when it does not answer or cannot tell.
std::optional<AtspiRole> knownRole(AtspiAccessible *accessible)
{
    const auto role = AtSpiQueries::role(accessible);
    if (!role || *role == ATSPI_ROLE_INVALID)
        return std::nullopt;
    return role;
}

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
        atspi_set_timeout(1000, 1000);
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

void AtSpiConnection::readCurrentFocus()
{
    if (m_focused)
        return; // a focus event came first
    atspi_set_timeout(focusRoleTimeoutMs, focusRoleTimeoutMs);
    Unref<AtspiAccessible> found;
    const Unref<AtspiAccessible> desktop(atspi_get_desktop(0));
    const gint applications = desktop ? childCount(desktop.get()).value_or(0) : 0;
    for (gint a = 0; a < applications && !found; ++a) {
        const Unref<AtspiAccessible> application = childAt(desktop.get(), a);
        if (!application)
            continue;
        adopt(application.get());
        const gint windows = childCount(application.get()).value_or(0);
        for (gint w = 0; w < windows && !found; ++w) {
            const Unref<AtspiAccessible> window = childAt(application.get(), w);
            if (window && hasState(window.get(), ATSPI_STATE_ACTIVE))
                found = focusedInWindow(window.get());
        }
    }
    atspi_set_timeout(1000, 1000);
    if (!found || m_focused)
        return;
    contentChanged();
    m_focused = std::move(found);
    followFocus();
}

// Reads what the newly focused element is: a password field keeps typing out of the buffer.
void AtSpiConnection::followFocus()
{
    adopt(m_focused.get());
    // A window that is going away may still send focus events; its role must not stall the thread.
    atspi_set_timeout(focusRoleTimeoutMs, focusRoleTimeoutMs);
    const auto role = knownRole(m_focused.get());
    atspi_set_timeout(1000, 1000);
    // An element that cannot say what it is may be a password field: keep typing out of the buffer until
    // the next focus event tells more.
    m_focusIsSecret = !role || *role == ATSPI_ROLE_PASSWORD_TEXT;
    if (role)
        learnSoon();
}

void AtSpiConnection::onFocusEvent(AtspiEvent *event, void *data)
{
    auto *self = static_cast<AtSpiConnection *>(data);
    const HeldEvent held(event);
    // Any application that sends focus events is one this thread will talk to.
    self->adopt(event->source);
    const bool tracked = event->source && event->source == self->m_focused.get();
    if (event->detail1 != 1 || !event->source) {
        // Toolkits take the focus from a field while another client grabs the keyboard (the trigger's own key
        // grab does, on every press) and give it back when the grab ends or its window is activated again; keys
        // typed in between still go to it. It counts as left only once no focus came back for a while, and
        // keeps what was learnt about it until then.
        if (tracked && !self->m_leaveSource)
            self->leaveSoon();
        else if (!tracked)
            self->contentChanged();
        return;
    }
    if (tracked) {
        // The same element again (a focus that came back, or the event repeated): nothing changed.
        self->cancelLeave();
        return;
    }
    self->contentChanged();
    self->cancelLeave();
    self->forgetFocusContext();
    self->m_focused = referenced(event->source);
    self->followFocus();
}

void AtSpiConnection::leaveSoon()
{
    cancelLeave();
    m_leaveSource.reset(g_timeout_source_new(leaveLingerMs));
    g_source_set_callback(
        m_leaveSource.get(),
        [](gpointer data) -> gboolean {
            auto *self = static_cast<AtSpiConnection *>(data);
            self->m_leaveSource.reset();
            self->contentChanged();
            self->forgetFocusContext();
            self->m_focused.reset();
            self->m_focusIsSecret = false;
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(m_leaveSource.get(), m_context);
}

// Drops a pending leaveSoon(): a new focus decides, or the thread ends.
void AtSpiConnection::cancelLeave()
{
    if (!m_leaveSource)
        return;
    g_source_destroy(m_leaveSource.get());
    m_leaveSource.reset();
}

bool AtSpiConnection::isTrackedFocus(const AtspiAccessible *accessible) const
{
    return accessible && accessible == m_focused.get();
}

namespace {

// The bus name of the application an accessible belongs to; empty when libatspi keeps it to itself.
std::string applicationBusName(const AtspiAccessible *accessible)
{
    const AtspiApplication *application = accessible ? accessible->parent.app : nullptr;
    return application && application->bus_name ? std::string(application->bus_name) : std::string();
}

} // namespace

void AtSpiConnection::rememberRefusesEdits(const AtspiAccessible *accessible)
{
    if (const std::string name = applicationBusName(accessible); !name.empty())
        m_refusingEdits.insert(name);
}

bool AtSpiConnection::refusesEdits(const AtspiAccessible *accessible) const
{
    const std::string name = applicationBusName(accessible);
    return !name.empty() && m_refusingEdits.count(name) > 0;
}

int AtSpiConnection::FocusContext::indexOf(const AtspiAccessible *accessible) const
{
    for (size_t i = 0; i < chain.size(); ++i) {
        if (chain[i].accessible == accessible)
            return int(i);
    }
    return -1;
}

namespace {

constexpr qint64 windowFrameLifetimeMs = 100;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::optional<QRectF> AtSpiConnection::recentWindowFrame(const AtspiAccessible *window) const
{
    QMutexLocker lock(&m_contextMutex);
    if (!window || !m_focusContext || m_windowFrame.window != window || m_windowFrame.generation != contentGeneration()
        || steadyMs() - m_windowFrame.atMs > windowFrameLifetimeMs)
        return std::nullopt;
    return m_windowFrame.frame;
}

void AtSpiConnection::rememberWindowFrame(const AtspiAccessible *window, const QRectF &frame, quint64 generation)
{
    QMutexLocker lock(&m_contextMutex);
    // Only the focus context's own window: the context's reference keeps the pointer from being reused.
    if (!m_focusContext)
        return;
    const int index = m_focusContext->indexOf(window);
    if (index < 0)
        return;
    m_windowFrame = {window, frame, steadyMs(), generation};
}

std::shared_ptr<const AtSpiConnection::FocusContext> AtSpiConnection::focusContext() const
{
    QMutexLocker lock(&m_contextMutex);
    return m_focusContext;
}

void AtSpiConnection::forgetFocusContext()
{
    std::shared_ptr<const FocusContext> old;
    {
        QMutexLocker lock(&m_contextMutex);
        old = std::exchange(m_focusContext, nullptr);
        m_windowFrame = {};
    }
}

// Learns the context once the events and requests already queued have gone through.
void AtSpiConnection::learnSoon()
{
    if (m_learnSource)
        return;
    m_learnSource.reset(g_idle_source_new());
    g_source_set_priority(m_learnSource.get(), G_PRIORITY_LOW);
    g_source_set_callback(
        m_learnSource.get(),
        [](gpointer data) -> gboolean {
            auto *self = static_cast<AtSpiConnection *>(data);
            self->m_learnSource.reset();
            atspi_set_timeout(focusRoleTimeoutMs, focusRoleTimeoutMs);
            self->learnFocusContext();
            atspi_set_timeout(1000, 1000);
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(m_learnSource.get(), m_context);
}

std::shared_ptr<const AtSpiConnection::FocusContext> AtSpiConnection::learnFocusContext()
{
    if (!m_focused)
        return nullptr;
    if (auto known = focusContext();
        known && !known->chain.empty() && known->chain.front().accessible == m_focused.get())
        return known;
    // The references go on the connection thread, whichever thread lets go of the context last.
    auto context = std::shared_ptr<FocusContext>(new FocusContext, [this](FocusContext *context) {
        for (const FocusContext::Link &link : context->chain)
            release(Unref<AtspiAccessible>(link.accessible));
        delete context;
    });
    adopt(m_focused.get());
    const auto ownRole = knownRole(m_focused.get());
    if (!ownRole)
        return nullptr;
    // The chain's links hold their references from here on; the context releases them.
    context->chain.push_back({referenced(m_focused.get()).release(), int(*ownRole)});
    for (int depth = 0; depth < 64 && !isTopRole(AtspiRole(context->chain.back().role)); ++depth) {
        // The application's direct connection may have opened during the last request.
        adopt(context->chain.back().accessible);
        HeldError error;
        Unref<AtspiAccessible> parent(atspi_accessible_get_parent(context->chain.back().accessible, error));
        if (error.failed() || !parent)
            break;
        const auto role = knownRole(parent.get());
        if (!role || *role == ATSPI_ROLE_DESKTOP_FRAME)
            break;
        const bool editable = hasState(parent.get(), ATSPI_STATE_EDITABLE);
        context->chain.push_back({parent.release(), int(*role), editable});
    }
    adopt(context->chain.back().accessible);
    context->reachesTop = isTopRole(AtspiRole(context->chain.back().role));
    if (context->reachesTop) {
        HeldError error;
        const guint pid = atspi_accessible_get_process_id(context->chain.back().accessible, error);
        if (!error.failed())
            context->processId = qint64(pid);
    }
    QMutexLocker lock(&m_contextMutex);
    m_focusContext = context;
    return context;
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

Unref<AtspiAccessible> AtSpiConnection::lastFocused() const
{
    return m_focused ? referenced(m_focused.get()) : nullptr;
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
