#pragma once

#include <QObject>
#include <optional>

// The desktop's switch for assistive technologies, followed as it changes, so that whoever shows or depends on
// the accessibility permission learns of a change without asking again and again.
class AccessibilityStatus : public QObject
{
    Q_OBJECT
public:
    static AccessibilityStatus &shared();
    // Installs a replacement (tests and the desktop backend); nullptr restores the default. Caller owns it.
    static void setShared(AccessibilityStatus *status);

    // Whether the desktop has accessibility switched on, as last heard from it; absent while that is not known.
    // Any thread.
    virtual std::optional<bool> isEnabled() const = 0;

signals:
    // The desktop switched its accessibility on or off. Emitted on the main thread, once per change.
    void changed(bool enabled);
};
