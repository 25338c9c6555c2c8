#include "X11EventTap.h"

#include "Support/DebugLog.h"
#include "X11Errors.h"
#include "X11KeyCodes.h"
#include "XkbCompose.h"
#include "XkbKeymap.h"

#include <QDateTime>
#include <QMetaObject>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The key that masks a lone modifier: the lowest key that types nothing. Temporary mappings for typing take
// spare keys from the top and leave this one alone, so it never types a character.
std::optional<quint32> maskKeycode(const XkbKeymap &keymap)
{
    const QList<quint32> spare = keymap.spareKeycodes();
    return spare.isEmpty() ? std::nullopt : std::optional<quint32>(spare.last());
}

// Spare keys free for temporary mappings.
QList<quint32> mappableSpares(const XkbKeymap &keymap)
{
    QList<quint32> spare = keymap.spareKeycodes();
    if (!spare.isEmpty())
        spare.removeLast();
    return spare;
}

} // namespace

// The keys this program posted and has not seen come back yet, in posting order. XTest events of other
// clients (a test driver, an on-screen keyboard) come from the same device; only these carry the tag.
class X11EventTap::OwnEvents
{
public:
    void add(quint32 keycode, bool press)
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back({keycode, press, nowMs() + 2000});
    }

    bool consume(quint32 keycode, bool press)
    {
        std::lock_guard lock(m_mutex);
        const qint64 now = nowMs();
        while (!m_pending.empty() && m_pending.front().expiresMs < now)
            m_pending.pop_front();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->keycode == keycode && it->press == press) {
                m_pending.erase(it);
                return true;
            }
        }
        return false;
    }

    // Modifier keys the poster let go for the user: from here on, a press or release of one of them that this
    // program did not post is the user's own, and the key is the user's to press again.
    void watchUserKeys(const QList<quint32> &keycodes)
    {
        std::lock_guard lock(m_mutex);
        for (quint32 keycode : keycodes) {
            m_watched.insert(keycode);
            m_touched.remove(keycode);
        }
    }

    // Called by the keyboard watch for every key event this program did not post.
    void userKey(quint32 keycode)
    {
        std::lock_guard lock(m_mutex);
        if (m_watched.contains(keycode))
            m_touched.insert(keycode);
    }

    // Whether the user pressed or let go of the key since watchUserKeys; stops watching it.
    bool takeTouched(quint32 keycode)
    {
        std::lock_guard lock(m_mutex);
        m_watched.remove(keycode);
        return m_touched.remove(keycode);
    }

private:
    struct Pending
    {
        quint32 keycode;
        bool press;
        qint64 expiresMs;
    };
    std::mutex m_mutex;
    std::deque<Pending> m_pending;
    QSet<quint32> m_watched;
    QSet<quint32> m_touched;
};

// The watching connection and its thread.
class X11EventTap::Watcher
{
public:
    Watcher(X11EventTap *tap, std::shared_ptr<OwnEvents> own)
        : m_tap(tap)
        , m_own(std::move(own))
    {
    }

    ~Watcher()
    {
        if (m_thread.joinable()) {
            m_quit = true;
            wake();
            m_thread.join();
        }
        if (m_display)
            XCloseDisplay(m_display);
        if (m_pipe[0] >= 0)
            ::close(m_pipe[0]);
        if (m_pipe[1] >= 0)
            ::close(m_pipe[1]);
    }

    bool open()
    {
        X11Errors::install();
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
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
        m_numLockMask = XkbKeysymToModifiers(m_display, XK_Num_Lock);
        int xtestEvent = 0, xtestError = 0, xtestMajor = 0, xtestMinor = 0;
        m_canMask = XTestQueryExtension(m_display, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor);
        findXTestDevices();
        readRepeatControls();
        XSync(m_display, False);
        return true;
    }

    void startThread()
    {
        m_thread = std::thread([this] { run(); });
    }

    void setShortcuts(const QList<Shortcut> &shortcuts)
    {
        {
            std::lock_guard lock(m_commandMutex);
            m_wantedShortcuts = shortcuts;
            m_shortcutsChanged = true;
        }
        wake();
    }

private:
    struct Grab
    {
        quint32 keycode;
        unsigned modifiers;
    };

    void wake()
    {
        if (m_pipe[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_pipe[1], &byte, 1);
        }
    }

    void findXTestDevices()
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

    void applyShortcuts()
    {
        QList<Shortcut> wanted;
        {
            std::lock_guard lock(m_commandMutex);
            if (!m_shortcutsChanged)
                return;
            m_shortcutsChanged = false;
            wanted = m_wantedShortcuts;
        }
        for (const Grab &grab : m_grabs) {
            for (unsigned locks : lockVariants())
                XUngrabKey(m_display, int(grab.keycode), grab.modifiers | locks, m_root);
        }
        m_grabs.clear();
        XSync(m_display, False);
        X11Errors::take(m_display);
        QList<Shortcut> refused;
        for (const Shortcut &shortcut : wanted) {
            const auto keycode = m_keymap->keycodeFor(shortcut.keyCode);
            if (!keycode)
                continue;
            const unsigned modifiers = X11KeyCodes::modifierStateFromFlags(shortcut.modifiers & shortcutMask);
            const unsigned long first = NextRequest(m_display);
            for (unsigned locks : lockVariants())
                XGrabKey(m_display, int(*keycode), modifiers | locks, m_root, False, GrabModeAsync, GrabModeSync);
            const unsigned long last = NextRequest(m_display);
            XSync(m_display, False);
            bool taken = false;
            for (const X11Errors::Failure &failure : X11Errors::take(m_display))
                taken = taken || (failure.serial >= first && failure.serial < last);
            if (taken) {
                // Another program (often the window manager) holds the combination: its presses cannot be
                // held back, so they are watched like any other key.
                for (unsigned locks : lockVariants())
                    XUngrabKey(m_display, int(*keycode), modifiers | locks, m_root);
                XSync(m_display, False);
                DebugLog::log(QStringLiteral("event tap: shortcut %1:%2 is grabbed by another program; it cannot be swallowed")
                                  .arg(shortcut.keyCode)
                                  .arg(shortcut.modifiers));
                refused.append(shortcut);
                continue;
            }
            m_grabs.append({*keycode, modifiers});
        }
        QMetaObject::invokeMethod(
            m_tap, [tap = m_tap, refused] { emit tap->swallowedShortcutsApplied(refused); }, Qt::QueuedConnection);
    }

    QList<unsigned> lockVariants() const
    {
        return {0u, unsigned(LockMask), m_numLockMask, unsigned(LockMask) | m_numLockMask};
    }

    unsigned withoutLocks(unsigned state) const { return state & ~(unsigned(LockMask) | m_numLockMask) & 0xFF; }

    bool isGrabbed(quint32 keycode, unsigned state) const
    {
        for (const Grab &grab : m_grabs) {
            if (grab.keycode == keycode && grab.modifiers == withoutLocks(state))
                return true;
        }
        return false;
    }

    void run()
    {
        const int fd = ConnectionNumber(m_display);
        while (!m_quit) {
            applyShortcuts();
            // The socket is read only once Xlib's queue is empty: a wake-up costs one read for what the server
            // sent and one that finds nothing more, however many events came. The last look also sends what
            // is waiting to go out, and takes in what a flush read, so nothing is left behind in Xlib.
            while (!m_quit && (XQLength(m_display) > 0 || XEventsQueued(m_display, QueuedAfterFlush) > 0)) {
                XEvent event;
                XNextEvent(m_display, &event);
                handle(event);
            }
            if (m_quit)
                break;
            if (m_hold.active && nowMs() >= m_hold.deadlineMs) {
                endHold(true);
                continue;
            }
            // Nothing but the server or the wake-up pipe has anything for this thread: sleep until one does (or,
            // while the keyboard is held for a trigger's modifiers, until the hold runs out).
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_pipe[0], POLLIN, 0}};
            const int timeout = m_hold.active ? int(std::max<qint64>(0, m_hold.deadlineMs - nowMs())) : -1;
            if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
                break;
            if (fds[1].revents & POLLIN) {
                char buffer[64];
                while (::read(m_pipe[0], buffer, sizeof buffer) > 0) {
                }
            }
            if (fds[0].revents & (POLLHUP | POLLERR)) {
                post(disabled(EventType::TapDisabledByUserInput));
                break;
            }
        }
    }

    static Event disabled(EventType type)
    {
        Event event;
        event.type = type;
        return event;
    }

    void handle(XEvent &event)
    {
        if (event.type == m_xkbEventBase) {
            const auto *xkb = reinterpret_cast<XkbAnyEvent *>(&event);
            if (xkb->xkb_type == XkbStateNotify) {
                const auto *state = reinterpret_cast<XkbStateNotifyEvent *>(&event);
                m_modifiers = state->mods;
                m_group = state->group;
            } else if (xkb->xkb_type == XkbMapNotify || xkb->xkb_type == XkbNewKeyboardNotify) {
                m_tap->m_keymapChanges.fetch_add(1, std::memory_order_release);
                m_keymap->reload();
                m_numLockMask = XkbKeysymToModifiers(m_display, XK_Num_Lock);
                if (xkb->xkb_type == XkbNewKeyboardNotify) {
                    findXTestDevices();
                    readRepeatControls();
                }
            }
            return;
        }
        if (m_hold.active && (event.type == KeyPress || event.type == KeyRelease)) {
            handleHeldKey(event);
            return;
        }
        if (event.type == KeyPress) {
            handleGrabbedPress(event.xkey);
            return;
        }
        if (event.type != GenericEvent || event.xcookie.extension != m_xiOpcode)
            return;
        if (!XGetEventData(m_display, &event.xcookie))
            return;
        const auto *raw = static_cast<const XIRawEvent *>(event.xcookie.data);
        switch (event.xcookie.evtype) {
        case XI_RawKeyPress:
            handleRawKey(raw, true);
            break;
        case XI_RawKeyRelease:
            handleRawKey(raw, false);
            break;
        case XI_RawButtonPress:
            handleRawButton(raw);
            break;
        default:
            break;
        }
        XFreeEventData(m_display, &event.xcookie);
    }

    void readRepeatControls()
    {
        unsigned int delay = 0, interval = 0;
        if (XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &delay, &interval))
            m_repeatDelayMs = delay;
        XKeyboardState state{};
        XGetKeyboardControl(m_display, &state);
        m_repeatOn = state.global_auto_repeat == AutoRepeatModeOn;
        memcpy(m_repeatingKeys, state.auto_repeats, sizeof m_repeatingKeys);
    }

    bool repeats(quint32 keycode) const
    {
        return m_repeatOn && keycode < 256 && (m_repeatingKeys[keycode / 8] & (1 << (keycode % 8)));
    }

    void handleRawKey(const XIRawEvent *raw, bool press)
    {
        const auto keycode = quint32(raw->detail);
        const bool own = m_xtestDevices.contains(raw->sourceid) && m_own->consume(keycode, press);
        if (own && keycode == m_maskKeycode)
            return; // the mask of a swallowed trigger is no key of the user's text
        if (!own) {
            m_own->userKey(keycode);
            if (press)
                m_tap->m_userKeyPresses.fetch_add(1, std::memory_order_release);
        }
        if (!press) {
            // Raw events carry no auto-repeats: a key held past the repeat delay typed an unknown number of
            // characters, so what the handler kept of the typing can no longer be trusted.
            const bool known = m_pressedAt.contains(keycode);
            const Time pressedAt = m_pressedAt.take(keycode);
            if (known && !own && repeats(keycode) && raw->time - pressedAt + 20 >= m_repeatDelayMs)
                post(disabled(EventType::TapDisabledByUserInput));
            return;
        }
        if (m_keymap->isModifierKey(keycode))
            return; // modifiers change the flags of later keys; they are no key presses of their own
        m_pressedAt.insert(keycode, raw->time);
        if (isGrabbed(keycode, m_modifiers)) {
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

    Event keyEvent(quint32 keycode, unsigned state, bool own) const
    {
        Event event;
        event.type = EventType::KeyDown;
        event.keyCode = m_keymap->virtualKeyFor(keycode).value_or(0x10000 + keycode);
        event.flags = X11KeyCodes::flagsFromModifierState(state);
        event.sourceUserData = own ? syntheticEventTag : 0;
        event.textLength = quint8(m_keymap->text(keycode, state, m_group, event.text));
        return event;
    }

    void handleRawButton(const XIRawEvent *raw)
    {
        Event event;
        switch (raw->detail) {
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

    void handleGrabbedPress(const XKeyEvent &press)
    {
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
            maskLoneModifier(press.state);
            if (!beginHold(press)) {
                XAllowEvents(m_display, AsyncKeyboard, press.time);
                // End the grab at once, so keys typed before the trigger is released reach the application.
                XUngrabKeyboard(m_display, press.time);
                postMaskKey(press.state);
            }
        } else {
            XAllowEvents(m_display, ReplayKeyboard, press.time);
        }
        XFlush(m_display);
    }

    void post(const Event &event) { m_tap->m_handOver.post(event); }

    static bool needsMask(unsigned state) { return state & (Mod1Mask | Mod4Mask); }

    Window activeWindow() const
    {
        const Atom property = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        Window window = None;
        if (XGetWindowProperty(m_display, m_root, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data)
                == Success
            && data && format == 32 && count == 1)
            window = *reinterpret_cast<Window *>(data);
        if (data)
            XFree(data);
        return window;
    }

    Window focusWindow() const
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        // A window manager that leaves the focus following the pointer still names the active window.
        if (focus == None || focus == PointerRoot)
            focus = activeWindow();
        return focus;
    }

    // With the key swallowed, the application sees Alt (or Super) go down and up with nothing between, and
    // many take that for "open the menu bar" (or the launcher). A key that types nothing, pressed while the
    // modifier is still down, makes it a combination like any other. A release of the modifier already
    // queued behind the frozen grab reaches the application as soon as the grab lets go, ahead of any posted
    // key: so the focused window is sent the masking press and release first, directly.
    void maskLoneModifier(unsigned state)
    {
        if (!needsMask(state))
            return;
        const auto keycode = maskKeycode(*m_keymap);
        const Window focus = focusWindow();
        if (!keycode || focus == None)
            return;
        XEvent event{};
        XKeyEvent &key = event.xkey;
        key.type = KeyPress;
        key.display = m_display;
        key.window = focus;
        key.root = m_root;
        key.subwindow = None;
        key.time = CurrentTime;
        key.state = state;
        key.keycode = *keycode;
        key.same_screen = True;
        XSendEvent(m_display, focus, False, KeyPressMask, &event);
        key.type = KeyRelease;
        XSendEvent(m_display, focus, False, KeyReleaseMask, &event);
    }

    // A mask ahead of the modifier's release is not enough for every application: a toolkit that holds key
    // presses back until its accessibility bus has answered (Qt does, while any assistive listener is
    // registered) hands the modifier's press on again later, and when that lands between the mask and the
    // release, the release still opens the menu bar. So the keyboard stays grabbed, one event at a time,
    // until the trigger's modifiers go up, and that release never reaches the application. The hold is short:
    // past it (a user still holding the modifier, maybe to press the trigger again) the grab ends with a
    // second mask, sent when any held-back press has long been handed on.
    bool beginHold(const XKeyEvent &press)
    {
        if (!needsMask(press.state))
            return false;
        if (XGrabKeyboard(m_display, m_root, False, GrabModeAsync, GrabModeSync, CurrentTime) != GrabSuccess)
            return false;
        m_hold = {true, quint32(press.keycode), press.state, nowMs() + modifierHoldMs};
        m_tap->m_keyboardHeld.store(true, std::memory_order_release);
        XAllowEvents(m_display, SyncKeyboard, CurrentTime);
        return true;
    }

    void endHold(bool modifierStillDown)
    {
        if (!m_hold.active)
            return;
        m_hold.active = false;
        if (modifierStillDown)
            maskLoneModifier(m_hold.state);
        XUngrabKeyboard(m_display, CurrentTime);
        XAllowEvents(m_display, AsyncKeyboard, CurrentTime);
        if (modifierStillDown)
            postMaskKey(m_hold.state);
        XFlush(m_display);
        m_tap->m_keyboardHeld.store(false, std::memory_order_release);
    }

    // A key event the held keyboard reported to this program instead of the focused window.
    void handleHeldKey(XEvent &event)
    {
        const XKeyEvent &key = event.xkey;
        const bool press = event.type == KeyPress;
        const bool trigger = quint32(key.keycode) == m_hold.keycode;
        if (!press && (trigger || m_keymap->isModifierKey(quint32(key.keycode)))) {
            // The trigger's key and modifiers going up belong to the swallowed press.
            XkbStateRec state{};
            const bool known = XkbGetState(m_display, XkbUseCoreKbd, &state) == Success;
            if (known && !needsMask(state.mods))
                endHold(false);
            else
                XAllowEvents(m_display, SyncKeyboard, CurrentTime);
            XFlush(m_display);
            return;
        }
        if (press && isGrabbed(quint32(key.keycode), key.state)) {
            // The trigger again with its modifiers still held (a cycle press): decided like the first one.
            const bool own = std::exchange(m_pendingGrabOwn, false);
            const Event pressed = keyEvent(quint32(key.keycode), key.state, own);
            if (own) {
                post(pressed);
            } else if (decide(pressed) == Disposition::Swallow) {
                m_hold.keycode = quint32(key.keycode);
                m_hold.deadlineMs = nowMs() + modifierHoldMs;
                XAllowEvents(m_display, SyncKeyboard, CurrentTime);
                XFlush(m_display);
                return;
            }
        }
        // Any other key ends the hold; the event already came here, so it goes on to the focused window.
        const Window focus = focusWindow();
        if (focus != None) {
            XEvent forwarded = event;
            forwarded.xkey.window = focus;
            forwarded.xkey.subwindow = None;
            XSendEvent(m_display, focus, False, press ? KeyPressMask : KeyReleaseMask, &forwarded);
        }
        endHold(false);
    }

    // The same mask as a key of the keyboard, for applications that ignore sent events; it follows the end of
    // the grab, ahead of a release of the modifier that comes after it.
    void postMaskKey(unsigned state)
    {
        if (!m_canMask || !needsMask(state))
            return;
        const auto keycode = maskKeycode(*m_keymap);
        if (!keycode)
            return;
        m_own->add(*keycode, true);
        m_own->add(*keycode, false);
        m_maskKeycode = *keycode;
        XTestFakeKeyEvent(m_display, *keycode, True, CurrentTime);
        XTestFakeKeyEvent(m_display, *keycode, False, CurrentTime);
    }

    Disposition decide(const Event &event)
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
        X11EventTap *tap = m_tap;
        // The handler hears every event posted before this press first.
        tap->m_handOver.invokeAfterEarlierEvents([tap, event, decision] {
            {
                std::lock_guard lock(decision->mutex);
                if (decision->abandoned)
                    return;
                decision->started = true;
            }
            const Disposition answer = tap->deliver(event);
            {
                std::lock_guard lock(decision->mutex);
                decision->done = true;
                decision->disposition = answer;
            }
            decision->decided.notify_all();
        });
        std::unique_lock lock(decision->mutex);
        decision->decided.wait_for(lock, std::chrono::milliseconds(handlerDeadlineMs),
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

    X11EventTap *m_tap;
    std::shared_ptr<OwnEvents> m_own;
    Display *m_display = nullptr;
    Window m_root = 0;
    int m_xiOpcode = 0;
    int m_xkbEventBase = 0;
    std::unique_ptr<XkbKeymap> m_keymap;
    XkbCompose m_compose;
    unsigned m_modifiers = 0;
    unsigned m_group = 0;
    unsigned m_numLockMask = Mod2Mask;
    QSet<int> m_xtestDevices;
    QHash<quint32, Time> m_pressedAt;
    unsigned long m_repeatDelayMs = 660;
    bool m_repeatOn = true;
    char m_repeatingKeys[32] = {};
    QList<Grab> m_grabs;
    bool m_pendingGrabOwn = false;
    struct Hold
    {
        bool active = false;
        quint32 keycode = 0;
        unsigned state = 0;
        qint64 deadlineMs = 0;
    } m_hold;
    bool m_canMask = false;
    quint32 m_maskKeycode = 0;
    int m_pipe[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::mutex m_commandMutex;
    QList<Shortcut> m_wantedShortcuts;
    bool m_shortcutsChanged = false;
};

// The posting connection. Callers serialise it.
class X11EventTap::Poster
{
public:
    Poster(std::shared_ptr<OwnEvents> own, const X11EventTap &tap)
        : m_own(std::move(own))
        , m_tap(tap)
    {
    }

    ~Poster()
    {
        if (m_display) {
            // The server keeps keys of the test device down after the client goes: never leave a
            // modifier held.
            for (quint32 modifier : std::as_const(m_heldModifiers))
                XTestFakeKeyEvent(m_display, modifier, False, CurrentTime);
            restoreTemporaries();
            XCloseDisplay(m_display);
        }
    }

    bool open()
    {
        X11Errors::install();
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_display, &event, &error, &major, &minor))
            return false;
        m_keymapSeen = m_tap.m_keymapChanges.load(std::memory_order_acquire);
        m_keymap = XkbKeymap::connect();
        return m_keymap != nullptr;
    }

    bool post(const PostedKey &key)
    {
        // Keys posted while the keyboard is held for a trigger's modifiers would come back to the watch.
        const qint64 heldUntil = nowMs() + modifierHoldMs + 100;
        while (m_tap.m_keyboardHeld.load(std::memory_order_acquire) && nowMs() < heldUntil)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool tagged = key.sourceUserData == syntheticEventTag;
        if (tagged && (key.down || !key.text.isEmpty()))
            suspendHeldModifiers();
        if (!key.text.isEmpty()) {
            // Whatever went out is flushed now, also after a failure: nothing may arrive with a later posting.
            const bool typed = !key.down || type(key.text, tagged);
            XFlush(m_display);
            return typed;
        }
        const auto keycode = m_keymap->keycodeFor(key.keyCode);
        if (!keycode)
            return false;
        if (key.down) {
            QList<quint32> pressed;
            for (const auto &[flag, name] : modifierKeys()) {
                if (!(key.flags & flag))
                    continue;
                const auto modifier = m_keymap->keycodeFor(name);
                if (modifier && !m_heldModifiers.contains(*modifier)) {
                    fake(*modifier, true, tagged);
                    pressed.append(*modifier);
                }
            }
            for (quint32 modifier : pressed)
                m_heldModifiers.insert(modifier);
            // A second press before the release adds to what the release lets go of.
            m_modifiersOfKey[*keycode] += pressed;
            fake(*keycode, true, tagged);
        } else {
            fake(*keycode, false, tagged);
            for (quint32 modifier : m_modifiersOfKey.take(*keycode)) {
                fake(modifier, false, tagged);
                m_heldModifiers.remove(modifier);
            }
        }
        XFlush(m_display);
        return true;
    }

private:
    static QList<std::pair<quint64, qint64>> modifierKeys()
    {
        // Virtual key codes of the left shift, control, option and command keys.
        return {{shiftFlag, 56}, {controlFlag, 59}, {optionFlag, 58}, {commandFlag, 55}};
    }

    void fake(quint32 keycode, bool press, bool tagged)
    {
        if (tagged)
            m_own->add(keycode, press);
        XTestFakeKeyEvent(m_display, keycode, press ? True : False, CurrentTime);
    }

    // Whether every character of text can be typed, before any key of it goes out.
    bool canType(const QList<uint> &codePoints, unsigned group)
    {
        bool needsSpare = false;
        for (const char32_t codePoint : codePoints) {
            const quint32 keysym = keysymFor(codePoint);
            if (!keysym)
                return false;
            const bool known = std::any_of(m_temporaries.begin(), m_temporaries.end(),
                                           [keysym](const Temporary &t) { return t.keysym == keysym; });
            if (!known && !m_keymap->placementFor(keysym, group))
                needsSpare = true;
        }
        if (!needsSpare || !m_spare.isEmpty() || !m_temporaries.isEmpty())
            return true;
        m_spare = mappableSpares(*m_keymap);
        return !m_spare.isEmpty();
    }

    bool type(const QString &text, bool tagged)
    {
        const qint64 now = nowMs();
        if (!m_temporaries.isEmpty() && now - m_lastTemporaryUseMs > 2000)
            restoreTemporaries();
        // Read again only after the server said the map changed (the watch counts those notices): reading
        // and compiling a keymap costs more than the keys typed with it.
        const quint64 changes = m_tap.m_keymapChanges.load(std::memory_order_acquire);
        if (changes != m_keymapSeen && m_temporaries.isEmpty()) {
            m_keymap->reload();
            m_modifierMap.reset();
            m_keymapSeen = changes;
        }
        XkbStateRec state{};
        const bool known = XkbGetState(m_display, XkbUseCoreKbd, &state) == Success;
        const unsigned group = known ? state.group : 0;
        const QList<uint> codePoints = text.toUcs4();
        if (!canType(codePoints, group))
            return false;
        // Caps Lock would turn the case of every letter typed here: it is released for the typing and
        // locked again afterwards, once the server has taken the keys.
        struct CapsLockPause
        {
            Display *display;
            bool locked;
            ~CapsLockPause()
            {
                if (!locked)
                    return;
                XSync(display, False);
                XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
                XSync(display, False);
            }
        } capsLock{m_display, known && (state.locked_mods & LockMask)};
        if (capsLock.locked)
            XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, 0);
        const auto shift = m_keymap->keycodeFor(56);
        for (const char32_t codePoint : codePoints) {
            const quint32 keysym = keysymFor(codePoint);
            if (!keysym)
                return false;
            auto placement = temporaryFor(keysym);
            if (!placement)
                placement = m_keymap->placementFor(keysym, group);
            if (!placement)
                placement = mapTemporarily(keysym);
            if (!placement)
                return false;
            const bool needsShift = (placement->modifiers & ShiftMask) && shift;
            if (needsShift)
                fake(*shift, true, tagged);
            fake(placement->keycode, true, tagged);
            fake(placement->keycode, false, tagged);
            if (needsShift)
                fake(*shift, false, tagged);
        }
        return true;
    }

public:
    // Modifiers the user still holds (the trigger's Alt, the Shift of the line trigger) would change what
    // the posted keys type. A trigger's modifiers are usually let go a moment after it, so that is waited for
    // first: the user's own release is then what the applications see, and nothing is pressed again later.
    // What is still held after that is let go for the posting and pressed again once posting has gone quiet,
    // unless the user has pressed or let go of it meanwhile. A release the server does not take (a key held on
    // another device) is waited out, within a bound.
    void suspendHeldModifiers()
    {
        // Within a burst the server need not be asked before every key: nothing was held at a look a moment
        // ago and the user has pressed no key since. (Only a moment: the watch hears of a press a little late.)
        const quint64 presses = m_tap.m_userKeyPresses.load(std::memory_order_acquire);
        if (m_noneHeld && m_noneHeld->presses == presses && nowMs() - m_noneHeld->atMs < noneHeldForMs)
            return;
        QList<quint32> held = heldModifierKeys();
        if (held.isEmpty()) {
            m_noneHeld = NoneHeld{presses, nowMs()};
            return;
        }
        m_noneHeld.reset();
        const qint64 letGoBy = nowMs() + userReleaseWaitMs;
        while (!held.isEmpty() && nowMs() < letGoBy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            held = heldModifierKeys();
        }
        if (held.isEmpty())
            return;
        m_own->watchUserKeys(held);
        for (quint32 keycode : held) {
            fake(keycode, false, true);
            m_suspended.insert(keycode);
        }
        XSync(m_display, False);
        const qint64 until = nowMs() + 1500;
        QList<quint32> still = heldModifierKeys();
        for (quint32 keycode : still) {
            m_suspended.remove(keycode);
            m_own->takeTouched(keycode);
        }
        while (!still.isEmpty() && nowMs() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            still = heldModifierKeys();
        }
    }

    void restoreSuspendedModifiers()
    {
        if (m_suspended.isEmpty())
            return;
        for (quint32 keycode : std::as_const(m_suspended)) {
            if (!m_own->takeTouched(keycode))
                fake(keycode, true, true);
        }
        m_suspended.clear();
        XFlush(m_display);
    }

    bool hasSuspendedModifiers() const { return !m_suspended.isEmpty(); }

    // Waits until the server has taken everything posted so far.
    void sync() { XSync(m_display, False); }

private:
    // Modifier keys down now that this connection did not press itself.
    QList<quint32> heldModifierKeys()
    {
        char keys[32] = {};
        XQueryKeymap(m_display, keys);
        QList<quint32> held;
        // Read again only when the keymap changed, as the keymap is.
        if (!m_modifierMap)
            m_modifierMap.reset(XGetModifierMapping(m_display));
        const XModifierKeymap *map = m_modifierMap.get();
        if (!map)
            return held;
        for (int row = 0; row < 8; ++row) {
            if (row == LockMapIndex || row == Mod2MapIndex) // Caps Lock and Num Lock are locks, not held keys
                continue;
            for (int i = 0; i < map->max_keypermod; ++i) {
                const quint32 keycode = map->modifiermap[row * map->max_keypermod + i];
                if (keycode && (keys[keycode / 8] & (1 << (keycode % 8))) && !m_heldModifiers.contains(keycode)
                    && !m_suspended.contains(keycode) && !held.contains(keycode))
                    held.append(keycode);
            }
        }
        return held;
    }

    static quint32 keysymFor(char32_t codePoint)
    {
        switch (codePoint) {
        case U'\n':
        case U'\r':
            return XK_Return;
        case U'\t':
            return XK_Tab;
        case U'\b':
            return XK_BackSpace;
        default:
            return codePoint < 0x20 ? 0 : xkb_utf32_to_keysym(codePoint);
        }
    }

    std::optional<XkbKeymap::Placement> temporaryFor(quint32 keysym)
    {
        for (Temporary &temporary : m_temporaries) {
            if (temporary.keysym == keysym) {
                temporary.lastUsedMs = nowMs();
                m_lastTemporaryUseMs = temporary.lastUsedMs;
                return XkbKeymap::Placement{temporary.keycode, 0};
            }
        }
        return std::nullopt;
    }

    // Binds the keysym to a key that types nothing, until posting has been idle for a while: the
    // applications translate keys with the map as they see it when they read the event.
    std::optional<XkbKeymap::Placement> mapTemporarily(quint32 keysym)
    {
        if (m_spare.isEmpty() && m_temporaries.isEmpty())
            m_spare = mappableSpares(*m_keymap);
        quint32 keycode = 0;
        if (!m_spare.isEmpty()) {
            keycode = m_spare.takeFirst();
        } else if (!m_temporaries.isEmpty()) {
            auto oldest = std::min_element(m_temporaries.begin(), m_temporaries.end(),
                                           [](const Temporary &a, const Temporary &b) { return a.lastUsedMs < b.lastUsedMs; });
            // Give the applications time to take the key before its meaning changes.
            const qint64 age = nowMs() - oldest->lastUsedMs;
            XSync(m_display, False);
            if (age < 150)
                std::this_thread::sleep_for(std::chrono::milliseconds(150 - age));
            keycode = oldest->keycode;
            m_temporaries.erase(oldest);
        } else {
            return std::nullopt;
        }
        // The same symbol on both levels: a lone letter would otherwise get its other case on one of them.
        KeySym syms[2] = {keysym, keysym};
        XChangeKeyboardMapping(m_display, int(keycode), 2, syms, 1);
        XSync(m_display, False);
        m_temporaries.append({keycode, keysym, nowMs()});
        m_lastTemporaryUseMs = nowMs();
        return XkbKeymap::Placement{keycode, 0};
    }

    void restoreTemporaries()
    {
        for (const Temporary &temporary : std::as_const(m_temporaries)) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(m_display, int(temporary.keycode), 1, &none, 1);
        }
        if (!m_temporaries.isEmpty())
            XSync(m_display, False);
        m_temporaries.clear();
        m_spare.clear();
    }

    struct Temporary
    {
        quint32 keycode;
        quint32 keysym;
        qint64 lastUsedMs;
    };

    std::shared_ptr<OwnEvents> m_own;
    Display *m_display = nullptr;
    std::unique_ptr<XkbKeymap> m_keymap;
    const X11EventTap &m_tap;
    quint64 m_keymapSeen = 0;
    // When the last look found no modifier held, and the user's key presses counted then.
    struct NoneHeld
    {
        quint64 presses;
        qint64 atMs;
    };
    std::optional<NoneHeld> m_noneHeld;
    static constexpr qint64 noneHeldForMs = 20;
    struct FreeModifierMap
    {
        void operator()(XModifierKeymap *map) const { XFreeModifiermap(map); }
    };
    std::unique_ptr<XModifierKeymap, FreeModifierMap> m_modifierMap;
    QSet<quint32> m_heldModifiers;
    QSet<quint32> m_suspended;
    QHash<quint32, QList<quint32>> m_modifiersOfKey;
    QList<Temporary> m_temporaries;
    QList<quint32> m_spare;
    qint64 m_lastTemporaryUseMs = 0;
};

X11EventTap::X11EventTap(std::function<bool()> secureInput, QObject *parent)
    : m_secureInput(std::move(secureInput))
    , m_handOver([this](const Event &event) { deliver(event); })
    , m_ownEvents(std::make_shared<OwnEvents>())
{
    setParent(parent);
    m_restoreTimer.setSingleShot(true);
    connect(&m_restoreTimer, &QTimer::timeout, this, &X11EventTap::restoreModifiers);
}

X11EventTap::~X11EventTap()
{
    stop();
    QMutexLocker lock(&m_posterMutex);
    m_poster.reset();
}

bool X11EventTap::start(Handler handler)
{
    stop();
    if (!m_handOver.isValid())
        return false;
    auto watcher = std::make_unique<Watcher>(this, m_ownEvents);
    if (!watcher->open())
        return false;
    m_handler = std::make_shared<const Handler>(std::move(handler));
    m_watcher = std::move(watcher);
    m_watcher->setShortcuts(m_shortcuts);
    m_enabled = true;
    m_watcher->startThread();
    return true;
}

void X11EventTap::stop()
{
    m_enabled = false;
    m_watcher.reset();
    m_keyboardHeld = false; // a watch that went while it held the keyboard let go of it with its connection
    // Whatever the watcher queued and this thread has not taken yet belongs to the watch just removed.
    m_handOver.discard();
    m_handler.reset();
}

bool X11EventTap::isStarted() const
{
    return m_watcher != nullptr;
}

bool X11EventTap::isEnabled() const
{
    return m_watcher && m_enabled;
}

void X11EventTap::setEnabled(bool enabled)
{
    m_enabled = enabled && m_watcher;
}

void X11EventTap::setSwallowedShortcuts(const QList<Shortcut> &shortcuts)
{
    m_shortcuts = shortcuts;
    if (m_watcher)
        m_watcher->setShortcuts(shortcuts);
}

bool X11EventTap::isSecureInputEnabled() const
{
    return m_secureInput && m_secureInput();
}

bool X11EventTap::canPost() const
{
    if (m_postingStopped)
        return false;
    auto *self = const_cast<X11EventTap *>(this);
    QMutexLocker lock(&self->m_posterMutex);
    if (!self->m_poster && !self->m_posterTried) {
        self->m_posterTried = true;
        auto poster = std::make_unique<Poster>(m_ownEvents, *this);
        if (poster->open())
            self->m_poster = std::move(poster);
    }
    return self->m_poster != nullptr;
}

bool X11EventTap::post(const PostedKey &key)
{
    if (!canPost())
        return false;
    QMutexLocker lock(&m_posterMutex);
    const bool posted = m_poster->post(key);
    if (m_poster->hasSuspendedModifiers())
        QMetaObject::invokeMethod(
            &m_restoreTimer, [this] { m_restoreTimer.start(modifierRestoreDelayMs); }, Qt::QueuedConnection);
    return posted;
}

void X11EventTap::pace(int milliseconds)
{
    {
        QMutexLocker lock(&m_posterMutex);
        if (m_poster)
            m_poster->sync();
    }
    EventTap::pace(milliseconds);
}

void X11EventTap::restoreModifiers()
{
    QMutexLocker lock(&m_posterMutex);
    if (m_poster)
        m_poster->restoreSuspendedModifiers();
}

EventTap::Disposition X11EventTap::deliver(const Event &event)
{
    if (!m_enabled || !m_handler || !*m_handler)
        return Disposition::Pass;
    const std::shared_ptr<const Handler> handler = m_handler;
    return (*handler)(event);
}
