#pragma once

#include "Platform/EventTap.h"

#include <QList>

class XkbKeymap;
typedef struct _XDisplay Display;

// The passive grabs that bring the presses of the swallowed combinations to the keyboard watch first, each
// taken with every Caps Lock / Num Lock variant. Used on the watch's thread only.
class X11ShortcutGrabs
{
public:
    X11ShortcutGrabs(Display *display, unsigned long root);

    // Lets go of the grabs held and takes those of wanted; returns the combinations another program holds.
    QList<EventTap::Shortcut> apply(const QList<EventTap::Shortcut> &wanted, const XkbKeymap &keymap);
    bool isGrabbed(quint32 keycode, unsigned state) const;
    // Reads again which modifier Num Lock is (after a keymap change).
    void readNumLock();

private:
    struct Grab
    {
        quint32 keycode;
        unsigned modifiers;
    };

    QList<unsigned> lockVariants() const;
    void ungrab(quint32 keycode, unsigned modifiers);

    Display *m_display;
    unsigned long m_root;
    unsigned m_numLockMask;
    QList<Grab> m_grabs;
};
