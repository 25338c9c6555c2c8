#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <functional>

struct ca_context;

// Event sounds of the desktop's sound theme through libcanberra, by freedesktop sound name ("complete").
// A play goes to a worker thread of its own (opening the sound service can take a while); where no sound
// service answers, the fallback (the X bell) sounds instead. Destroying it waits for a play under way.
// libcanberra and its decoders are loaded at the first play, not at start: an idle agent never sounds.
class CanberraSound
{
public:
    // driver: a libcanberra backend to use instead of the one it picks (tests).
    explicit CanberraSound(std::function<void()> fallback, QByteArray driver = {});
    ~CanberraSound();
    CanberraSound(const CanberraSound &) = delete;
    CanberraSound &operator=(const CanberraSound &) = delete;

    void play(const QString &eventId);
    // The same on the calling thread; false when no sound service answered and the fallback sounded.
    bool playNow(const QString &eventId);

private:
    // The library's entry points, once loaded; it stays loaded to the process's end.
    struct Library
    {
        int (*create)(ca_context **) = nullptr;
        int (*changeProps)(ca_context *, ...) = nullptr;
        int (*setDriver)(ca_context *, const char *) = nullptr;
        int (*open)(ca_context *) = nullptr;
        int (*play)(ca_context *, uint32_t, ...) = nullptr;
        int (*destroy)(ca_context *) = nullptr;
    };
    bool load();

    std::function<void()> m_fallback;
    QByteArray m_driver;
    QMutex m_lock; // guards the context; libcanberra calls are not made at once from two threads
    Library m_library;
    ca_context *m_context = nullptr;
    bool m_opened = false;
    bool m_played = false; // a play was asked of the context
    QThreadPool m_pool; // last, so it is gone (its work done) before the rest
};
