// A real Chromium window on the desktop with the test extension: the front application is named by its
// window class, and the bridge serves it from what the extension announced.
#include "DesktopFixture.h"

#include "BridgeBrowserSession.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Platform/Workspace.h"
#include "TaskRunner.h"

#include <gtest/gtest.h>

namespace {

TEST(ChromiumBridgeDesktop, AChromiumWindowIsServedThroughItsWindowClass)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP")) << "run this program through tests/e2e/with-desktop.sh";
    BrowserBridge bridge{0};
    bridge.start();
    ASSERT_TRUE(bridge.isListening());
    BridgeBrowserSession browser(bridge, false);
    QString why;
    ASSERT_TRUE(browser.start(&why, 60'000)) << why.toStdString();
    ASSERT_TRUE(browser.waitForPage(30'000)) << "the page never answered";

    std::optional<Workspace::Application> front;
    ASSERT_TRUE(waitUntil(
        [&] {
            front = Workspace::shared().frontmostApplication();
            return front && front->name.compare(QLatin1String("chromium"), Qt::CaseInsensitive) == 0;
        },
        20'000))
        << "front: " << (front ? front->bundleIdentifier.toStdString() : std::string("none"));
    const QString identity = front->bundleIdentifier;
    EXPECT_FALSE(identity.startsWith(QLatin1String("org.chromium"))) << "the test would not show the mapping";

    EXPECT_TRUE(bridge.mightServe(identity)) << identity.toStdString();
    const auto source = runTask(bridge.precedingSource(identity));
    ASSERT_TRUE(source) << "no answer for " << identity.toStdString();
    EXPECT_EQ(source->text, BridgeBrowserSession::fieldText);
    const auto owner = runTask(bridge.keyboardOwner());
    ASSERT_TRUE(owner);
    EXPECT_TRUE(BrowserBridge::prefixServes(*owner, identity)) << owner->toStdString();
}

} // namespace
