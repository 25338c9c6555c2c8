#include "X11KeyPoster.h"

#include "Platform/VirtualKey.h"
#include "X11Errors.h"
#include "X11EventTap.h"
#include "X11OwnEvents.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

X11KeyPoster::X11KeyPoster(X11OwnEvents &own)
    : m_own(own)
{
}

X11KeyPoster::~X11KeyPoster()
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

bool X11KeyPoster::open()
{
    X11Errors::install();
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor))
        return false;
    m_keymapSeen = m_own.keymapChanges();
    m_keymap = XkbKeymap::connect();
    return m_keymap != nullptr;
}

bool X11KeyPoster::post(const EventTap::PostedKey &key)
{
    // Keys posted while the keyboard is held for a trigger's modifiers would come back to the watch.
    const qint64 heldUntil = nowMs() + X11EventTap::modifierHoldMs + 100;
    while (m_own.keyboardHeld() && nowMs() < heldUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool tagged = key.sourceUserData == EventTap::syntheticEventTag;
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

QList<std::pair<quint64, qint64>> X11KeyPoster::modifierKeys()
{
    return {{EventTap::shiftFlag, VirtualKey::Shift},
            {EventTap::controlFlag, VirtualKey::Control},
            {EventTap::optionFlag, VirtualKey::Option},
            {EventTap::commandFlag, VirtualKey::Command}};
}

void X11KeyPoster::fake(quint32 keycode, bool press, bool tagged)
{
    if (tagged)
        m_own.add(keycode, press);
    XTestFakeKeyEvent(m_display, keycode, press ? True : False, CurrentTime);
}

// Whether every character of text can be typed, before any key of it goes out.
bool X11KeyPoster::canType(const QList<uint> &codePoints, unsigned group)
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
    m_spare = m_keymap->mappableSpares();
    return !m_spare.isEmpty();
}

bool X11KeyPoster::type(const QString &text, bool tagged)
{
    const qint64 now = nowMs();
    if (!m_temporaries.isEmpty() && now - m_lastTemporaryUseMs > 2000)
        restoreTemporaries();
    // Read again only after the server said the map changed (the watch counts those notices): reading
    // and compiling a keymap costs more than the keys typed with it.
    const quint64 changes = m_own.keymapChanges();
    if (changes != m_keymapSeen && m_temporaries.isEmpty()) {
        m_keymap->reload();
        m_modifierKeycodes.reset();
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
    const auto shift = m_keymap->keycodeFor(VirtualKey::Shift);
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

void X11KeyPoster::suspendHeldModifiers()
{
    // Within a burst the server need not be asked before every key: nothing was held at a look a moment
    // ago and the user has pressed no key since. (Only a moment: the watch hears of a press a little late.)
    const quint64 presses = m_own.userKeyPresses();
    if (m_noneHeld && m_noneHeld->presses == presses && nowMs() - m_noneHeld->atMs < noneHeldForMs)
        return;
    QList<quint32> held = heldModifierKeys();
    if (held.isEmpty()) {
        m_noneHeld = NoneHeld{presses, nowMs()};
        return;
    }
    m_noneHeld.reset();
    const qint64 letGoBy = nowMs() + X11EventTap::userReleaseWaitMs;
    while (!held.isEmpty() && nowMs() < letGoBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        held = heldModifierKeys();
    }
    if (held.isEmpty())
        return;
    m_own.watchUserKeys(held);
    for (quint32 keycode : held) {
        fake(keycode, false, true);
        m_suspended.insert(keycode);
    }
    XSync(m_display, False);
    const qint64 until = nowMs() + 1500;
    QList<quint32> still = heldModifierKeys();
    for (quint32 keycode : still) {
        m_suspended.remove(keycode);
        m_own.takeTouched(keycode);
    }
    while (!still.isEmpty() && nowMs() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        still = heldModifierKeys();
    }
}

void X11KeyPoster::restoreSuspendedModifiers()
{
    if (m_suspended.isEmpty())
        return;
    for (quint32 keycode : std::as_const(m_suspended)) {
        if (!m_own.takeTouched(keycode))
            fake(keycode, true, true);
    }
    m_suspended.clear();
    XFlush(m_display);
}

void X11KeyPoster::sync()
{
    XSync(m_display, False);
}

// Modifier keys down now that this connection did not press itself.
QList<quint32> X11KeyPoster::heldModifierKeys()
{
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    if (!m_modifierKeycodes) {
        XModifierKeymap *map = XGetModifierMapping(m_display);
        if (!map)
            return {};
        QList<quint32> keycodes;
        for (int row = 0; row < 8; ++row) {
            if (row == LockMapIndex || row == Mod2MapIndex)
                continue;
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (const quint32 keycode = map->modifiermap[row * map->max_keypermod + i])
                    keycodes.append(keycode);
            }
        }
        XFreeModifiermap(map);
        m_modifierKeycodes = keycodes;
    }
    QList<quint32> held;
    for (quint32 keycode : std::as_const(*m_modifierKeycodes)) {
        if ((keys[keycode / 8] & (1 << (keycode % 8))) && !m_heldModifiers.contains(keycode)
            && !m_suspended.contains(keycode) && !held.contains(keycode))
            held.append(keycode);
    }
    return held;
}

quint32 X11KeyPoster::keysymFor(char32_t codePoint)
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

std::optional<XkbKeymap::Placement> X11KeyPoster::temporaryFor(quint32 keysym)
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
std::optional<XkbKeymap::Placement> X11KeyPoster::mapTemporarily(quint32 keysym)
{
    if (m_spare.isEmpty() && m_temporaries.isEmpty())
        m_spare = m_keymap->mappableSpares();
    quint32 keycode = 0;
    if (!m_spare.isEmpty()) {
        keycode = m_spare.takeFirst();
    } else if (!m_temporaries.isEmpty()) {
        auto oldest =
            std::min_element(m_temporaries.begin(), m_temporaries.end(),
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

void X11KeyPoster::restoreTemporaries()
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
