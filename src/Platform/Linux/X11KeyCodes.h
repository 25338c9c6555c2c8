#pragma once

#include <QtGlobal>
#include <optional>

// The program's virtual key codes (space 49, return 36, the ANSI letter positions...) and modifier flags
// against X11: keys by their XKB key names (positions on the keyboard, whatever the layout), modifiers by
// the core modifier masks.
namespace X11KeyCodes {

// The XKB name of the key at that position ("SPCE" for 49, "AC01" for 0); nullptr when there is none.
const char *xkbKeyName(qint64 virtualKey);
// The virtual key code of the key with that XKB name.
std::optional<qint64> virtualKey(const char *xkbKeyName);

// Core modifier masks (ShiftMask, LockMask, ControlMask, Mod1Mask = Alt, Mod4Mask = Super) to flags
// (shift 0x20000, caps lock 0x10000, control 0x40000, option 0x80000, command 0x100000), and back.
quint64 flagsFromModifierState(unsigned state);
unsigned modifierStateFromFlags(quint64 flags);

} // namespace X11KeyCodes
