#pragma once

#include <QString>

// The claim of the one agent per user, taken before anything is written: an exclusive lock on a file beside
// the instance socket, held until the object goes (or the process ends). Of several agents started at once
// only the first gets it; the others hand their URL over and leave without touching the settings file.
class InstanceLock
{
public:
    enum class State {
        Held,
        // Another agent holds it: it runs, or is starting.
        HeldByAnother,
        // No lock can be taken here (the folder is not ours, or locks are not supported).
        Unavailable,
    };

    explicit InstanceLock(const QString &socketPath);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    State state() const { return m_state; }

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
};
