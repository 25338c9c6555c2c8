#pragma once

#include <QtGlobal>

class X11OwnEvents;
class XkbKeymap;
typedef struct _XDisplay Display;

// With a trigger swallowed, the application sees Alt (or Super) go down and up with nothing between, and many
// take that for "open the menu bar" (or the launcher). A key that types nothing, pressed while the modifier is
// still down, makes it a combination like any other: this sends that key. Used on the watch's thread only.
class X11ModifierMask
{
public:
    // own outlives the mask.
    X11ModifierMask(Display *display, unsigned long root, X11OwnEvents &own);

    // Whether a press with these modifiers leaves a modifier that needs the mask.
    static bool needed(unsigned state);
    // The focused window; under a window manager that leaves the focus following the pointer, the active one.
    unsigned long focusWindow() const;

    // A release of the modifier already queued behind the frozen grab reaches the application as soon as the
    // grab lets go, ahead of any posted key: so the focused window is sent the masking press and release
    // first, directly.
    void sendToFocus(unsigned state, const XkbKeymap &keymap);
    // The same mask as a key of the keyboard, for applications that ignore sent events; it follows the end of
    // the grab, ahead of a release of the modifier that comes after it.
    void post(unsigned state, const XkbKeymap &keymap);
    // Whether the key is the posted mask (no key of the user's text).
    bool isMaskKey(quint32 keycode) const { return m_posted && keycode == m_posted; }

private:
    unsigned long activeWindow() const;

    Display *m_display;
    unsigned long m_root;
    X11OwnEvents &m_own;
    bool m_canPost = false;
    quint32 m_posted = 0;
};
