#include "Workspace.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>

namespace {

class DefaultWorkspace final : public Workspace
{
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

Workspace *g_override = nullptr;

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
    return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QList<QRectF> Workspace::screenFrames() const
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

QPointF Workspace::pointerPosition() const
{
    return qGuiApp ? QPointF(QCursor::pos()) : QPointF();
}
