/*
 * Checks what Permissions asks of the platform when it requests accessibility or opens the
 * settings. Two recorders stand in for the shared Accessibility and Workspace for as long as a
 * test holds them, noting the calls and giving preset answers.
 */
#include "Core/Permissions.h"
#include "Platform/Accessibility.h"
#include "Support/UserDefaults.h"
#include "Platform/Workspace.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

// Registers itself on construction and withdraws on destruction, so it must be created before the
// call under test. It always answers "not trusted", as if the user had not yet granted access.
class PromptRecorder final : public Accessibility
{
public:
    PromptRecorder() { Accessibility::setShared(this); }
    ~PromptRecorder() override { Accessibility::setShared(nullptr); }
    bool isProcessTrusted(bool prompt) override
    {
        checks.append(prompt);
        return false;
    }
    QList<bool> checks;
};

class OpenRecorder final : public Workspace
{
public:
    OpenRecorder() { Workspace::setShared(this); }
    ~OpenRecorder() override { Workspace::setShared(nullptr); }
    bool openUrl(const QUrl &url) override
    {
        // The address is noted even when the answer is a refusal.
        opened.append(url);
        return opensUrls;
    }
    bool openAccessibilitySettings() override
    {
        ++panelsOpened;
        return hasPanel;
    }
    QList<QUrl> opened;
    bool opensUrls = true;
    bool hasPanel = false;
    int panelsOpened = 0;
};

} // namespace

TEST(PermissionsTest, EveryRequestSwitchesAccessibilityOnAgain)
{
    PromptRecorder accessibility;
    OpenRecorder workspace;
    UserDefaults &defaults = UserDefaults::standard();
    // The standard defaults outlive a test, so a flag left behind would satisfy the check below
    // without the request having set it.
    defaults.remove(QStringLiteral("didPromptAccessibility"));

    Permissions::requestAccessibility();
    EXPECT_EQ(accessibility.checks, QList<bool>{true});
    EXPECT_EQ(defaults.boolValue(QStringLiteral("didPromptAccessibility")), true);

    // Switched off again since: the next presses switch it on as the first did, and open no page.
    Permissions::requestAccessibility();
    Permissions::requestAccessibility();
    // The flag is already set after the first request, yet the prompt is asked for each time. The
    // extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(accessibility.checks, (QList<bool>{true, true, true}));
    EXPECT_TRUE(workspace.opened.isEmpty());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("didPromptAccessibility")), true);
}

TEST(PermissionsTest, TheSettingsLinkOpensTheDesktopsPanelElseTheHelpElseSaysItCouldNot)
{
    OpenRecorder workspace;
    workspace.hasPanel = true;
    EXPECT_TRUE(Permissions::openAccessibilitySettings());
    EXPECT_EQ(workspace.panelsOpened, 1);
    EXPECT_TRUE(workspace.opened.isEmpty());

    workspace.hasPanel = false;
    EXPECT_TRUE(Permissions::openAccessibilitySettings());
    // The one entry comes from this second call; with a panel available no address was opened.
    EXPECT_EQ(workspace.opened, QList<QUrl>{Permissions::accessibilitySettingsUrl()});

    workspace.opensUrls = false;
    EXPECT_FALSE(Permissions::openAccessibilitySettings());
}
