#include "CanberraSound.h"

#include "BuildConfig.h"

#include <QMutexLocker>
#include <canberra.h>
#include <dlfcn.h>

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
        m_library.destroy(m_context);
}

bool CanberraSound::load()
{
    // Never closed: a backend may still play on threads of its own.
    void *handle = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    const auto entry = [handle](auto &pointer, const char *name) {
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(::dlsym(handle, name));
        return pointer != nullptr;
    };
    return entry(m_library.create, "ca_context_create") && entry(m_library.changeProps, "ca_context_change_props")
        && entry(m_library.setDriver, "ca_context_set_driver") && entry(m_library.open, "ca_context_open")
        && entry(m_library.play, "ca_context_play") && entry(m_library.destroy, "ca_context_destroy");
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
            if (load() && m_library.create(&m_context) == CA_SUCCESS) {
                m_library.changeProps(m_context, CA_PROP_APPLICATION_NAME, "Velloq", CA_PROP_APPLICATION_ID,
                                      BuildConfig::bundleIdentifier, nullptr);
                if ((!m_driver.isEmpty() && m_library.setDriver(m_context, m_driver.constData()) != CA_SUCCESS)
                    || m_library.open(m_context) != CA_SUCCESS) {
                    m_library.destroy(m_context);
                    m_context = nullptr;
                }
            } else {
                m_context = nullptr;
            }
        }
        if (m_context) {
            const QByteArray id = eventId.toUtf8();
            m_played = true;
            played = m_library.play(m_context, 0, CA_PROP_EVENT_ID, id.constData(), nullptr) == CA_SUCCESS;
        }
    }
    if (!played && m_fallback)
        m_fallback();
    return played;
}
