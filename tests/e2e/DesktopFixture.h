#pragma once

#include "Platform/Accessibility.h"

#include <QProcess>
#include <QString>
#include <functional>
#include <memory>

// Deadlines sized for a loaded machine. Waits poll and return as soon as their condition holds, so a long
// deadline only costs time when something is really broken.
inline constexpr int desktopWaitMs = 15000;
// An application's window mapped, focused and registered on the accessibility bus.
inline constexpr int applicationStartMs = 30000;

// Polls until the condition holds or the deadline passes, keeping the event loop running.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = desktopWaitMs);

// Whether another client could take the key combination now (it is let go again at once when it could).
// The keyboard watch takes its grabs on a thread of its own; a test presses a grabbed key only once held.
bool grabIsFree(unsigned long keysym, unsigned modifiers);

// The window manager's activation notices, from construction on. The notice can trail the focus, and the
// typing tracker starts afresh when it arrives: a test types only once the notice for its window is in.
class ActivationNotices
{
public:
    ActivationNotices();
    ~ActivationNotices();
    bool waitFor(qint64 processId, int timeoutMs = applicationStartMs);

private:
    QList<qint64> m_processIds;
    QMetaObject::Connection m_connection;
};

// The user's keyboard: XTest presses from a connection of the test's own, so they look like hardware keys
// to the program (they carry no tag).
class UserKeyboard
{
public:
    UserKeyboard();
    ~UserKeyboard();
    bool isOpen() const { return m_display != nullptr; }
    // Types ASCII text key by key.
    void type(const QString &text);
    // Presses and releases one key (an X keysym) with modifier keysyms held.
    void press(unsigned long keysym, const QList<unsigned long> &modifiers = {});
    // Presses and releases a mouse button where the pointer is.
    void click(unsigned button);
    void hold(unsigned long keysym, int ms);
    // One key goes down or up, for presses whose keys overlap in a way press() does not make.
    void down(unsigned long keysym);
    void up(unsigned long keysym);
    // Takes a key combination (an X keysym and core modifier mask) for this connection, as a window manager
    // would; false when someone holds it already.
    bool grab(unsigned long keysym, unsigned modifiers);
    // Locks or unlocks Caps Lock, as the Caps Lock key would; false when the server refused.
    bool setCapsLock(bool on);
    bool capsLock() const;

private:
    void *m_display = nullptr;
};

// A real GTK text field: `zenity --entry`, focused, found over the accessibility bus.
class ZenityField
{
public:
    // A plain entry, or with secret a password entry.
    explicit ZenityField(Accessibility &accessibility, bool secret = false);
    ~ZenityField();

    // Starts the dialog and waits until its entry has keyboard focus; false (with reason()) when not. A
    // dialog that never shows up focused is started once more before giving up.
    bool start();
    QString reason() const { return m_reason; }
    qint64 processId() const { return m_process.processId(); }
    Accessibility::Element element() const { return m_element; }

    std::optional<QString> value() const;

private:
    bool startOnce();
    void stop();

    Accessibility &m_accessibility;
    QProcess m_process;
    Accessibility::Element m_element;
    QString m_reason;
    bool m_secret = false;
};
