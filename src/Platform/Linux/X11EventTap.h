#pragma once

#include "EventHandOver.h"
#include "Platform/EventTap.h"
#include "Platform/VirtualKey.h"
#include "X11OwnEvents.h"

#include <QMutex>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

class X11KeyPoster;
class X11KeyWatcher;

// The keyboard and mouse watch over X11, and key posting through XTest.
//
// Watching: XInput 2 raw key, button and wheel events on a connection and thread of its own, so every
// key of the session is seen whichever window has focus. Raw events cannot be held back, so the
// combinations the handler may swallow are taken with passive grabs (with every Caps Lock / Num Lock
// variant); their presses come to this program first, the handler decides, and a passed press is
// replayed to the focused window. Posting: XTest, with text typed key by key, through a temporary key
// mapping where the layout lacks a character. Events this program posted come back tagged.
class X11EventTap final : public EventTap
{
    Q_OBJECT
public:
    // secureInput tells whether a password field has the keyboard (the accessibility layer knows).
    explicit X11EventTap(std::function<bool()> secureInput = {}, QObject *parent = nullptr);
    ~X11EventTap() override;

    bool start(Handler handler) override;
    void stop() override;
    bool isStarted() const override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    void setSwallowedShortcuts(const QList<Shortcut> &shortcuts) override;
    bool isSecureInputEnabled() const override;
    bool canPost() const override;
    bool post(const PostedKey &key) override;
    // Nothing is posted from now on (the program is quitting): typing under way ends at its next event.
    void stopPosting() { m_postingStopped = true; }
    // Shift+Insert: text fields paste the clipboard with it, terminals the selection (both are armed).
    Shortcut pasteShortcut() const override { return Shortcut{VirtualKey::Insert, shiftFlag}; }
    void pace(int milliseconds) override;
    quint64 userKeyPresses() const override { return m_ownEvents.userKeyPresses(); }

    // Longest wait of the keyboard for the handler's answer on a grabbed combination; after it the press
    // is passed on and the handler hears TapDisabledByTimeout.
    static constexpr int handlerDeadlineMs = 400;
    // Quiet time after the last posted key before modifiers the user holds are pressed again.
    static constexpr int modifierRestoreDelayMs = 100;
    // Longest wait, before posting, for the user to let go of the modifiers of the press that started it.
    static constexpr int userReleaseWaitMs = 250;
    // Longest time the keyboard stays grabbed after a trigger with Alt or Super, waiting for that modifier's
    // release; well below the 100 ms after which a Qt window that lost the keyboard counts as deactivated.
    static constexpr int modifierHoldMs = 60;

private:
    Disposition deliver(const Event &event);
    void restoreModifiers();

    std::function<bool()> m_secureInput;
    // Carries the watcher's events to this thread; made before the watcher and outlives it, as the record does.
    EventHandOver m_handOver;
    X11OwnEvents m_ownEvents;
    std::unique_ptr<X11KeyWatcher> m_watcher;
    std::unique_ptr<X11KeyPoster> m_poster;
    QMutex m_posterMutex;
    // Shared so that a handler that stops or restarts the tap stays alive until it has returned.
    std::shared_ptr<const Handler> m_handler;
    QList<Shortcut> m_shortcuts;
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_postingStopped{false};
    bool m_posterTried = false;
    QTimer m_restoreTimer;
};
