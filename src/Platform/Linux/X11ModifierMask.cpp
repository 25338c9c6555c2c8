#include "X11ModifierMask.h"

#include "X11OwnEvents.h"
#include "XkbKeymap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

X11ModifierMask::X11ModifierMask(Display *display, unsigned long root, X11OwnEvents &own)
    : m_display(display)
    , m_root(root)
    , m_own(own)
{
    int event = 0, error = 0, major = 0, minor = 0;
    m_canPost = XTestQueryExtension(m_display, &event, &error, &major, &minor);
}

bool X11ModifierMask::needed(unsigned state)
{
    return state & (Mod1Mask | Mod4Mask);
}

unsigned long X11ModifierMask::activeWindow() const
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

unsigned long X11ModifierMask::focusWindow() const
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        focus = activeWindow();
    return focus;
}

void X11ModifierMask::sendToFocus(unsigned state, const XkbKeymap &keymap)
{
    if (!needed(state))
        return;
    const auto keycode = keymap.maskKeycode();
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

void X11ModifierMask::post(unsigned state, const XkbKeymap &keymap)
{
    if (!m_canPost || !needed(state))
        return;
    const auto keycode = keymap.maskKeycode();
    if (!keycode)
        return;
    m_own.add(*keycode, true);
    m_own.add(*keycode, false);
    m_posted = *keycode;
    XTestFakeKeyEvent(m_display, *keycode, True, CurrentTime);
    XTestFakeKeyEvent(m_display, *keycode, False, CurrentTime);
}
