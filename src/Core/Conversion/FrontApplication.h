#pragma once

#include "Platform/Workspace.h"

#include <QString>
#include <optional>

// The frontmost application as the conversion names it: by its bundle identifier, none when it has no name.
struct FrontApplication
{
    static std::optional<QString> bundleID(const Workspace &workspace)
    {
        const std::optional<Workspace::Application> app = workspace.frontmostApplication();
        if (!app || app->bundleIdentifier.isEmpty())
            return std::nullopt;
        return app->bundleIdentifier;
    }
};
