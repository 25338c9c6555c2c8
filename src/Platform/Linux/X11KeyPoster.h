#pragma once

#include "Platform/EventTap.h"
#include "XkbKeymap.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

class X11OwnEvents;
typedef struct _XDisplay Display;

// Key posting through XTest on a connection of its own, with text typed key by key, through a temporary key
// mapping where the layout lacks a character. Posted keys are put on the own-event record first, so the watch
// can tell them from the user's. Not thread-safe: callers serialise it.
class X11KeyPoster
{
public:
    // own outlives the poster.
    explicit X11KeyPoster(X11OwnEvents &own);
    ~X11KeyPoster();
    X11KeyPoster(const X11KeyPoster &) = delete;
    X11KeyPoster &operator=(const X11KeyPoster &) = delete;

    bool open();
    bool post(const EventTap::PostedKey &key);

    // Modifiers the user still holds (the trigger's Alt, the Shift of the line trigger) would change what
    // the posted keys type. A trigger's modifiers are usually let go a moment after it, so that is waited for
    // first: the user's own release is then what the applications see, and nothing is pressed again later.
    // What is still held after that is let go for the posting and pressed again once posting has gone quiet,
    // unless the user has pressed or let go of it meanwhile. A release the server does not take (a key held
    // on another device) is waited out, within a bound.
    void suspendHeldModifiers();
    void restoreSuspendedModifiers();
    bool hasSuspendedModifiers() const { return !m_suspended.isEmpty(); }

    // Waits until the server has taken everything posted so far.
    void sync();

private:
    struct Temporary
    {
        quint32 keycode;
        quint32 keysym;
        qint64 lastUsedMs;
    };
    // When the last look found no modifier held, and the user's key presses counted then.
    struct NoneHeld
    {
        quint64 presses;
        qint64 atMs;
    };
    static constexpr qint64 noneHeldForMs = 20;

    static QList<std::pair<quint64, qint64>> modifierKeys();
    static quint32 keysymFor(char32_t codePoint);
    void fake(quint32 keycode, bool press, bool tagged);
    bool canType(const QList<uint> &codePoints, unsigned group);
    bool type(const QString &text, bool tagged);
    QList<quint32> heldModifierKeys();
    std::optional<XkbKeymap::Placement> temporaryFor(quint32 keysym);
    std::optional<XkbKeymap::Placement> mapTemporarily(quint32 keysym);
    void restoreTemporaries();

    X11OwnEvents &m_own;
    Display *m_display = nullptr;
    std::unique_ptr<XkbKeymap> m_keymap;
    quint64 m_keymapSeen = 0;
    std::optional<NoneHeld> m_noneHeld;
    // The keys of the held modifiers (Caps Lock and Num Lock are locks, not held keys), read again only when
    // the keymap changed, as the keymap is.
    std::optional<QList<quint32>> m_modifierKeycodes;
    QSet<quint32> m_heldModifiers;
    QSet<quint32> m_suspended;
    QHash<quint32, QList<quint32>> m_modifiersOfKey;
    QList<Temporary> m_temporaries;
    QList<quint32> m_spare;
    qint64 m_lastTemporaryUseMs = 0;
};
