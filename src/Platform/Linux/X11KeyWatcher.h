#pragma once

#include "Platform/EventTap.h"
#include "XkbCompose.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <xcb/xcb.h>

class EventHandOver;
class X11ModifierMask;
class X11OwnEvents;
class X11ShortcutGrabs;
class XkbKeymap;
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

// The keyboard watch: XInput 2 raw key, button and wheel events on a connection and thread of its own, so
// every key of the session is seen whichever window has focus. The combinations the handler may swallow come
// first through passive grabs; a passed press is replayed to the focused window. What it sees goes to the
// consumer through the hand-over, in order. Requests go through Xlib; events are read through xcb, which reads
// the socket once per wake-up where Xlib reads it three times.
class X11KeyWatcher
{
public:
    using Event = EventTap::Event;
    using EventType = EventTap::EventType;
    using Disposition = EventTap::Disposition;
    using Shortcut = EventTap::Shortcut;
    // Run on the consumer's thread, in order with the hand-over's events: the handler's answer on a grabbed
    // press.
    using Decide = std::function<Disposition(const Event &)>;
    // Run on the watch's thread with the combinations another program holds, after each change of shortcuts.
    using ShortcutsApplied = std::function<void(const QList<Shortcut> &refused)>;

    // handOver and own outlive the watcher.
    X11KeyWatcher(EventHandOver &handOver, X11OwnEvents &own, Decide decide, ShortcutsApplied applied);
    ~X11KeyWatcher();
    X11KeyWatcher(const X11KeyWatcher &) = delete;
    X11KeyWatcher &operator=(const X11KeyWatcher &) = delete;

    bool open();
    void startThread();
    void setShortcuts(const QList<Shortcut> &shortcuts);

private:
    void wake();
    void run();
    // Reads and handles what the server sent (readable: the socket has news) until nothing is left to handle.
    void pass(bool readable, unsigned long firstRequest);
    void handle(const xcb_generic_event_t &event);
    // What Xlib read into its own queue while it held the events (applying the grabs).
    void handleXlibQueue();
    void findXTestDevices();
    void applyShortcuts();
    void readRepeatControls();
    bool repeats(quint32 keycode) const;
    void handleXkb(int kind, unsigned modifiers, unsigned group);
    void handleCoreKey(XEvent &event);
    void handleRawKey(quint32 keycode, int sourceId, unsigned long time, bool press);
    void handleRawButton(int button);
    void handleGrabbedPress(const XEvent &event);
    void handleHeldKey(XEvent &event);
    Event keyEvent(quint32 keycode, unsigned state, bool own) const;
    void post(const Event &event);
    bool beginHold(quint32 keycode, unsigned state);
    void endHold(bool modifierStillDown);
    Disposition decide(const Event &event);
    static qint64 nowMs();
    static Event disabled(EventType type);

    EventHandOver &m_handOver;
    X11OwnEvents &m_own;
    Decide m_decide;
    ShortcutsApplied m_shortcutsApplied;
    Display *m_display = nullptr;
    xcb_connection_t *m_connection = nullptr;
    unsigned long m_root = 0;
    int m_xiOpcode = 0;
    int m_xkbEventBase = 0;
    std::unique_ptr<XkbKeymap> m_keymap;
    std::unique_ptr<X11ShortcutGrabs> m_grabs;
    std::unique_ptr<X11ModifierMask> m_mask;
    XkbCompose m_compose;
    unsigned m_modifiers = 0;
    unsigned m_group = 0;
    QSet<int> m_xtestDevices;
    QHash<quint32, unsigned long> m_pressedAt;
    unsigned long m_repeatDelayMs = 660;
    bool m_repeatOn = true;
    char m_repeatingKeys[32] = {};
    bool m_pendingGrabOwn = false;
    struct Hold
    {
        bool active = false;
        quint32 keycode = 0;
        unsigned state = 0;
        qint64 deadlineMs = 0;
    } m_hold;
    int m_pipe[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::mutex m_commandMutex;
    QList<Shortcut> m_wantedShortcuts;
    bool m_shortcutsChanged = false;
};
