#include "X11KeyWatcher.h"

#include "EventHandOver.h"
#include "X11EventTap.h"
#include "X11KeyCodes.h"
#include "X11ModifierMask.h"
#include "X11OwnEvents.h"
#include "X11ShortcutGrabs.h"
#include "XkbKeymap.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

// The keyboard while it is grabbed: a grabbed trigger press, the hold that keeps the trigger's modifiers from
// the focused window, the keys the held keyboard reports, and the decision on each.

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
