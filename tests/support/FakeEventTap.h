#pragma once

#include "Platform/EventTap.h"

#include <QList>
#include <QMutex>
#include <atomic>
#include <functional>

// A scripted event stream for tests. While alive it is the shared event tap. Tests feed events with deliver();
// posted events are recorded and, when loopback is on, come back through the handler tagged, like a real tap.
class FakeEventTap final : public EventTap
{
public:
    FakeEventTap();
    ~FakeEventTap() override;

    // Script.
    bool startSucceeds = true;
    bool canPostEvents = true;
    bool secureInput = false;
    bool loopback = false;
    // Combinations another program holds: a started tap reports them refused when they are asked for.
    QList<Shortcut> heldElsewhere;
    // Events it answers true for cannot be made (a character the layout lacks, say): post() fails for them.
    std::function<bool(const PostedKey &)> refuses;
    // Called for every pause, on the posting thread (the user acting while the program waits, say).
    std::function<void(int)> onPace;
    // Called for every posted event (the virtual keyboard hooks in here).
    std::function<void(const PostedKey &)> onPost;
    // What userKeyPresses() answers; a test bumps it to play a key the user presses while keys go out.
    std::atomic<quint64> userKeys{0};

    // Feeds one event to the handler; Pass when no handler is installed or the tap is off.
    Disposition deliver(const Event &event);
    Disposition keyDown(qint64 keyCode, quint64 flags = 0, QStringView text = {}, qint64 userData = 0);
    Disposition mouseDown();
    Disposition scroll();

    // Recorded.
    QList<PostedKey> posted() const;
    void clearPosted();
    int pausedMs() const;
    QList<Shortcut> swallowedShortcuts() const { return m_shortcuts; }
    int startCount() const { return m_starts; }

    // EventTap.
    bool start(Handler handler) override;
    void stop() override;
    bool isStarted() const override { return bool(m_handler); }
    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    // Reports the refused ones later, from the event loop, as a backend's grab would.
    void setSwallowedShortcuts(const QList<Shortcut> &shortcuts) override;
    bool isSecureInputEnabled() const override { return secureInput; }
    bool canPost() const override { return canPostEvents; }
    bool post(const PostedKey &key) override;
    void pace(int milliseconds) override;
    quint64 userKeyPresses() const override { return userKeys.load(); }

private:
    void reportGrabs();

    Handler m_handler;
    bool m_enabled = false;
    int m_starts = 0;
    QList<Shortcut> m_shortcuts;
    mutable QMutex m_mutex;
    QList<PostedKey> m_posted;
    int m_pausedMs = 0;
};
