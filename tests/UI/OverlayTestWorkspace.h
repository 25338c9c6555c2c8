#pragma once

#include "Platform/Workspace.h"

// The desktop settings the overlays read, set by the test. Installs itself while it lives.
class OverlayTestWorkspace final : public Workspace
{
public:
    OverlayTestWorkspace() { Workspace::setShared(this); }
    ~OverlayTestWorkspace() override { Workspace::setShared(nullptr); }

    bool openUrl(const QUrl &) override { return false; }
    bool reduceMotion() const override { return reduce; }
    bool compositingManagerRunning() const override { return compositing; }
    QPointF pointerPosition() const override { return pointer; }

    bool reduce = false;
    bool compositing = true;
    QPointF pointer{400, 300};
};
