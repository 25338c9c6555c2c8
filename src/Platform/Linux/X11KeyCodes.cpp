#include "X11KeyCodes.h"

#include <cstring>

namespace X11KeyCodes {

namespace {

struct Key
{
    qint64 virtualKey;
    const char *name;
};

// Virtual key codes by position, against the XKB names of the keys at those positions.
constexpr Key keys[] = {
    {0, "AC01"},   {1, "AC02"},   {2, "AC03"},   {3, "AC04"},   {4, "AC06"},   {5, "AC05"},   {6, "AB01"},
    {7, "AB02"},   {8, "AB03"},   {9, "AB04"},   {10, "LSGT"},  {11, "AB05"},  {12, "AD01"},  {13, "AD02"},
    {14, "AD03"},  {15, "AD04"},  {16, "AD06"},  {17, "AD05"},  {18, "AE01"},  {19, "AE02"},  {20, "AE03"},
    {21, "AE04"},  {22, "AE06"},  {23, "AE05"},  {24, "AE12"},  {25, "AE09"},  {26, "AE07"},  {27, "AE11"},
    {28, "AE08"},  {29, "AE10"},  {30, "AD12"},  {31, "AD09"},  {32, "AD07"},  {33, "AD11"},  {34, "AD08"},
    {35, "AD10"},  {36, "RTRN"},  {37, "AC09"},  {38, "AC07"},  {39, "AC11"},  {40, "AC08"},  {41, "AC10"},
    {42, "BKSL"},  {43, "AB08"},  {44, "AB10"},  {45, "AB06"},  {46, "AB07"},  {47, "AB09"},  {48, "TAB"},
    {49, "SPCE"},  {50, "TLDE"},  {51, "BKSP"},  {53, "ESC"},   {54, "RWIN"},  {55, "LWIN"},  {56, "LFSH"},
    {57, "CAPS"},  {58, "LALT"},  {59, "LCTL"},  {60, "RTSH"},  {61, "RALT"},  {62, "RCTL"},  {64, "FK17"},
    {65, "KPDL"},  {67, "KPMU"},  {69, "KPAD"},  {71, "NMLK"},  {72, "VOL+"},  {73, "VOL-"},  {74, "MUTE"},
    {75, "KPDV"},  {76, "KPEN"},  {78, "KPSU"},  {79, "FK18"},  {80, "FK19"},  {81, "KPEQ"},  {82, "KP0"},
    {83, "KP1"},   {84, "KP2"},   {85, "KP3"},   {86, "KP4"},   {87, "KP5"},   {88, "KP6"},   {89, "KP7"},
    {90, "FK20"},  {91, "KP8"},   {92, "KP9"},   {96, "FK05"},  {97, "FK06"},  {98, "FK07"},  {99, "FK03"},
    {100, "FK08"}, {101, "FK09"}, {103, "FK11"}, {105, "FK13"}, {106, "FK16"}, {107, "FK14"}, {109, "FK10"},
    {110, "COMP"}, {111, "FK12"}, {113, "FK15"}, {114, "INS"},  {115, "HOME"}, {116, "PGUP"}, {117, "DELE"},
    {118, "FK04"}, {119, "END"},  {120, "FK02"}, {121, "PGDN"}, {122, "FK01"}, {123, "LEFT"}, {124, "RGHT"},
    {125, "DOWN"}, {126, "UP"},
};

constexpr unsigned shiftMask = 1 << 0;
constexpr unsigned lockMask = 1 << 1;
constexpr unsigned controlMask = 1 << 2;
constexpr unsigned mod1Mask = 1 << 3;
constexpr unsigned mod4Mask = 1 << 6;

constexpr quint64 shiftFlag = 0x20000;
constexpr quint64 capsLockFlag = 0x10000;
constexpr quint64 controlFlag = 0x40000;
constexpr quint64 optionFlag = 0x80000;
constexpr quint64 commandFlag = 0x100000;

} // namespace

const char *xkbKeyName(qint64 virtualKey)
{
    for (const Key &key : keys) {
        if (key.virtualKey == virtualKey)
            return key.name;
    }
    return nullptr;
}

std::optional<qint64> virtualKey(const char *xkbKeyName)
{
    if (!xkbKeyName)
        return std::nullopt;
    for (const Key &key : keys) {
        if (std::strcmp(key.name, xkbKeyName) == 0)
            return key.virtualKey;
    }
    return std::nullopt;
}

quint64 flagsFromModifierState(unsigned state)
{
    quint64 flags = 0;
    if (state & shiftMask)
        flags |= shiftFlag;
    if (state & lockMask)
        flags |= capsLockFlag;
    if (state & controlMask)
        flags |= controlFlag;
    if (state & mod1Mask)
        flags |= optionFlag;
    if (state & mod4Mask)
        flags |= commandFlag;
    return flags;
}

unsigned modifierStateFromFlags(quint64 flags)
{
    unsigned state = 0;
    if (flags & shiftFlag)
        state |= shiftMask;
    if (flags & capsLockFlag)
        state |= lockMask;
    if (flags & controlFlag)
        state |= controlMask;
    if (flags & optionFlag)
        state |= mod1Mask;
    if (flags & commandFlag)
        state |= mod4Mask;
    return state;
}

} // namespace X11KeyCodes
