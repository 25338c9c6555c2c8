#include "Workspace.h"

#include "Support/SharedInstance.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

namespace {

class DefaultWorkspace final : public Workspace
{
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

// Screens and the cursor belong to the GUI thread; readers on worker threads ask it and wait.
template <typename F> auto onGuiThread(F fn) -> decltype(fn())
{
    if (!qGuiApp || QThread::currentThread() == qGuiApp->thread())
        return fn();
    decltype(fn()) result{};
    QMetaObject::invokeMethod(qGuiApp, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

Workspace &Workspace::shared()
{
    return SharedInstance<Workspace>::orDefault<DefaultWorkspace>();
}

void Workspace::setShared(Workspace *workspace)
{
    SharedInstance<Workspace>::install(workspace);
}

bool Workspace::isThisApplicationActive() const
{
    return onGuiThread([] { return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive; });
}

QList<QRectF> Workspace::screenFrames() const
{
    {
        QMutexLocker lock(&m_framesLock);
        if (m_frames && m_watchedApplication == qGuiApp)
            return *m_frames;
    }
    // Every read of a field asks for the frames, mostly from a worker thread: a copy kept up to date by the
    // screens' own signals saves a wait for the GUI thread each time.
    return onGuiThread([this] {
        const QList<QRectF> frames = readScreenFrames();
        if (qGuiApp) {
            watchScreens();
            QMutexLocker lock(&m_framesLock);
            m_frames = frames;
        }
        return frames;
    });
}

QList<QRectF> Workspace::readScreenFrames() const
{
    QList<QRectF> frames;
    if (!qGuiApp)
        return frames;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        frames.append(QRectF(primary->geometry()));
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            frames.append(QRectF(screen->geometry()));
    }
    return frames;
}

void Workspace::watchScreens() const
{
    {
        QMutexLocker lock(&m_framesLock);
        if (m_watchedApplication == qGuiApp)
            return;
        m_watchedApplication = qGuiApp;
    }
    auto *self = const_cast<Workspace *>(this);
    const auto forget = [this] {
        QMutexLocker lock(&m_framesLock);
        m_frames.reset();
    };
    const auto watch = [self, forget](QScreen *screen) {
        // Direct: the copy must be gone before anyone asks again, whatever thread this object belongs to.
        QObject::connect(screen, &QScreen::geometryChanged, self, forget, Qt::DirectConnection);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, self, [forget, watch](QScreen *screen) {
        watch(screen);
        forget();
    }, Qt::DirectConnection);
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, self, forget, Qt::DirectConnection);
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, self, forget, Qt::DirectConnection);
}

QPointF Workspace::pointerPosition() const
{
    return onGuiThread([] { return qGuiApp ? QPointF(QCursor::pos()) : QPointF(); });
}
