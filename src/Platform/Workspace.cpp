#include "Workspace.h"

#include <QDesktopServices>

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
