#pragma once

#include "Platform/Workspace.h"

// Stands in for the desktop while it lives: whether it has its own accessibility panel and whether it opens
// addresses. Gives the workspace it replaced back at its end.
class ScriptedOpener final : public Workspace
{
public:
    ScriptedOpener()
        : m_previous(&Workspace::shared())
    {
        Workspace::setShared(this);
    }
    ~ScriptedOpener() override { Workspace::setShared(m_previous); }

    bool openUrl(const QUrl &) override { return opensUrls; }
    bool openAccessibilitySettings() override { return hasPanel; }

    bool hasPanel = false;
    bool opensUrls = false;

private:
    Workspace *m_previous;
};
