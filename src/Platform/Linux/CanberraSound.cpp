#include "CanberraSound.h"

#include "BuildConfig.h"

#include <QMutexLocker>
#include <canberra.h>

CanberraSound::CanberraSound(std::function<void()> fallback, QByteArray driver)
    : m_fallback(std::move(fallback)), m_driver(std::move(driver))
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(5'000);
}

CanberraSound::~CanberraSound()
{
    m_pool.waitForDone();
    // The ALSA backend plays on threads of its own that nobody joins, and destroying the context unloads the
    // backend under them. A context that has played is left to the process's end.
    if (m_context && !m_played)
        ca_context_destroy(m_context);
}

void CanberraSound::play(const QString &eventId)
{
    m_pool.start([this, eventId] { playNow(eventId); });
}

bool CanberraSound::playNow(const QString &eventId)
{
    bool played = false;
    {
        QMutexLocker lock(&m_lock);
        if (!m_opened) {
            // Opened once: a session without a sound service stays without one until the next start.
            m_opened = true;
            if (ca_context_create(&m_context) == CA_SUCCESS) {
                ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Velloq", CA_PROP_APPLICATION_ID,
                                        BuildConfig::bundleIdentifier, nullptr);
                if ((!m_driver.isEmpty() && ca_context_set_driver(m_context, m_driver.constData()) != CA_SUCCESS)
                    || ca_context_open(m_context) != CA_SUCCESS) {
                    ca_context_destroy(m_context);
                    m_context = nullptr;
                }
            } else {
                m_context = nullptr;
            }
        }
        if (m_context) {
            const QByteArray id = eventId.toUtf8();
            m_played = true;
            played = ca_context_play(m_context, 0, CA_PROP_EVENT_ID, id.constData(), nullptr) == CA_SUCCESS;
        }
    }
    if (!played && m_fallback)
        m_fallback();
    return played;
}
