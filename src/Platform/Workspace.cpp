#include "Workspace.h"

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

Workspace *g_override = nullptr;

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
    static DefaultWorkspace fallback;
    return g_override ? *g_override : fallback;
}

void Workspace::setShared(Workspace *workspace)
{
    g_override = workspace;
}

bool Workspace::isThisApplicationActive() const
{
    return onGuiThread([] { return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive; });
}

QList<QRectF> Workspace::screenFrames() const
{
    return onGuiThread([] {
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
    });
}

QPointF Workspace::pointerPosition() const
{
    return onGuiThread([] { return qGuiApp ? QPointF(QCursor::pos()) : QPointF(); });
}
