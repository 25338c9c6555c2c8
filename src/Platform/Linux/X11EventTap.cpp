#include "X11EventTap.h"

#include "X11KeyPoster.h"
#include "X11KeyWatcher.h"

#include <QMetaObject>

X11EventTap::X11EventTap(std::function<bool()> secureInput, QObject *parent)
    : m_secureInput(std::move(secureInput))
    , m_handOver([this](const Event &event) { deliver(event); })
{
    setParent(parent);
    m_restoreTimer.setSingleShot(true);
    connect(&m_restoreTimer, &QTimer::timeout, this, &X11EventTap::restoreModifiers);
}

X11EventTap::~X11EventTap()
{
    stop();
    QMutexLocker lock(&m_posterMutex);
    m_poster.reset();
}

bool X11EventTap::start(Handler handler)
{
    stop();
    if (!m_handOver.isValid())
        return false;
    auto watcher = std::make_unique<X11KeyWatcher>(
        m_handOver, m_ownEvents, [this](const Event &event) { return deliver(event); },
        [this](const QList<Shortcut> &refused) {
            QMetaObject::invokeMethod(
                this, [this, refused] { emit swallowedShortcutsApplied(refused); }, Qt::QueuedConnection);
        });
    if (!watcher->open())
        return false;
    m_handler = std::make_shared<const Handler>(std::move(handler));
    m_watcher = std::move(watcher);
    m_watcher->setShortcuts(m_shortcuts);
    m_enabled = true;
    m_watcher->startThread();
    return true;
}

void X11EventTap::stop()
{
    m_enabled = false;
    m_watcher.reset();
    // A watch that went while it held the keyboard let go of it with its connection.
    m_ownEvents.setKeyboardHeld(false);
    // Whatever the watcher queued and this thread has not taken yet belongs to the watch just removed.
    m_handOver.discard();
    m_handler.reset();
}

bool X11EventTap::isStarted() const
{
    return m_watcher != nullptr;
}

bool X11EventTap::isEnabled() const
{
    return m_watcher && m_enabled;
}

void X11EventTap::setEnabled(bool enabled)
{
    m_enabled = enabled && m_watcher;
}

void X11EventTap::setSwallowedShortcuts(const QList<Shortcut> &shortcuts)
{
    m_shortcuts = shortcuts;
    if (m_watcher)
        m_watcher->setShortcuts(shortcuts);
}

bool X11EventTap::isSecureInputEnabled() const
{
    return m_secureInput && m_secureInput();
}

bool X11EventTap::canPost() const
{
    if (m_postingStopped)
        return false;
    auto *self = const_cast<X11EventTap *>(this);
    QMutexLocker lock(&self->m_posterMutex);
    if (!self->m_poster && !self->m_posterTried) {
        self->m_posterTried = true;
        auto poster = std::make_unique<X11KeyPoster>(self->m_ownEvents);
        if (poster->open())
            self->m_poster = std::move(poster);
    }
    return self->m_poster != nullptr;
}

bool X11EventTap::post(const PostedKey &key)
{
    if (!canPost())
        return false;
    QMutexLocker lock(&m_posterMutex);
    const bool posted = m_poster->post(key);
    if (m_poster->hasSuspendedModifiers())
        QMetaObject::invokeMethod(
            &m_restoreTimer, [this] { m_restoreTimer.start(modifierRestoreDelayMs); }, Qt::QueuedConnection);
    return posted;
}

void X11EventTap::pace(int milliseconds)
{
    {
        QMutexLocker lock(&m_posterMutex);
        if (m_poster)
            m_poster->sync();
    }
    EventTap::pace(milliseconds);
}

void X11EventTap::restoreModifiers()
{
    QMutexLocker lock(&m_posterMutex);
    if (m_poster)
        m_poster->restoreSuspendedModifiers();
}

EventTap::Disposition X11EventTap::deliver(const Event &event)
{
    if (!m_enabled || !m_handler || !*m_handler)
        return Disposition::Pass;
    const std::shared_ptr<const Handler> handler = m_handler;
    return (*handler)(event);
}
