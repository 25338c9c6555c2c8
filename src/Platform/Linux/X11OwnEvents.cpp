#include "X11OwnEvents.h"

#include <QDateTime>

namespace {

// A posted event not seen again within this time never will be (the server dropped it).
constexpr qint64 pendingLifetimeMs = 2000;

} // namespace

void X11OwnEvents::add(quint32 keycode, bool press)
{
    std::lock_guard lock(m_mutex);
    m_pending.push_back({keycode, press, QDateTime::currentMSecsSinceEpoch() + pendingLifetimeMs});
}

bool X11OwnEvents::consume(quint32 keycode, bool press)
{
    std::lock_guard lock(m_mutex);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    while (!m_pending.empty() && m_pending.front().expiresMs < now)
        m_pending.pop_front();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->keycode == keycode && it->press == press) {
            m_pending.erase(it);
            return true;
        }
    }
    return false;
}

void X11OwnEvents::watchUserKeys(const QList<quint32> &keycodes)
{
    std::lock_guard lock(m_mutex);
    for (quint32 keycode : keycodes) {
        m_watched.insert(keycode);
        m_touched.remove(keycode);
    }
}

void X11OwnEvents::userKey(quint32 keycode, bool press)
{
    if (press)
        m_userKeyPresses.fetch_add(1, std::memory_order_release);
    std::lock_guard lock(m_mutex);
    if (m_watched.contains(keycode))
        m_touched.insert(keycode);
}

bool X11OwnEvents::takeTouched(quint32 keycode)
{
    std::lock_guard lock(m_mutex);
    m_watched.remove(keycode);
    return m_touched.remove(keycode);
}
