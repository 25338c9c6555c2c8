/*
 * Turns a Qt key event into the key code and modifier flags of a trigger. virtualKey tries the
 * hardware table first and falls back to the key's meaning when the event has no scan code or the
 * table has no entry for it. On that second path F1 to F20 come from TriggerShortcut's list and
 * other keys from the Qt table. The functions keep no state, and a key found nowhere gives
 * nullopt, which the caller has to handle.
 */
#include "RecorderKeys.h"

#include "Core/TriggerShortcut.h"

#include <QKeyEvent>
#include <array>

namespace RecorderKeys {

namespace {

// Shared by both tables: "from" is a hardware key code in one and a Qt::Key value in the other,
// while "to" is a virtual key code in both.
struct Pair
{
    int from;
    qint64 to;
};

// Hardware key codes of the standard Linux numbering (evdev + 8, as X reports them) to key positions.
constexpr Pair nativeKeys[] = {
    {9, 53},   {10, 18},  {11, 19},  {12, 20},  {13, 21},  {14, 23},  {15, 22},  {16, 26},  {17, 28},
    {18, 25},  {19, 29},  {20, 27},  {21, 24},  {22, 51},  {23, 48},  {24, 12},  {25, 13},  {26, 14},
    {27, 15},  {28, 17},  {29, 16},  {30, 32},  {31, 34},  {32, 31},  {33, 35},  {34, 33},  {35, 30},
    {36, 36},  {38, 0},   {39, 1},   {40, 2},   {41, 3},   {42, 5},   {43, 4},   {44, 38},  {45, 40},
    {46, 37},  {47, 41},  {48, 39},  {49, 50},  {51, 42},  {52, 6},   {53, 7},   {54, 8},   {55, 9},
    {56, 11},  {57, 45},  {58, 46},  {59, 43},  {60, 47},  {61, 44},  {65, 49},  {67, 122}, {68, 120},
    {69, 99},  {70, 118}, {71, 96},  {72, 97},  {73, 98},  {74, 100}, {75, 101}, {76, 109}, {94, 10},
    {95, 103}, {96, 111}, {104, 76}, {110, 115}, {111, 126}, {112, 116}, {113, 123}, {114, 124},
    {115, 119}, {116, 125}, {117, 121}, {118, 114}, {119, 117}, {191, 105}, {192, 107}, {193, 113},
    {194, 106}, {195, 64}, {196, 79}, {197, 80}, {198, 90},
};

// Qt reports the symbol typed, not the key, so shifted symbols are listed beside their plain key:
// on a US layout Shift+1 arrives as Key_Exclam and must give 18 just as Key_1 does. In the same
// way Shift+Tab arrives as Key_Backtab and gives Tab's 48. Return (36) and the keypad's Enter (76)
// stay distinct.
constexpr Pair qtKeys[] = {
    {Qt::Key_A, 0},  {Qt::Key_S, 1},  {Qt::Key_D, 2},  {Qt::Key_F, 3},  {Qt::Key_H, 4},  {Qt::Key_G, 5},
    {Qt::Key_Z, 6},  {Qt::Key_X, 7},  {Qt::Key_C, 8},  {Qt::Key_V, 9},  {Qt::Key_B, 11}, {Qt::Key_Q, 12},
    {Qt::Key_W, 13}, {Qt::Key_E, 14}, {Qt::Key_R, 15}, {Qt::Key_Y, 16}, {Qt::Key_T, 17}, {Qt::Key_O, 31},
    {Qt::Key_U, 32}, {Qt::Key_I, 34}, {Qt::Key_P, 35}, {Qt::Key_L, 37}, {Qt::Key_J, 38}, {Qt::Key_K, 40},
    {Qt::Key_N, 45}, {Qt::Key_M, 46},
    {Qt::Key_1, 18}, {Qt::Key_Exclam, 18}, {Qt::Key_2, 19}, {Qt::Key_At, 19}, {Qt::Key_3, 20},
    {Qt::Key_NumberSign, 20}, {Qt::Key_4, 21}, {Qt::Key_Dollar, 21}, {Qt::Key_5, 23}, {Qt::Key_Percent, 23},
    {Qt::Key_6, 22}, {Qt::Key_AsciiCircum, 22}, {Qt::Key_7, 26}, {Qt::Key_Ampersand, 26}, {Qt::Key_8, 28},
    {Qt::Key_Asterisk, 28}, {Qt::Key_9, 25}, {Qt::Key_ParenLeft, 25}, {Qt::Key_0, 29},
    {Qt::Key_ParenRight, 29}, {Qt::Key_Minus, 27}, {Qt::Key_Underscore, 27}, {Qt::Key_Equal, 24},
    {Qt::Key_Plus, 24}, {Qt::Key_BracketLeft, 33}, {Qt::Key_BraceLeft, 33}, {Qt::Key_BracketRight, 30},
    {Qt::Key_BraceRight, 30}, {Qt::Key_Backslash, 42}, {Qt::Key_Bar, 42}, {Qt::Key_Semicolon, 41},
    {Qt::Key_Colon, 41}, {Qt::Key_Apostrophe, 39}, {Qt::Key_QuoteDbl, 39}, {Qt::Key_Comma, 43},
    {Qt::Key_Less, 43}, {Qt::Key_Period, 47}, {Qt::Key_Greater, 47}, {Qt::Key_Slash, 44},
    {Qt::Key_Question, 44}, {Qt::Key_QuoteLeft, 50}, {Qt::Key_AsciiTilde, 50},
    {Qt::Key_Space, 49}, {Qt::Key_Escape, 53}, {Qt::Key_Return, 36}, {Qt::Key_Enter, 76},
    {Qt::Key_Tab, 48}, {Qt::Key_Backtab, 48}, {Qt::Key_Backspace, 51}, {Qt::Key_Delete, 117},
    {Qt::Key_Insert, 114}, {Qt::Key_Home, 115}, {Qt::Key_End, 119}, {Qt::Key_PageUp, 116},
    {Qt::Key_PageDown, 121}, {Qt::Key_Left, 123}, {Qt::Key_Right, 124}, {Qt::Key_Down, 125},
    {Qt::Key_Up, 126},
};

// Scans the table from the start and takes its length from the array type, so entries can be added
// without updating a count. A miss is nullopt and not 0, because 0 is the real code of the A key.
template <size_t N>
std::optional<qint64> find(const Pair (&table)[N], int from)
{
    for (const Pair &pair : table) {
        if (pair.from == from)
            return pair.to;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> virtualKeyForNativeKeycode(quint32 keycode)
{
    return find(nativeKeys, int(keycode));
}

std::optional<qint64> virtualKeyForQtKey(int qtKey)
{
    // Qt numbers its function keys in sequence, so the difference is an index: F5 gives 4, the
    // fifth entry. The list must therefore run from F1 to F20 in order without gaps.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20)
        return TriggerShortcut::functionKeyNames()[qtKey - Qt::Key_F1].first;
    return find(qtKeys, qtKey);
}

std::optional<qint64> virtualKey(const QKeyEvent &event)
{
    // A scan code of 0 means the event carries none. Position goes before meaning so that the
    // layout does not matter: hardware code 24 gives 12 even on a French layout, where that key
    // types A and the Qt table would give 0.
    if (event.nativeScanCode() != 0) {
        if (const auto key = virtualKeyForNativeKeycode(event.nativeScanCode()))
            return key;
    }
    return virtualKeyForQtKey(event.key());
}

// Copies just these four modifiers, so others such as Qt's keypad flag are dropped. Control with
// Shift gives 0x40000 | 0x20000 = 0x60000.
quint64 flags(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers m = event.modifiers();
    quint64 f = 0;
    if (m & Qt::ShiftModifier)
        f |= TriggerShortcut::shift;
    if (m & Qt::ControlModifier)
        f |= TriggerShortcut::control;
    if (m & Qt::AltModifier)
        f |= TriggerShortcut::option;
    if (m & Qt::MetaModifier)
        f |= TriggerShortcut::command;
    return f;
}

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    // Key_unknown is grouped with the modifiers, so a press that Qt cannot name answers true as
    // well.
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock: case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

} // namespace RecorderKeys
