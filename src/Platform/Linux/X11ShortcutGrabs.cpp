#include "X11ShortcutGrabs.h"

#include "Support/DebugLog.h"
#include "X11Errors.h"
#include "X11KeyCodes.h"
#include "XkbKeymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

X11ShortcutGrabs::X11ShortcutGrabs(Display *display, unsigned long root)
    : m_display(display)
    , m_root(root)
    , m_numLockMask(Mod2Mask)
{
    readNumLock();
}

void X11ShortcutGrabs::readNumLock()
{
    m_numLockMask = XkbKeysymToModifiers(m_display, XK_Num_Lock);
}

QList<unsigned> X11ShortcutGrabs::lockVariants() const
{
    return {0u, unsigned(LockMask), m_numLockMask, unsigned(LockMask) | m_numLockMask};
}

void X11ShortcutGrabs::ungrab(quint32 keycode, unsigned modifiers)
{
    for (unsigned locks : lockVariants())
        XUngrabKey(m_display, int(keycode), modifiers | locks, m_root);
}

bool X11ShortcutGrabs::isGrabbed(quint32 keycode, unsigned state) const
{
    const unsigned withoutLocks = state & ~(unsigned(LockMask) | m_numLockMask) & 0xFF;
    for (const Grab &grab : m_grabs) {
        if (grab.keycode == keycode && grab.modifiers == withoutLocks)
            return true;
    }
    return false;
}

QList<EventTap::Shortcut> X11ShortcutGrabs::apply(const QList<EventTap::Shortcut> &wanted, const XkbKeymap &keymap)
{
    for (const Grab &grab : std::as_const(m_grabs))
        ungrab(grab.keycode, grab.modifiers);
    m_grabs.clear();
    XSync(m_display, False);
    X11Errors::take(m_display);
    QList<EventTap::Shortcut> refused;
    for (const EventTap::Shortcut &shortcut : wanted) {
        const auto keycode = keymap.keycodeFor(shortcut.keyCode);
        if (!keycode)
            continue;
        const unsigned modifiers = X11KeyCodes::modifierStateFromFlags(shortcut.modifiers & EventTap::shortcutMask);
        const unsigned long first = NextRequest(m_display);
        for (unsigned locks : lockVariants())
            XGrabKey(m_display, int(*keycode), modifiers | locks, m_root, False, GrabModeAsync, GrabModeSync);
        const unsigned long last = NextRequest(m_display);
        XSync(m_display, False);
        bool taken = false;
        for (const X11Errors::Failure &failure : X11Errors::take(m_display))
            taken = taken || (failure.serial >= first && failure.serial < last);
        if (taken) {
            // Another program (often the window manager) holds the combination: its presses cannot be held
            // back, so they are watched like any other key.
            ungrab(*keycode, modifiers);
            XSync(m_display, False);
            DebugLog::log(
                QStringLiteral("event tap: shortcut %1:%2 is grabbed by another program; it cannot be swallowed")
                    .arg(shortcut.keyCode)
                    .arg(shortcut.modifiers));
            refused.append(shortcut);
            continue;
        }
        m_grabs.append({*keycode, modifiers});
    }
    return refused;
}
