#pragma once

#include "AtSpiHolders.h"

#include <QMutex>
#include <QRectF>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

typedef struct DBusConnection DBusConnection;

// The one thread that talks to the accessibility bus. libatspi is not thread-safe and its calls are
// blocking D-Bus round trips, so every call runs here, and callers wait for it with a deadline: an
// application that hangs costs them the time-out, never more, and answers absent.
// It also follows keyboard focus from the bus's focus events.
class AtSpiConnection
{
public:
    static std::shared_ptr<AtSpiConnection> create();
    ~AtSpiConnection();
    AtSpiConnection(const AtSpiConnection &) = delete;
    AtSpiConnection &operator=(const AtSpiConnection &) = delete;

    // Whether the accessibility bus could be reached.
    bool isAvailable() const { return m_available; }

    // Runs work on the connection thread, each bus request bounded by timeoutMs, and gives its result;
    // absent when it did not finish in time (it may then still run, or be dropped before it starts).
    // work must own everything it touches: it can outlive the call.
    template <typename T> std::optional<T> call(std::function<T()> work, int timeoutMs)
    {
        auto result = std::make_shared<std::optional<T>>();
        if (!run([result, work = std::move(work)] { *result = work(); }, timeoutMs))
            return std::nullopt;
        return std::move(*result);
    }

    // How many requests have been run on the connection thread so far (each one hop between threads and at
    // least one bus round trip); for measuring.
    quint64 requestsRun() const { return m_requestsRun.load(std::memory_order_relaxed); }

    // Whether the calling thread is the connection thread.
    bool isConnectionThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // The element that last took keyboard focus, with a reference of the caller's, or null. Connection thread
    // only.
    Unref<AtspiAccessible> lastFocused() const;
    // Whether the element is the one that took the focus last: no other element took it since, and it has not
    // been without it for longer than a moment (a keyboard grab takes the focus and gives it back; its focus-out
    // may also still be on the way). Connection thread only.
    bool isTrackedFocus(const AtspiAccessible *accessible) const;
    // Whether the focused element is a password field, or could not tell its role, as of the last focus
    // event; a password field that loses the focus counts for a moment longer. Any thread.
    bool focusIsSecret() const { return m_focusIsSecret.load(std::memory_order_relaxed); }

    // Keeps the accessible's direct connection to its application dispatched on this thread. libatspi
    // attaches those connections to the default context, which the main thread's event loop also runs:
    // it would then take the replies this thread is blocked waiting for, and every such request would
    // last its whole time-out. Connection thread only; cheap when already done.
    void adopt(AtspiAccessible *accessible) const;

    // Drops a reference on the connection thread (libatspi's object caches are not thread-safe).
    void release(Unref<AtspiAccessible> accessible);

    // Where the focused element sits: itself, then each ancestor up to its application (the desktop left
    // out), each with its role (and for the ancestors, whether they are editable); and the application's
    // process id. A field keeps its place while it has the
    // focus, so this is learnt once per focus change (shortly after the focus event, off the callers' path)
    // and answers parent, window and application questions without asking the bus again.
    struct FocusContext
    {
        struct Link
        {
            AtspiAccessible *accessible; // referenced by the context
            int role;                    // an AtspiRole
            bool editable = false;       // for the ancestors: whether they were editable then
        };
        std::vector<Link> chain;  // chain[0] is the focused element
        bool reachesTop = false;  // the chain ends at the application, not at a failed request
        qint64 processId = 0;     // of the application; 0 when unknown
        // The index of the element in the chain, or -1.
        int indexOf(const AtspiAccessible *accessible) const;
    };
    // The context of the current focus when it has been learnt, else null. Any thread.
    std::shared_ptr<const FocusContext> focusContext() const;
    // The same, learning it first when needed. Connection thread only.
    std::shared_ptr<const FocusContext> learnFocusContext();

    // Changes whenever text read earlier may no longer be what the application holds: a focus change, and
    // every write or retry pause of ours. What a handle remembers of text is only reused while this stays
    // the same (and only briefly). Any thread.
    quint64 contentGeneration() const { return m_contentGeneration.load(std::memory_order_acquire); }
    void contentChanged() { m_contentGeneration.fetch_add(1, std::memory_order_acq_rel); }

    // Applications whose editable text does nothing (it answers failure, or success without a change, as
    // browsers do): their writes are refused at once from then on, for as long as they run. Connection
    // thread only.
    void rememberRefusesEdits(const AtspiAccessible *accessible);
    bool refusesEdits(const AtspiAccessible *accessible) const;

    // The frame of the focused element's window as read within the last moments: a press reads it for its
    // snapshot and again for its underline. Forgotten with the content generation. Any thread.
    std::optional<QRectF> recentWindowFrame(const AtspiAccessible *window) const;
    void rememberWindowFrame(const AtspiAccessible *window, const QRectF &frame, quint64 generation);

    // How long a call on the connection thread waits for its answer, unless it asks for less.
    static constexpr int callTimeoutMs = 1000;

private:
    AtSpiConnection();
    struct Job;
    struct Move;
    // Moves an application connection's dispatch onto this thread; false when that had to be put off.
    bool moveHere(DBusConnection *bus) const;
    // False when the job did not finish in time; the job's captures keep what it writes alive.
    bool run(std::function<void()> work, int timeoutMs);
    void threadMain();
    static void onFocusEvent(AtspiEvent *event, void *self);
    // The element focused before the first focus event, found by asking the applications' active windows.
    void readCurrentFocus();
    void followFocus();
    void forgetFocusContext();
    // The tracked element counts as left after a moment without a focus of its own; then successor (when
    // given) takes the focus.
    void leaveSoon(Unref<AtspiAccessible> successor = nullptr);
    void cancelLeave();
    // Whether the element, without text of its own, is of another application tree than the tracked text
    // element on the same connection: a browser's window in the toolkit's tree around its engine's.
    bool wrapsTrackedField(AtspiAccessible *accessible);
    void learnSoon();

    const std::uintptr_t m_id;
    std::thread m_thread;
    GMainContext *m_context = nullptr;
    GMainLoop *m_loop = nullptr;
    bool m_available = false;
    Unref<AtspiAccessible> m_focused; // connection thread only
    std::atomic<bool> m_focusIsSecret{false};
    bool m_inMainContextOwnersJob = false; // connection thread only
    std::atomic<quint64> m_contentGeneration{0};
    std::atomic<quint64> m_requestsRun{0};
    mutable QMutex m_contextMutex;
    std::shared_ptr<const FocusContext> m_focusContext; // guarded by m_contextMutex
    SourceRef m_learnSource; // connection thread only
    SourceRef m_leaveSource; // connection thread only
    Unref<AtspiAccessible> m_successor; // takes the focus when the leave ends; connection thread only
    struct WindowFrame
    {
        const AtspiAccessible *window = nullptr; // compared only, never used
        QRectF frame;
        qint64 atMs = 0;
        quint64 generation = 0;
    };
    WindowFrame m_windowFrame; // guarded by m_contextMutex
    std::set<std::string> m_refusingEdits; // bus names; connection thread only
    std::mutex m_startMutex;
    std::condition_variable m_started;
    bool m_ready = false;
};
