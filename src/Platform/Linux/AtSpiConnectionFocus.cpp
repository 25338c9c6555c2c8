#include "AtSpiConnection.h"

#include "AtSpiQueries.h"

#include <atspi/atspi.h>
#include <chrono>

// How the connection thread follows the keyboard focus and learns where the focused element sits.

namespace {

using AtSpiQueries::childAt;
using AtSpiQueries::childCount;
using AtSpiQueries::focusedInWindow;
using AtSpiQueries::hasState;

constexpr int focusRoleTimeoutMs = 200;

// While it lives, each call waits at most focusRoleTimeoutMs: an element whose window is going away must not
// stall the thread.
class QuickCalls
{
public:
    QuickCalls() { atspi_set_timeout(focusRoleTimeoutMs, focusRoleTimeoutMs); }
    ~QuickCalls() { atspi_set_timeout(AtSpiConnection::callTimeoutMs, AtSpiConnection::callTimeoutMs); }
    QuickCalls(const QuickCalls &) = delete;
    QuickCalls &operator=(const QuickCalls &) = delete;
};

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

// The bus name of the application an accessible belongs to; empty when libatspi keeps it to itself.
std::string applicationBusName(const AtspiAccessible *accessible)
{
    const AtspiApplication *application = accessible ? accessible->parent.app : nullptr;
    return application && application->bus_name ? std::string(application->bus_name) : std::string();
}

} // namespace

void AtSpiConnection::readCurrentFocus()
{
    if (m_focused)
        return; // a focus event came first
    Unref<AtspiAccessible> found;
    {
        const QuickCalls quick;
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
    }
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
    // A window that is going away may still send focus events.
    std::optional<AtspiRole> role;
    {
        const QuickCalls quick;
        role = knownRole(m_focused.get());
    }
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
    if (self->m_leaveSource && self->m_successor.get() == event->source)
        return;
    if (self->wrapsTrackedField(event->source)) {
        // A browser's window getting the focus back (after a keyboard grab) tells it first from the toolkit's
        // tree and only then, from its engine's, the element inside: the tracked element keeps it for that
        // moment, and the window's element takes it only when nothing else does.
        self->leaveSoon(referenced(event->source));
        return;
    }
    self->contentChanged();
    self->cancelLeave();
    self->forgetFocusContext();
    self->m_focused = referenced(event->source);
    self->followFocus();
}

void AtSpiConnection::leaveSoon(Unref<AtspiAccessible> successor)
{
    cancelLeave();
    m_successor = std::move(successor);
    m_leaveSource.reset(g_timeout_source_new(leaveLingerMs));
    g_source_set_callback(
        m_leaveSource.get(),
        [](gpointer data) -> gboolean {
            auto *self = static_cast<AtSpiConnection *>(data);
            self->m_leaveSource.reset();
            self->contentChanged();
            self->forgetFocusContext();
            self->m_focused = std::exchange(self->m_successor, nullptr);
            if (self->m_focused)
                self->followFocus();
            else
                self->m_focusIsSecret = false;
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(m_leaveSource.get(), m_context);
}

// Drops a pending leaveSoon(): a new focus decides, or the thread ends.
void AtSpiConnection::cancelLeave()
{
    m_successor.reset();
    if (!m_leaveSource)
        return;
    g_source_destroy(m_leaveSource.get());
    m_leaveSource.reset();
}

bool AtSpiConnection::wrapsTrackedField(AtspiAccessible *accessible)
{
    if (!m_focused || !accessible)
        return false;
    const std::string bus = applicationBusName(accessible);
    if (bus.empty() || bus != applicationBusName(m_focused.get()))
        return false;
    const QuickCalls quick;
    // A field inside the engine's tree, the window's own element (no text of its own) in the toolkit's.
    if (!Unref<AtspiText>(atspi_accessible_get_text_iface(m_focused.get()))
        || Unref<AtspiText>(atspi_accessible_get_text_iface(accessible)))
        return false;
    Unref<AtspiAccessible> trackedApplication;
    if (const auto context = focusContext();
        context && context->reachesTop && context->indexOf(m_focused.get()) == 0)
        trackedApplication = referenced(context->chain.back().accessible);
    HeldError trackedError;
    if (!trackedApplication)
        trackedApplication.reset(atspi_accessible_get_application(m_focused.get(), trackedError));
    HeldError error;
    const Unref<AtspiAccessible> application(atspi_accessible_get_application(accessible, error));
    return !trackedError.failed() && !error.failed() && trackedApplication && application
        && trackedApplication.get() != application.get();
}

bool AtSpiConnection::isTrackedFocus(const AtspiAccessible *accessible) const
{
    return accessible && accessible == m_focused.get();
}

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
            const QuickCalls quick;
            self->learnFocusContext();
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

Unref<AtspiAccessible> AtSpiConnection::lastFocused() const
{
    return m_focused ? referenced(m_focused.get()) : nullptr;
}
