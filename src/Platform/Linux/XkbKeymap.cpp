/*
 * Fetches the X server's keymap and answers questions about it: which key has a given position,
 * what a key types, and which keys are free. connect builds a complete object or returns null, and
 * reload swaps in a new keymap together with its scratch state and the table of per-key facts.
 * text and keysym work by overwriting the scratch state, even though they are const, while the
 * other lookups read the keymap or the table.
 */
#include "XkbKeymap.h"

#include "X11KeyCodes.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QStringDecoder>
#include <memory>

std::unique_ptr<XkbKeymap> XkbKeymap::connect(const char *display)
{
    std::unique_ptr<XkbKeymap> map(new XkbKeymap);
    map->m_connection = xcb_connect(display, nullptr);
    // xcb reports a failed connection through an object that must still be disconnected. Returning
    // here destroys the half-built map, whose destructor releases whatever was already acquired.
    if (!map->m_connection || xcb_connection_has_error(map->m_connection))
        return nullptr;
    if (!xkb_x11_setup_xkb_extension(map->m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr,
                                     nullptr, nullptr, nullptr))
        return nullptr;
    map->m_deviceId = xkb_x11_get_core_keyboard_device_id(map->m_connection);
    map->m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (map->m_deviceId < 0 || !map->m_context || !map->reload())
        return nullptr;
    return map;
}

XkbKeymap::~XkbKeymap()
{
    if (m_scratch)
        xkb_state_unref(m_scratch);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
    if (m_connection)
        xcb_disconnect(m_connection);
}

// The new keymap is fetched before the old one is released, so a failed fetch returns false and
// leaves the previous map in use. Pointers obtained earlier from keymap() may dangle after a
// successful reload unless their holder took a reference.
bool XkbKeymap::reload()
{
    xkb_keymap *fresh = xkb_x11_keymap_new_from_device(m_context, m_connection, m_deviceId,
                                                       XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!fresh)
        return false;
    if (m_scratch)
        xkb_state_unref(m_scratch);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keymap = fresh;
    m_scratch = xkb_state_new(m_keymap);
    // The lookups read m_keymap, so the table can be filled only after the new map is in place. A
    // virtual key of -1 marks a keycode that has none.
    for (quint32 keycode = 0; keycode < m_keyFacts.size(); ++keycode)
        m_keyFacts[keycode] = {lookUpVirtualKey(keycode).value_or(-1), lookUpModifierKey(keycode)};
    return m_scratch != nullptr;
}

std::optional<quint32> XkbKeymap::keycodeFor(qint64 virtualKey) const
{
    const char *name = X11KeyCodes::xkbKeyName(virtualKey);
    if (!name)
        return std::nullopt;
    const xkb_keycode_t code = xkb_keymap_key_by_name(m_keymap, name);
    if (code == XKB_KEYCODE_INVALID)
        return std::nullopt;
    return code;
}

std::optional<qint64> XkbKeymap::virtualKeyFor(quint32 keycode) const
{
    if (keycode >= m_keyFacts.size())
        return lookUpVirtualKey(keycode);
    const qint64 virtualKey = m_keyFacts[keycode].virtualKey;
    return virtualKey < 0 ? std::nullopt : std::optional<qint64>(virtualKey);
}

std::optional<qint64> XkbKeymap::lookUpVirtualKey(quint32 keycode) const
{
    return X11KeyCodes::virtualKey(xkb_keymap_key_get_name(m_keymap, keycode));
}

qsizetype XkbKeymap::text(quint32 keycode, unsigned modifiers, unsigned layout, std::span<char16_t> units) const
{
    // Each call sets the entire state: the modifiers as held down, the layout as the locked one,
    // and zero for the rest. Nothing from an earlier call therefore affects the result.
    xkb_state_update_mask(m_scratch, modifiers, 0, 0, 0, 0, layout);
    char buffer[64];
    const int length = xkb_state_key_get_utf8(m_scratch, keycode, buffer, sizeof buffer);
    if (length <= 0)
        return 0;
    // UTF-8 never takes more UTF-16 units than it has bytes.
    QChar decoded[sizeof buffer];
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The returned length is what the full text needs, not what was stored. If 70 bytes are
    // needed, the buffer holds at most 63 and a NUL, so only those are decoded.
    const QByteArrayView utf8(buffer, qMin<int>(length, int(sizeof buffer) - 1));
    const QChar *end = decoder.appendToBuffer(decoded, utf8);
    qsizetype count = qMin<qsizetype>(end - decoded, qsizetype(units.size()));
    // An emoji outside the basic plane takes two units. With room for one, count starts at 1 and
    // drops to 0 here, so no lone high surrogate is written.
    if (count > 0 && count < end - decoded && decoded[count - 1].isHighSurrogate())
        --count;
    for (qsizetype i = 0; i < count; ++i)
        units[size_t(i)] = decoded[i].unicode();
    return count;
}

quint32 XkbKeymap::keysym(quint32 keycode, unsigned modifiers, unsigned layout) const
{
    xkb_state_update_mask(m_scratch, modifiers, 0, 0, 0, 0, layout);
    return xkb_state_key_get_one_sym(m_scratch, keycode);
}

bool XkbKeymap::isModifierKey(quint32 keycode) const
{
    return keycode < m_keyFacts.size() ? m_keyFacts[keycode].modifier : lookUpModifierKey(keycode);
}

bool XkbKeymap::lookUpModifierKey(quint32 keycode) const
{
    const xkb_keysym_t *syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(m_keymap, keycode, 0, 0, &syms);
    for (int i = 0; i < count; ++i) {
        const xkb_keysym_t sym = syms[i];
        // The first range runs from the shift keys to hyper and includes control, caps lock, alt
        // and super; the second holds the ISO keys such as the level 3 shift (AltGr). Num lock and
        // mode switch lie outside both.
        if ((sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) || (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Last_Group_Lock)
            || sym == XKB_KEY_Mode_switch || sym == XKB_KEY_Num_Lock)
            return true;
    }
    return false;
}

// Searches by ascending keycode, then level, and the first match wins. A symbol reachable only
// with AltGr is passed over, since its mask is neither 0 nor 1 (shift).
std::optional<XkbKeymap::Placement> XkbKeymap::placementFor(quint32 keysym, unsigned layout) const
{
    const xkb_keycode_t min = xkb_keymap_min_keycode(m_keymap);
    const xkb_keycode_t max = xkb_keymap_max_keycode(m_keymap);
    for (xkb_keycode_t code = min; code <= max; ++code) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(m_keymap, code);
        if (layouts == 0)
            continue;
        // Keys may have fewer layouts than the keymap: for layout 1, a key with a single layout is
        // searched in layout 0.
        const xkb_layout_index_t keyLayout = layout < layouts ? layout : 0;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, code, keyLayout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t *syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(m_keymap, code, keyLayout, level, &syms);
            if (count != 1 || syms[0] != keysym)
                continue;
            xkb_mod_mask_t masks[8];
            const size_t maskCount = xkb_keymap_key_get_mods_for_level(m_keymap, code, keyLayout, level, masks, 8);
            for (size_t i = 0; i < maskCount; ++i) {
                // Only what can be held with one shift key.
                if (masks[i] == 0 || masks[i] == 1)
                    return Placement{code, masks[i]};
            }
        }
    }
    return std::nullopt;
}

QList<quint32> XkbKeymap::spareKeycodes() const
{
    QList<quint32> spare;
    const xkb_keycode_t min = qMax<xkb_keycode_t>(xkb_keymap_min_keycode(m_keymap), 8);
    const xkb_keycode_t max = qMin<xkb_keycode_t>(xkb_keymap_max_keycode(m_keymap), 255);
    // Runs from the top down, so the last entry is the lowest spare key. maskKeycode and
    // mappableSpares both rely on this order: for spares 250, 248 and 97, the mask is 97 and the
    // other two can be mapped.
    for (xkb_keycode_t code = max; code >= min && code > 0; --code) {
        if (xkb_keymap_num_layouts_for_key(m_keymap, code) == 0)
            spare.append(code);
    }
    return spare;
}

std::optional<quint32> XkbKeymap::maskKeycode() const
{
    const QList<quint32> spare = spareKeycodes();
    return spare.isEmpty() ? std::nullopt : std::optional<quint32>(spare.last());
}

QList<quint32> XkbKeymap::mappableSpares() const
{
    QList<quint32> spare = spareKeycodes();
    if (!spare.isEmpty())
        spare.removeLast();
    return spare;
}

QStringList XkbKeymap::layoutNames() const
{
    QStringList names;
    const xkb_layout_index_t count = xkb_keymap_num_layouts(m_keymap);
    // A layout without a name still adds an empty string, which keeps list positions equal to
    // group numbers.
    for (xkb_layout_index_t i = 0; i < count; ++i)
        names.append(QString::fromUtf8(xkb_keymap_layout_get_name(m_keymap, i)));
    return names;
}

QString XkbKeymap::baseText(quint32 keycode, unsigned layout) const
{
    const xkb_keysym_t *syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(m_keymap, keycode, layout, 0, &syms);
    if (count != 1)
        return {};
    // Zero means the keysym has no character, as with shift or an arrow key.
    const uint32_t codePoint = xkb_keysym_to_utf32(syms[0]);
    if (codePoint == 0)
        return {};
    const char32_t units[1] = {char32_t(codePoint)};
    return QString::fromUcs4(units, 1);
}
