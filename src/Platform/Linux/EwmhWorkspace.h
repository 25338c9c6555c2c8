#pragma once

#include "Platform/Workspace.h"

#include <QMutex>
#include <memory>

class CanberraSound;
class QSocketNotifier;
typedef struct xcb_connection_t xcb_connection_t;

// The session through the window manager's EWMH hints: the active window's application (its GTK
// application id, else its WM_CLASS, and _NET_WM_PID), activation notices when the active window's
// application changes. Screens and pointer come from Qt. Safe from any thread except for the notices,
// which are sent on the thread that made it.
class EwmhWorkspace final : public Workspace
{
    Q_OBJECT
public:
    explicit EwmhWorkspace(QObject *parent = nullptr);
    ~EwmhWorkspace() override;

    // Whether the display could be reached.
    bool isConnected() const { return m_connection != nullptr; }

    bool openUrl(const QUrl &url) override;
    bool openAccessibilitySettings() override;
    std::optional<Application> frontmostApplication() const override;
    bool isThisApplicationActive() const override;
    // The sound theme's event of the same meaning ("Pop", the sound of a finished edit, is "complete").
    void playSound(const QString &name) override;
    bool compositingManagerRunning() const override;

private:
    void readEvents();
    quint32 atom(const char *name) const;

    xcb_connection_t *m_connection = nullptr; // queries, from any thread
    // Notices only: a reply read on the query connection would swallow the notices queued behind it,
    // and the socket would never wake the notifier for them.
    xcb_connection_t *m_events = nullptr;
    quint32 m_root = 0;
    quint32 m_activeWindowAtom = 0;
    quint32 m_pidAtom = 0;
    quint32 m_gtkApplicationIdAtom = 0;
    quint32 m_utf8Atom = 0;
    quint32 m_compositorAtom = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<Application> m_lastActive;
    std::unique_ptr<CanberraSound> m_sound;
};
