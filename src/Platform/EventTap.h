#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <array>
#include <functional>

// The system-wide keyboard and mouse watch, and the posting of synthesized key events.
//
// Key codes are the virtual key codes the rest of the program speaks (space 49, return 36, delete 51, left arrow
// 123, ...); flags carry shift 0x20000, control 0x40000, option 0x80000 and command 0x100000 (caps lock 0x10000).
// The handler runs on the main thread, once per event, and must answer at once.
class EventTap : public QObject
{
    Q_OBJECT
public:
    // Marks every event this program posts; events that carry it come back with sourceUserData set to it.
    static constexpr qint64 syntheticEventTag = 0x56454C51; // "VELQ"

    static constexpr quint64 shiftFlag = 0x20000;
    static constexpr quint64 controlFlag = 0x40000;
    static constexpr quint64 optionFlag = 0x80000;
    static constexpr quint64 commandFlag = 0x100000;
    static constexpr quint64 capsLockFlag = 0x10000;
    static constexpr quint64 shortcutMask = 0x1E0000;

    enum class EventType {
        KeyDown,
        LeftMouseDown,
        RightMouseDown,
        OtherMouseDown,
        ScrollWheel,
        // The tap was switched off behind the program's back; events may have been missed.
        TapDisabledByTimeout,
        TapDisabledByUserInput,
    };

    enum class Disposition { Pass, Swallow };

    // One observed event. Plain data with no heap storage, so that handling a key costs no allocation.
    struct Event
    {
        EventType type = EventType::KeyDown;
        qint64 keyCode = 0;
        quint64 flags = 0;
        // The event's source user data: syntheticEventTag for the program's own events.
        qint64 sourceUserData = 0;
        // What the key typed, at most 8 UTF-16 code units (empty for dead keys and non-key events).
        std::array<char16_t, 8> text{};
        quint8 textLength = 0;

        QStringView textView() const { return QStringView(text.data(), textLength); }
        void setText(QStringView units)
        {
            textLength = quint8(qMin<qsizetype>(units.size(), qsizetype(text.size())));
            for (int i = 0; i < textLength; ++i)
                text[size_t(i)] = units[i].unicode();
        }
    };

    using Handler = std::function<Disposition(const Event &)>;

    // A key combination whose presses the handler may swallow. A backend that must reserve combinations
    // before seeing them (X11 passive grabs) reserves these; others may ignore the list.
    struct Shortcut
    {
        qint64 keyCode = 0;
        quint64 modifiers = 0; // within shortcutMask
        friend bool operator==(const Shortcut &, const Shortcut &) = default;
    };

    // One synthesized key event to post.
    struct PostedKey
    {
        qint64 keyCode = 0;
        quint64 flags = 0;
        bool down = true;
        // When not empty, the text the event types instead of what keyCode means on the layout.
        QString text;
        qint64 sourceUserData = syntheticEventTag;
    };

    static EventTap &shared();
    // Installs a replacement (tests and the desktop backend); nullptr restores the default. Caller owns it.
    static void setShared(EventTap *tap);

    // Installs the watch with this handler; false when it cannot be made (no permission, no display).
    virtual bool start(Handler handler)
    {
        Q_UNUSED(handler);
        return false;
    }
    // Removes the watch; no events reach the handler afterwards.
    virtual void stop() {}
    virtual bool isStarted() const { return false; }
    // An installed watch may be switched off by the system; setEnabled(true) switches it back on.
    virtual bool isEnabled() const { return false; }
    virtual void setEnabled(bool enabled) { Q_UNUSED(enabled); }

    // The combinations the handler may answer Swallow for (the trigger shortcuts); replaces the earlier list.
    virtual void setSwallowedShortcuts(const QList<Shortcut> &shortcuts) { Q_UNUSED(shortcuts); }

    // Whether secure keyboard entry is on somewhere (a password field owns the keyboard).
    virtual bool isSecureInputEnabled() const { return false; }

    // Whether synthesized events can be made at all right now.
    virtual bool canPost() const { return false; }
    // Posts one event so that it travels like a hardware key (through the watch too); false when it could
    // not be made.
    virtual bool post(const PostedKey &key)
    {
        Q_UNUSED(key);
        return false;
    }
    // The key that pastes the clipboard in the focused application, with its modifiers.
    virtual Shortcut pasteShortcut() const { return Shortcut{9, commandFlag}; }

    // The pause between posted events, on the posting thread. Tests replace it to run without waiting. A
    // backend that buffers posted events hands them over first, so that after pace(0) they have gone out.
    virtual void pace(int milliseconds);

    // How many key presses the watch has seen that this program did not post, counting from any point: a
    // change while keys go out means the user typed, and the posting stops.
    virtual quint64 userKeyPresses() const { return 0; }

signals:
    // A started watch has put a setSwallowedShortcuts list in place: refused holds the combinations of it
    // that another program holds, whose presses cannot be swallowed (empty when every one was reserved).
    // Emitted on the main thread.
    void swallowedShortcutsApplied(const QList<EventTap::Shortcut> &refused);
};

Q_DECLARE_METATYPE(EventTap::Shortcut)
