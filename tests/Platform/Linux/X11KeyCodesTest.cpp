/*
 * Checks the mapping from virtual key numbers to XKB key names, and from X modifier masks to flag
 * bits, with keymaps that libxkbcommon compiles from the installed XKB data. A virtual key is
 * turned into a key name, the keymap finds the keycode for that name, and the keycode leads to the
 * character the layout puts there. The us and ru layouts must therefore be installed where the
 * tests run.
 */
#include "Platform/VirtualKey.h"
#include "Platform/Linux/X11KeyCodes.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// A US keymap compiled from the system's XKB data, as an evdev X server has it.
struct Keymap
{
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap *keymap = nullptr;

    explicit Keymap(const char *layout)
    {
        const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
        // The result is null when the keymap cannot be compiled, so a test asserts on the field
        // before it looks up keys.
        keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~Keymap()
    {
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
    xkb_keycode_t keycode(qint64 virtualKey) const
    {
        const char *name = X11KeyCodes::xkbKeyName(virtualKey);
        return name ? xkb_keymap_key_by_name(keymap, name) : XKB_KEYCODE_INVALID;
    }
    uint32_t character(qint64 virtualKey) const
    {
        const xkb_keysym_t *syms = nullptr;
        // Group 0 and level 0 mean the first layout without modifiers. A key with no symbol, or
        // with several, gives 0, which matches none of the expected characters.
        if (xkb_keymap_key_get_syms_by_level(keymap, keycode(virtualKey), 0, 0, &syms) != 1)
            return 0;
        return xkb_keysym_to_utf32(syms[0]);
    }
};

TEST(X11KeyCodes, VirtualKeysLandOnTheKeysAtTheirPositions)
{
    const Keymap us("us");
    ASSERT_NE(us.keymap, nullptr);
    struct Case
    {
        qint64 virtualKey;
        // X keycodes are the kernel's evdev codes plus 8: Escape is 1 in the kernel and 9 here.
        xkb_keycode_t evdev;
    };
    // Every named key code, and two function keys (F1, F12).
    using namespace VirtualKey;
    for (const Case c : {Case{Space, 65}, {Return, 36}, {Tab, 23}, {Delete, 22}, {ForwardDelete, 119},
                         {LeftArrow, 113}, {RightArrow, 114}, {DownArrow, 116}, {UpArrow, 111}, {Home, 110},
                         {End, 115}, {PageUp, 112}, {PageDown, 117}, {Insert, 118}, {Escape, 9}, {Shift, 50},
                         {Control, 37}, {Option, 64}, {Command, 133}, {CapsLock, 66}, {KeypadEnter, 104},
                         {122, 67}, {111, 96}}) {
        EXPECT_EQ(us.keycode(c.virtualKey), c.evdev) << "virtual key " << c.virtualKey;
    }
    // The letter and digit keys by the characters the US layout puts on them.
    const char *ansi = "asdfhgzxcv?bqweryt123465=97-80]ou[ip?lj'k;\\,/nm.";
    // The index in the string is the virtual key number: 'a' is key 0 and '.' is key 47. A '?'
    // keeps the later characters at their index where a number is not checked here.
    for (qint64 key = 0; ansi[key]; ++key) {
        if (ansi[key] != '?') {
            EXPECT_EQ(us.character(key), uint32_t(ansi[key])) << "virtual key " << key;
        }
    }
    EXPECT_EQ(us.character(50), uint32_t('`'));
}

TEST(X11KeyCodes, NamesAndCodesRoundTrip)
{
    // Numbers without a name are passed over. Two keys sharing one name would fail, since the name
    // can lead back to one number only.
    for (qint64 key = 0; key < 128; ++key) {
        if (const char *name = X11KeyCodes::xkbKeyName(key)) {
            EXPECT_EQ(X11KeyCodes::virtualKey(name), key) << name;
        }
    }
    EXPECT_EQ(X11KeyCodes::xkbKeyName(52), nullptr);
    EXPECT_FALSE(X11KeyCodes::virtualKey("NOPE").has_value());
    EXPECT_FALSE(X11KeyCodes::virtualKey(nullptr).has_value());
}

TEST(X11KeyCodes, ModifierMasksBecomeFlags)
{
    constexpr unsigned shift = 1, lock = 2, control = 4, alt = 8, numLock = 16, super = 64, altGr = 128;
    struct Case
    {
        unsigned state;
        quint64 flags;
    };
    // Flags add up bit by bit, so shift and alt give 0x20000 + 0x80000 = 0xA0000. Num Lock and
    // AltGr add nothing, which means a shortcut still matches while Num Lock is on.
    for (const Case c : {Case{0, 0}, {shift, 0x20000}, {control, 0x40000}, {alt, 0x80000}, {super, 0x100000},
                         {lock, 0x10000}, {shift | alt, 0xA0000}, {alt | numLock, 0x80000},
                         {control | alt | shift | super, 0x1E0000}, {altGr, 0}}) {
        EXPECT_EQ(X11KeyCodes::flagsFromModifierState(c.state), c.flags) << "state " << c.state;
    }
    // A stored "49:524288" is Alt+Space; the trigger's modifiers map back to the grab's mask.
    EXPECT_EQ(X11KeyCodes::modifierStateFromFlags(524288), alt);
    EXPECT_EQ(X11KeyCodes::modifierStateFromFlags(0xA0000), shift | alt);
    EXPECT_EQ(X11KeyCodes::modifierStateFromFlags(0x1E0000 | 0x10000), shift | control | alt | super | lock);
    EXPECT_EQ(X11KeyCodes::modifierStateFromFlags(0x800000), 0u) << "other bits are no modifiers";
}

TEST(X11KeyCodes, ANonLatinLayoutTypesOtherLettersOnTheSameKeys)
{
    const Keymap ru("ru");
    ASSERT_NE(ru.keymap, nullptr);
    // The keycode follows from the key's position, whatever the layout; only the character
    // differs.
    EXPECT_EQ(ru.keycode(0), 38u);
    EXPECT_EQ(ru.character(0), uint32_t(U'ф'));
    EXPECT_EQ(ru.character(49), uint32_t(' '));
}

} // namespace
