#pragma once

#include <QtGlobal>
#include <optional>

class QKeyEvent;

// What a key press that reached the settings window means as a trigger: the virtual key code of the key's
// position (space 49, A 0, F5 96...) and the four modifier flags. Used while recording a shortcut and the
// keyboard watch is not running.
namespace RecorderKeys {

// From the hardware key code the window system reports (X11/evdev numbering) when there is one, else from
// the key's meaning on a US layout; nothing for keys a trigger cannot use (modifiers alone, unknown keys).
std::optional<qint64> virtualKey(const QKeyEvent &event);
std::optional<qint64> virtualKeyForQtKey(int qtKey);
std::optional<qint64> virtualKeyForNativeKeycode(quint32 keycode);
// Shift 0x20000, control 0x40000, option (Alt) 0x80000, command (Super) 0x100000; nothing else.
quint64 flags(const QKeyEvent &event);
// Whether the press is of a modifier key alone (Shift, Control, Alt, Super, Caps Lock...).
bool isModifierKey(int qtKey);

} // namespace RecorderKeys
