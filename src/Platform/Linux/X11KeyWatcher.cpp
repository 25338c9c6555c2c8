#include "X11KeyWatcher.h"

#include "EventHandOver.h"
#include "X11Errors.h"
#include "X11EventTap.h"
#include "X11KeyCodes.h"
#include "X11ModifierMask.h"
#include "X11OwnEvents.h"
#include "X11ShortcutGrabs.h"
#include "XkbKeymap.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <condition_variable>

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <cstddef>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Events of one read past which a pass looks for more before it wakes the consumer.
constexpr int burstEvents = 8;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

EventTap::Event disabled(EventTap::EventType type)
{
    EventTap::Event event;
    event.type = type;
    return event;
}

struct FreeEvent
{
    void operator()(xcb_generic_event_t *event) const { std::free(event); }
};
using EventPointer = std::unique_ptr<xcb_generic_event_t, FreeEvent>;

// The first 32 bytes of an XInput 2 raw event as the server sends them (the valuators follow).
struct RawEventWire
{
    quint8 responseType;
    quint8 extension;
    quint16 sequence;
    quint32 length;
    quint16 evtype;
    quint16 deviceId;
    quint32 time;
    quint32 detail;
    quint16 sourceId;
    quint16 valuatorsLength;
    quint32 flags;
    quint32 pad;
};
static_assert(sizeof(RawEventWire) == 32);

// The head of an XKB state notification as the server sends it.
struct XkbStateWire
{
    quint8 responseType;
    quint8 xkbType;
    quint16 sequence;
    quint32 time;
    quint8 deviceId;
    quint8 mods;
    quint8 baseMods;
    quint8 latchedMods;
    quint8 lockedMods;
    quint8 group;
};
static_assert(offsetof(XkbStateWire, mods) == 9 && offsetof(XkbStateWire, group) == 13);

// A core key event as Xlib would have made it, for the replies and forwards that take one.
XEvent xlibKeyEvent(Display *display, const xcb_key_press_event_t &key)
{
    XEvent event{};
    XKeyEvent &x = event.xkey;
    x.type = key.response_type & 0x7f;
    x.serial = key.sequence;
    x.send_event = (key.response_type & 0x80) != 0;
    x.display = display;
    x.window = key.event;
    x.root = key.root;
    x.subwindow = key.child;
    x.time = key.time;
    x.x = key.event_x;
    x.y = key.event_y;
    x.x_root = key.root_x;
    x.y_root = key.root_y;
    x.state = key.state;
    x.keycode = key.detail;
    x.same_screen = key.same_screen;
    return event;
}

} // namespace

X11KeyWatcher::X11KeyWatcher(EventHandOver &handOver, X11OwnEvents &own, Decide decide, ShortcutsApplied applied)
    : m_handOver(handOver)
    , m_own(own)
    , m_decide(std::move(decide))
    , m_shortcutsApplied(std::move(applied))
{
}

X11KeyWatcher::~X11KeyWatcher()
{
    if (m_thread.joinable()) {
        m_quit = true;
        wake();
        m_thread.join();
    }
    m_mask.reset();
    m_grabs.reset();
    if (m_display)
        XCloseDisplay(m_display);
    if (m_pipe[0] >= 0)
        ::close(m_pipe[0]);
    if (m_pipe[1] >= 0)
        ::close(m_pipe[1]);
}

bool X11KeyWatcher::open()
{
    X11Errors::install();
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return false;
    // From the first reply on, events wait in xcb's queue for this thread, not in Xlib's.
    XSetEventQueueOwner(m_display, XCBOwnsEventQueue);
    m_connection = XGetXCBConnection(m_display);
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(m_display, "XInputExtension", &opcode, &event, &error))
        return false;
    m_xiOpcode = opcode;
    int major = 2, minor = 1;
    if (XIQueryVersion(m_display, &major, &minor) != Success)
        return false;
    int xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(m_display, nullptr, &m_xkbEventBase, nullptr, &xkbMajor, &xkbMinor))
        return false;
    m_keymap = XkbKeymap::connect();
    if (!m_keymap)
        return false;
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    m_root = DefaultRootWindow(m_display);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(m_display, m_root, &mask, 1);
    XkbSelectEventDetails(m_display, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask,
                          XkbModifierStateMask | XkbGroupStateMask);
    XkbSelectEvents(m_display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    XkbStateRec state{};
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) == Success) {
        m_modifiers = state.mods;
        m_group = state.group;
    }
    m_grabs = std::make_unique<X11ShortcutGrabs>(m_display, m_root);
    m_mask = std::make_unique<X11ModifierMask>(m_display, m_root, m_own);
    findXTestDevices();
    readRepeatControls();
    XSync(m_display, False);
    return true;
}

void X11KeyWatcher::startThread()
{
    m_thread = std::thread([this] { run(); });
}

void X11KeyWatcher::setShortcuts(const QList<Shortcut> &shortcuts)
{
    {
        std::lock_guard lock(m_commandMutex);
        m_wantedShortcuts = shortcuts;
        m_shortcutsChanged = true;
    }
    wake();
}

void X11KeyWatcher::wake()
{
    if (m_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_pipe[1], &byte, 1);
    }
}

void X11KeyWatcher::findXTestDevices()
{
    m_xtestDevices.clear();
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(m_display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == XISlaveKeyboard && devices[i].name && strstr(devices[i].name, "XTEST"))
            m_xtestDevices.insert(devices[i].deviceid);
    }
    XIFreeDeviceInfo(devices);
}

void X11KeyWatcher::applyShortcuts()
{
    QList<Shortcut> wanted;
    {
        std::lock_guard lock(m_commandMutex);
        if (!m_shortcutsChanged)
            return;
        m_shortcutsChanged = false;
        wanted = m_wantedShortcuts;
    }
    // Xlib reports a refused grab only while it holds the events: it does for the time of the grabs, and what
    // it reads meanwhile is handled from its queue before anything that comes later.
    XSetEventQueueOwner(m_display, XlibOwnsEventQueue);
    const QList<Shortcut> refused = m_grabs->apply(wanted, *m_keymap);
    XEventsQueued(m_display, QueuedAfterReading);
    XSetEventQueueOwner(m_display, XCBOwnsEventQueue);
    handleXlibQueue();
    if (m_shortcutsApplied)
        m_shortcutsApplied(refused);
}

void X11KeyWatcher::handleXlibQueue()
{
    while (!m_quit && XQLength(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == m_xkbEventBase) {
            const auto &state = reinterpret_cast<const XkbStateNotifyEvent &>(event);
            handleXkb(state.xkb_type, unsigned(state.mods), unsigned(state.group));
        } else if (event.type == KeyPress || event.type == KeyRelease) {
            handleCoreKey(event);
        } else if (event.type == GenericEvent && event.xcookie.extension == m_xiOpcode
                   && XGetEventData(m_display, &event.xcookie)) {
            const auto *raw = static_cast<const XIRawEvent *>(event.xcookie.data);
            if (event.xcookie.evtype == XI_RawKeyPress || event.xcookie.evtype == XI_RawKeyRelease)
                handleRawKey(quint32(raw->detail), raw->sourceid, raw->time, event.xcookie.evtype == XI_RawKeyPress);
            else if (event.xcookie.evtype == XI_RawButtonPress)
                handleRawButton(raw->detail);
            XFreeEventData(m_display, &event.xcookie);
        }
    }
}

void X11KeyWatcher::run()
{
    const int fd = ConnectionNumber(m_display);
    bool readable = true;
    while (!m_quit) {
        const unsigned long firstRequest = NextRequest(m_display);
        applyShortcuts();
        pass(readable, firstRequest);
        // The keys of the pass go to the consumer with one wake-up.
        m_handOver.flush();
        if (m_quit)
            break;
        if (m_hold.active && nowMs() >= m_hold.deadlineMs) {
            endHold(true);
            // Its round trips may have read events: the next pass takes them in.
            readable = true;
            continue;
        }
        // Nothing but the server or the wake-up pipe has anything for this thread: sleep until one does (or,
        // while the keyboard is held for a trigger's modifiers, until the hold runs out).
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_pipe[0], POLLIN, 0}};
        const int timeout = m_hold.active ? int(std::max<qint64>(0, m_hold.deadlineMs - nowMs())) : -1;
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;
        readable = fds[0].revents & POLLIN;
        if (fds[1].revents & POLLIN) {
            char buffer[64];
            while (::read(m_pipe[0], buffer, sizeof buffer) > 0) {
            }
        }
        if ((fds[0].revents & (POLLHUP | POLLERR)) || xcb_connection_has_error(m_connection)) {
            m_handOver.post(disabled(EventType::TapDisabledByUserInput));
            break;
        }
    }
}

void X11KeyWatcher::handle(const xcb_generic_event_t &event)
{
    const quint8 type = event.response_type & 0x7f;
    if (type == m_xkbEventBase) {
        const auto &state = reinterpret_cast<const XkbStateWire &>(event);
        handleXkb(state.xkbType, state.mods, state.group);
        return;
    }
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        XEvent key = xlibKeyEvent(m_display, reinterpret_cast<const xcb_key_press_event_t &>(event));
        handleCoreKey(key);
        return;
    }
    // Errors of requests whose failure matters are taken while Xlib holds the events (applyShortcuts()); the
    // rest (a focus window gone before a mask reached it) change nothing here. Only raw events are left.
    if (type != XCB_GE_GENERIC)
        return;
    const auto &raw = reinterpret_cast<const RawEventWire &>(event);
    if (raw.extension != m_xiOpcode)
        return;
    switch (raw.evtype) {
    case XI_RawKeyPress:
        handleRawKey(raw.detail, raw.sourceId, raw.time, true);
        break;
    case XI_RawKeyRelease:
        handleRawKey(raw.detail, raw.sourceId, raw.time, false);
        break;
    case XI_RawButtonPress:
        handleRawButton(int(raw.detail));
        break;
    default:
        break;
    }
}

// kind: the XKB event's kind; modifiers and group: a state notification's.
void X11KeyWatcher::handleXkb(int kind, unsigned modifiers, unsigned group)
{
    if (kind == XkbStateNotify) {
        m_modifiers = modifiers;
        m_group = group;
    } else if (kind == XkbMapNotify || kind == XkbNewKeyboardNotify) {
        m_own.keymapChanged();
        m_keymap->reload();
        m_grabs->readNumLock();
        if (kind == XkbNewKeyboardNotify) {
            findXTestDevices();
            readRepeatControls();
        }
    }
}

void X11KeyWatcher::handleCoreKey(XEvent &key)
{
    if (m_hold.active)
        handleHeldKey(key);
    else if (key.type == KeyPress)
        handleGrabbedPress(key);
}

void X11KeyWatcher::readRepeatControls()
{
    unsigned int delay = 0, interval = 0;
    if (XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &delay, &interval))
        m_repeatDelayMs = delay;
    XKeyboardState state{};
    XGetKeyboardControl(m_display, &state);
    m_repeatOn = state.global_auto_repeat == AutoRepeatModeOn;
    memcpy(m_repeatingKeys, state.auto_repeats, sizeof m_repeatingKeys);
}

bool X11KeyWatcher::repeats(quint32 keycode) const
{
    return m_repeatOn && keycode < 256 && (m_repeatingKeys[keycode / 8] & (1 << (keycode % 8)));
}

void X11KeyWatcher::handleRawKey(quint32 keycode, int sourceId, unsigned long time, bool press)
{
    const bool own = m_xtestDevices.contains(sourceId) && m_own.consume(keycode, press);
    if (own && m_mask->isMaskKey(keycode))
        return; // the mask of a swallowed trigger is no key of the user's text
    if (!own)
        m_own.userKey(keycode, press);
    if (!press) {
        // Raw events carry no auto-repeats: a key held past the repeat delay typed an unknown number of
        // characters, so what the handler kept of the typing can no longer be trusted.
        const bool known = m_pressedAt.contains(keycode);
        const unsigned long pressedAt = m_pressedAt.take(keycode);
        if (known && !own && repeats(keycode) && time - pressedAt + 20 >= m_repeatDelayMs)
            post(disabled(EventType::TapDisabledByUserInput));
        return;
    }
    if (m_keymap->isModifierKey(keycode))
        return; // modifiers change the flags of later keys; they are no key presses of their own
    m_pressedAt.insert(keycode, time);
    if (m_grabs->isGrabbed(keycode, m_modifiers)) {
        // The grab's own press follows and is decided there.
        m_pendingGrabOwn = own;
        return;
    }
    Event event = keyEvent(keycode, m_modifiers, own);
    // The application's input method sees this key too: a dead or compose key types nothing yet, the key
    // that ends the sequence types what the sequence makes.
    const XkbCompose::Result composed = m_compose.feed(m_keymap->keysym(keycode, m_modifiers, m_group));
    switch (composed.step) {
    case XkbCompose::Step::Plain:
        break;
    case XkbCompose::Step::Composing:
        event.setText({});
        break;
    case XkbCompose::Step::Composed:
        event.setText(composed.text);
        break;
    case XkbCompose::Step::Unknown:
        // Input methods differ on what a broken sequence types: the handler cannot know what was typed.
        event.setText({});
        post(event);
        post(disabled(EventType::TapDisabledByUserInput));
        return;
    }
    post(event);
}

void X11KeyWatcher::pass(bool readable, unsigned long firstRequest)
{
    const int fd = ConnectionNumber(m_display);
    int handled = 0;
    for (;;) {
        // What the server sent is read once; the rest of the round comes from xcb's queue, where replies waited
        // for meanwhile also leave the events they read.
        EventPointer event(readable ? xcb_poll_for_event(m_connection) : xcb_poll_for_queued_event(m_connection));
        readable = false;
        while (event) {
            handle(*event);
            ++handled;
            if (m_quit)
                return;
            event.reset(xcb_poll_for_queued_event(m_connection));
        }
        // Requests the handlers left in the buffers go out; a flush that had to wait may have read events, which
        // the next round takes from the queue.
        if (NextRequest(m_display) != firstRequest) {
            XFlush(m_display);
            firstRequest = NextRequest(m_display);
            continue;
        }
        // A read that brought a burst may not have taken all of it: what is still on the socket belongs to the
        // same pass. (A typed key comes alone, and the sleep's poll finds whatever follows it.)
        pollfd more{fd, POLLIN, 0};
        if (handled < burstEvents || ::poll(&more, 1, 0) <= 0 || !(more.revents & POLLIN))
            return;
        handled = 0;
        readable = true;
    }
}

X11KeyWatcher::Event X11KeyWatcher::keyEvent(quint32 keycode, unsigned state, bool own) const
{
    Event event;
    event.type = EventType::KeyDown;
    event.keyCode = m_keymap->virtualKeyFor(keycode).value_or(0x10000 + keycode);
    event.flags = X11KeyCodes::flagsFromModifierState(state);
    event.sourceUserData = own ? EventTap::syntheticEventTag : 0;
    event.textLength = quint8(m_keymap->text(keycode, state, m_group, event.text));
    return event;
}

void X11KeyWatcher::handleRawButton(int button)
{
    Event event;
    switch (button) {
    case 1:
        event.type = EventType::LeftMouseDown;
        break;
    case 3:
        event.type = EventType::RightMouseDown;
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        event.type = EventType::ScrollWheel;
        break;
    default:
        event.type = EventType::OtherMouseDown;
        break;
    }
    event.flags = X11KeyCodes::flagsFromModifierState(m_modifiers);
    // A click ends a sequence under way in the application's input method.
    m_compose.reset();
    post(event);
}

void X11KeyWatcher::handleGrabbedPress(const XEvent &grabbed)
{
    const XKeyEvent &press = grabbed.xkey;
    const bool own = std::exchange(m_pendingGrabOwn, false);
    const Event event = keyEvent(quint32(press.keycode), press.state, own);
    Disposition disposition = Disposition::Pass;
    if (own) {
        // The program's own keys always pass; the handler still hears of them.
        post(event);
    } else {
        disposition = decide(event);
    }
    if (disposition != Disposition::Swallow && m_compose.isComposing()) {
        // The application gets the press in the middle of a sequence; what the sequence makes of it is
        // not what the handler heard.
        m_compose.reset();
        post(disabled(EventType::TapDisabledByUserInput));
    }
    if (disposition == Disposition::Swallow) {
        m_mask->sendToFocus(press.state, *m_keymap);
        if (!beginHold(quint32(press.keycode), press.state)) {
            XAllowEvents(m_display, AsyncKeyboard, press.time);
            // End the grab at once, so keys typed before the trigger is released reach the application.
            XUngrabKeyboard(m_display, press.time);
            m_mask->post(press.state, *m_keymap);
        }
    } else {
        XAllowEvents(m_display, ReplayKeyboard, press.time);
    }
    XFlush(m_display);
}

void X11KeyWatcher::post(const Event &event)
{
    m_handOver.queue(event);
}

// A mask ahead of the modifier's release (X11ModifierMask) is not enough for every application: a toolkit
// that holds key presses back until its accessibility bus has answered (Qt does, while any assistive listener
// is registered) hands the modifier's press on again later, and when that lands between the mask and the
// release, the release still opens the menu bar. So the keyboard stays grabbed, one event at a time, until
// the trigger's modifiers go up, and that release never reaches the application. The hold is short: past it
// (a user still holding the modifier, maybe to press the trigger again) the grab ends with a second mask,
// sent when any held-back press has long been handed on.
bool X11KeyWatcher::beginHold(quint32 keycode, unsigned state)
{
    if (!X11ModifierMask::needed(state))
        return false;
    if (XGrabKeyboard(m_display, m_root, False, GrabModeAsync, GrabModeSync, CurrentTime) != GrabSuccess)
        return false;
    m_hold = {true, keycode, state, nowMs() + X11EventTap::modifierHoldMs};
    m_own.setKeyboardHeld(true);
    XAllowEvents(m_display, SyncKeyboard, CurrentTime);
    return true;
}

void X11KeyWatcher::endHold(bool modifierStillDown)
{
    if (!m_hold.active)
        return;
    m_hold.active = false;
    if (modifierStillDown)
        m_mask->sendToFocus(m_hold.state, *m_keymap);
    XUngrabKeyboard(m_display, CurrentTime);
    XAllowEvents(m_display, AsyncKeyboard, CurrentTime);
    if (modifierStillDown)
        m_mask->post(m_hold.state, *m_keymap);
    XFlush(m_display);
    m_own.setKeyboardHeld(false);
}

// A key event the held keyboard reported to this program instead of the focused window.
void X11KeyWatcher::handleHeldKey(XEvent &event)
{
    const XKeyEvent &key = event.xkey;
    const bool press = event.type == KeyPress;
    const bool trigger = quint32(key.keycode) == m_hold.keycode;
    if (!press && (trigger || m_keymap->isModifierKey(quint32(key.keycode)))) {
        // The trigger's key and modifiers going up belong to the swallowed press.
        XkbStateRec state{};
        const bool known = XkbGetState(m_display, XkbUseCoreKbd, &state) == Success;
        if (known && !X11ModifierMask::needed(state.mods))
            endHold(false);
        else
            XAllowEvents(m_display, SyncKeyboard, CurrentTime);
        XFlush(m_display);
        return;
    }
    if (press && m_grabs->isGrabbed(quint32(key.keycode), key.state)) {
        // The trigger again with its modifiers still held (a cycle press): decided like the first one.
        const bool own = std::exchange(m_pendingGrabOwn, false);
        const Event pressed = keyEvent(quint32(key.keycode), key.state, own);
        if (own) {
            post(pressed);
        } else if (decide(pressed) == Disposition::Swallow) {
            m_hold.keycode = quint32(key.keycode);
            m_hold.deadlineMs = nowMs() + X11EventTap::modifierHoldMs;
            XAllowEvents(m_display, SyncKeyboard, CurrentTime);
            XFlush(m_display);
            return;
        }
    }
    // Any other key ends the hold; the event already came here, so it goes on to the focused window.
    const Window focus = m_mask->focusWindow();
    if (focus != None) {
        XEvent forwarded = event;
        forwarded.xkey.window = focus;
        forwarded.xkey.subwindow = None;
        XSendEvent(m_display, focus, False, press ? KeyPressMask : KeyReleaseMask, &forwarded);
    }
    endHold(false);
}

X11KeyWatcher::Disposition X11KeyWatcher::decide(const Event &event)
{
    // Whether the handler runs and whether its answer counts is one choice: once the handler has started
    // its answer is awaited whatever the deadline, so a trigger it fires is never also replayed; once the
    // deadline has passed first, the handler never hears of the press.
    struct Decision
    {
        std::mutex mutex;
        std::condition_variable decided;
        bool started = false;
        bool done = false;
        bool abandoned = false;
        Disposition disposition = Disposition::Pass;
    };
    auto decision = std::make_shared<Decision>();
    // The handler hears every event posted before this press first.
    m_handOver.invokeAfterEarlierEvents([decide = m_decide, event, decision] {
        {
            std::lock_guard lock(decision->mutex);
            if (decision->abandoned)
                return;
            decision->started = true;
        }
        const Disposition answer = decide ? decide(event) : Disposition::Pass;
        {
            std::lock_guard lock(decision->mutex);
            decision->done = true;
            decision->disposition = answer;
        }
        decision->decided.notify_all();
    });
    std::unique_lock lock(decision->mutex);
    decision->decided.wait_for(lock, std::chrono::milliseconds(X11EventTap::handlerDeadlineMs),
                               [&] { return decision->done; });
    if (decision->started) {
        // A handler that stops the tap would wait here for its own stop: quitting ends the wait.
        while (!decision->decided.wait_for(lock, std::chrono::milliseconds(50), [&] { return decision->done; })) {
            if (m_quit)
                return Disposition::Pass;
        }
        return decision->disposition;
    }
    decision->abandoned = true;
    lock.unlock();
    post(disabled(EventType::TapDisabledByTimeout));
    return Disposition::Pass;
}
