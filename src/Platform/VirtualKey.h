#pragma once

#include <QtGlobal>

// Names for the virtual key codes the program compares (key positions, whatever the layout; the letters and
// digits keep their numbers). Unscoped, so that they compare with and switch on the qint64 key codes of events.
namespace VirtualKey {

enum Code : qint64 {
    Return = 36,
    Tab = 48,
    Space = 49,
    Delete = 51, // the key left of the caret: backspace
    Escape = 53,
    Command = 55,
    Shift = 56,
    CapsLock = 57,
    Option = 58,
    Control = 59,
    KeypadEnter = 76,
    Insert = 114,
    Home = 115,
    PageUp = 116,
    ForwardDelete = 117,
    End = 119,
    PageDown = 121,
    LeftArrow = 123,
    RightArrow = 124,
    DownArrow = 125,
    UpArrow = 126,
};

} // namespace VirtualKey
