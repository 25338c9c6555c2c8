/*
 * Feeds scripted input to an installed handler and records the keys posted in return. Whatever
 * comes in, by a test's call or by loopback, passes through deliver(), which hands back the
 * handler's verdict. No handler runs before a successful start() or after stop(). One mutex guards
 * the posted keys and the paused time; the handler, the flags and the hooks are used without it.
 */
#include "FakeEventTap.h"

#include <QMetaObject>
#include <QMutexLocker>

FakeEventTap::FakeEventTap()
{
    EventTap::setShared(this);
}

FakeEventTap::~FakeEventTap()
{
    EventTap::setShared(nullptr);
}

EventTap::Disposition FakeEventTap::deliver(const Event &event)
{
    if (!m_handler || !m_enabled)
        return Disposition::Pass;
    return m_handler(event);
}

EventTap::Disposition FakeEventTap::keyDown(qint64 keyCode, quint64 flags, QStringView text, qint64 userData)
{
    Event event;
    event.type = EventType::KeyDown;
    event.keyCode = keyCode;
    event.flags = flags;
    event.sourceUserData = userData;
    event.setText(text);
    return deliver(event);
}

EventTap::Disposition FakeEventTap::mouseDown()
{
    Event event;
    event.type = EventType::LeftMouseDown;
    return deliver(event);
}

EventTap::Disposition FakeEventTap::scroll()
{
    Event event;
    event.type = EventType::ScrollWheel;
    return deliver(event);
}

QList<EventTap::PostedKey> FakeEventTap::posted() const
{
    QMutexLocker lock(&m_mutex);
    return m_posted;
}

void FakeEventTap::clearPosted()
{
    QMutexLocker lock(&m_mutex);
    m_posted.clear();
}

int FakeEventTap::pausedMs() const
{
    QMutexLocker lock(&m_mutex);
    return m_pausedMs;
}

bool FakeEventTap::start(Handler handler)
{
    // A failed start keeps the earlier handler, enabled state and start count.
    if (!startSucceeds)
        return false;
    ++m_starts;
    m_handler = std::move(handler);
    m_enabled = true;
    reportGrabs();
    return true;
}

void FakeEventTap::setSwallowedShortcuts(const QList<Shortcut> &shortcuts)
{
    m_shortcuts = shortcuts;
    // Before a start the list is only stored; start() reports on it then.
    if (m_handler)
        reportGrabs();
}

void FakeEventTap::reportGrabs()
{
    QList<Shortcut> refused;
    for (const Shortcut &s : std::as_const(m_shortcuts)) {
        if (heldElsewhere.contains(s))
            refused.append(s);
    }
    // Queued, so the signal comes from the event loop and never from inside start() or
    // setSwallowedShortcuts(). The lambda copies refused because the local is gone by then.
    QMetaObject::invokeMethod(this, [this, refused] { emit swallowedShortcutsApplied(refused); }, Qt::QueuedConnection);
}

void FakeEventTap::stop()
{
    m_handler = nullptr;
    m_enabled = false;
}

bool FakeEventTap::post(const PostedKey &key)
{
    if (!canPostEvents || (refuses && refuses(key)))
        return false;
    {
        // Held for the append alone: onPost and the handler run unlocked, so they may call
        // posted() or post() again without deadlocking on this non-recursive mutex.
        QMutexLocker lock(&m_mutex);
        m_posted.append(key);
    }
    if (onPost)
        onPost(key);
    // Comes after onPost, so with a virtual keyboard hooked in there the handler runs when the
    // field has already changed. Releases do not come back.
    if (loopback && key.down) {
        Event event;
        event.keyCode = key.keyCode;
        event.flags = key.flags;
        event.sourceUserData = key.sourceUserData;
        event.setText(key.text);
        deliver(event);
    }
    return true;
}

void FakeEventTap::pace(int milliseconds)
{
    {
        QMutexLocker lock(&m_mutex);
        m_pausedMs += milliseconds;
    }
    if (onPace)
        onPace(milliseconds);
}
