#pragma once

#include <QList>
#include <QSet>
#include <QtGlobal>
#include <atomic>
#include <deque>
#include <mutex>

// What the keyboard watch and the posting tell each other, across their threads: the keys this program posted
// and has not seen come back yet (XTest events of other clients, a test driver or an on-screen keyboard, come
// from the same device; only these carry the tag), the user's own keys around a posting, whether the watch
// holds the keyboard, and how often the keymap changed.
class X11OwnEvents
{
public:
    // Posting side: a key event about to go out.
    void add(quint32 keycode, bool press);
    // Watch side: whether the event is one of the posted ones (it is taken off the record).
    bool consume(quint32 keycode, bool press);

    // Modifier keys the poster let go for the user: from here on, a press or release of one of them that this
    // program did not post is the user's own, and the key is the user's to press again.
    void watchUserKeys(const QList<quint32> &keycodes);
    // Called by the keyboard watch for every key event this program did not post.
    void userKey(quint32 keycode, bool press);
    // Whether the user pressed or let go of the key since watchUserKeys; stops watching it.
    bool takeTouched(quint32 keycode);

    quint64 userKeyPresses() const { return m_userKeyPresses.load(std::memory_order_acquire); }

    // The watch holds the keyboard for a trigger's modifiers: posted keys wait until it lets go.
    void setKeyboardHeld(bool held) { m_keyboardHeld.store(held, std::memory_order_release); }
    bool keyboardHeld() const { return m_keyboardHeld.load(std::memory_order_acquire); }

    // Keymap change notices the watch has seen; the poster reads its keymap again when the count moves.
    void keymapChanged() { m_keymapChanges.fetch_add(1, std::memory_order_release); }
    quint64 keymapChanges() const { return m_keymapChanges.load(std::memory_order_acquire); }

private:
    struct Pending
    {
        quint32 keycode;
        bool press;
        qint64 expiresMs;
    };
    std::mutex m_mutex;
    std::deque<Pending> m_pending;
    QSet<quint32> m_watched;
    QSet<quint32> m_touched;
    std::atomic<quint64> m_userKeyPresses{0};
    std::atomic<bool> m_keyboardHeld{false};
    std::atomic<quint64> m_keymapChanges{0};
};
