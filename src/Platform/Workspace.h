#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <optional>

// The desktop session as the program sees it.
//
// Positions and screen frames are global desktop points: origin at the top-left corner of the primary screen,
// y growing downwards (the space the accessibility layer reports in).
class Workspace : public QObject
{
    Q_OBJECT
public:
    // A running application.
    struct Application
    {
        QString bundleIdentifier; // reverse-domain-like id ("org.gnome.gedit"); empty when unknown
        qint64 processId = 0;     // 0 when unknown
        QString name;
        quint64 window = 0;       // the active window it owns; 0 when unknown
        friend bool operator==(const Application &, const Application &) = default;
    };

    static Workspace &shared();
    // Installs a replacement (tests and the desktop backend); nullptr restores the default. Caller owns it.
    static void setShared(Workspace *workspace);

    // Asks the desktop to open an address (browser, system settings); false when it refused.
    virtual bool openUrl(const QUrl &url) = 0;
    // Opens the desktop's own accessibility settings; false where the desktop has none this program can open.
    virtual bool openAccessibilitySettings() { return false; }

    // The application that owns the active window; absent when it cannot be told.
    virtual std::optional<Application> frontmostApplication() const { return std::nullopt; }
    // Whether this program's own application is the active one.
    virtual bool isThisApplicationActive() const;
    // The frames of the screens, the primary screen first. This and the two around it may be called from any
    // thread; the defaults ask the GUI thread (the frames only when the screens changed since they last did).
    virtual QList<QRectF> screenFrames() const;
    // Where the mouse pointer is now.
    virtual QPointF pointerPosition() const;
    // The user asked for reduced motion in animations.
    virtual bool reduceMotion() const { return false; }
    // Whether a compositing manager blends windows with what lies beneath them (translucent windows work).
    virtual bool compositingManagerRunning() const { return false; }
    // Plays one of the system's named sounds ("Pop"); nothing when it has none by that name.
    virtual void playSound(const QString &name) { Q_UNUSED(name) }

private:
    QList<QRectF> readScreenFrames() const; // GUI thread
    void watchScreens() const;              // GUI thread

    mutable QMutex m_framesLock;
    mutable std::optional<QList<QRectF>> m_frames;
    mutable const QObject *m_watchedApplication = nullptr;

signals:
    // Another application (or this one) became active. An empty bundleIdentifier when it cannot be told.
    void applicationActivated(const QString &bundleIdentifier, qint64 processId);
};
