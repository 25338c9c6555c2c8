#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>
#include <span>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
typedef struct xcb_connection_t xcb_connection_t;

// The X server's current keyboard map, through xkbcommon over a connection of its own. Not thread-safe:
// each user keeps its own.
class XkbKeymap
{
public:
    // Connects to the display (nullptr: $DISPLAY); nullptr when there is no display or no XKB.
    static std::unique_ptr<XkbKeymap> connect(const char *display = nullptr);
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap &) = delete;
    XkbKeymap &operator=(const XkbKeymap &) = delete;

    // Fetches the map again (after the server announced a change).
    bool reload();

    xkb_keymap *keymap() const { return m_keymap; }

    std::optional<quint32> keycodeFor(qint64 virtualKey) const;
    std::optional<qint64> virtualKeyFor(quint32 keycode) const;

    // What the key types with these modifiers (core mask) in that layout, without allocating (the keyboard
    // watch's path): as many UTF-16 units as fit into units, never half a surrogate pair; returns how many were
    // written, 0 when it types nothing.
    qsizetype text(quint32 keycode, unsigned modifiers, unsigned layout, std::span<char16_t> units) const;
    // The key's one keysym with these modifiers in that layout; 0 (no symbol) when it has none or several.
    quint32 keysym(quint32 keycode, unsigned modifiers, unsigned layout) const;
    // Whether the key is a modifier or a lock key (shift, control, alt, super, caps lock...).
    bool isModifierKey(quint32 keycode) const;

    // A key and the modifiers (none or shift only) that type the keysym in that layout.
    struct Placement
    {
        quint32 keycode = 0;
        unsigned modifiers = 0;
    };
    std::optional<Placement> placementFor(quint32 keysym, unsigned layout) const;
    // Keycodes that type nothing in any layout: free for a temporary mapping.
    QList<quint32> spareKeycodes() const;
    // The key that masks a lone modifier: the lowest key that types nothing. Temporary mappings take spare
    // keys from the top and leave this one alone, so it never types a character.
    std::optional<quint32> maskKeycode() const;
    // The spare keys free for temporary mappings: all but the mask.
    QList<quint32> mappableSpares() const;

    // The layouts' names ("English (US)", ...) in group order.
    QStringList layoutNames() const;
    // What the key types at its first level in that layout.
    QString baseText(quint32 keycode, unsigned layout) const;

    xcb_connection_t *connection() const { return m_connection; }

private:
    XkbKeymap() = default;
    std::optional<qint64> lookUpVirtualKey(quint32 keycode) const;
    bool lookUpModifierKey(quint32 keycode) const;

    // What the keyboard watch asks for every key, looked up once per keymap (X key codes end at 255).
    struct KeyFacts
    {
        qint64 virtualKey = -1;
        bool modifier = false;
    };
    std::array<KeyFacts, 256> m_keyFacts{};

    xcb_connection_t *m_connection = nullptr;
    qint32 m_deviceId = -1;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_scratch = nullptr;
};
