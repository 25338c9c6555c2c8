#pragma once

#include "FakeDesktop.h"
#include "FakeEventTap.h"

// A virtual keyboard: applies the key events posted through the fake tap to the focused fake field, the way a
// text field would (arrows move or extend by one character, delete and forward delete remove one character or
// the selection, Unicode text replaces the selection).
class FakeKeyboard
{
public:
    FakeKeyboard(FakeEventTap &tap, FakeDesktop &desktop);
    ~FakeKeyboard();

    void apply(const EventTap::PostedKey &key);

private:
    FakeEventTap &m_tap;
    FakeDesktop &m_desktop;
};
