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

qint64 X11KeyWatcher::nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

EventTap::Event X11KeyWatcher::disabled(EventTap::EventType type)
{
    EventTap::Event event;
    event.type = type;
    return event;
}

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
