/*
 * Starts an AppDelegate under chosen settings, accessibility trust and environment variables, and
 * checks which onboarding page, if any, becomes visible. The fixture publishes its own settings
 * and accessibility objects through shared pointers, so they must be in place before a delegate is
 * built. A test then runs the startup step called onboarding by itself and reads the page from the
 * kit's window and pager. Teardown flushes postponed deletions before the shared settings are
 * withdrawn.
 */
#include "AppDelegate.h"
#include "Core/AppSettings.h"
#include "FakeLoginItem.h"
#include "Platform/Accessibility.h"
#include "Support/UserDefaults.h"
#include "UI/Onboarding/OKRootView.h"
#include "UI/Onboarding/OnboardingKitController.h"
#include "UI/Onboarding/OnboardingWindowController.h"
#include "UI/Tray/StatusItemController.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>

namespace {

class Trust final : public Accessibility
{
public:
    // Construction alone makes this the shared instance, and destruction clears it again, so the
    // object has to live as long as any delegate that may ask for trust.
    Trust() { Accessibility::setShared(this); }
    ~Trust() override { Accessibility::setShared(nullptr); }
    bool isProcessTrusted(bool) override { return trusted; }
    bool trusted = true;
};

// Sets (or removes) an environment variable for the scope.
class EnvVar
{
public:
    EnvVar(const char *name, const char *value)
        : m_name(name)
    {
        // A null value means "not set", so a case can rule out a variable inherited from the
        // shell. The destructor removes the variable and does not bring back an earlier value.
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvVar() { qunsetenv(m_name); }

private:
    const char *m_name;
};

class OnboardingLaunchTest : public ::testing::Test
{
protected:
    OnboardingLaunchTest() { AppSettings::setShared(&settings); }
    ~OnboardingLaunchTest() override
    {
        // No event loop runs in these tests, so objects given to deleteLater() would linger. They
        // are deleted here, while the settings are still shared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppSettings::setShared(nullptr);
    }

    static void runOnboardingStep(AppDelegate &delegate)
    {
        for (const auto &step : delegate.startupSequence()) {
            if (step.name == QLatin1String("onboarding"))
                step.run();
        }
    }

    // The page the launch opened, or none.
    static std::optional<int> openedPage(AppDelegate &delegate)
    {
        // No kit, no window and a hidden window all count as "nothing opened".
        OnboardingKitController *kit = delegate.onboarding().kit();
        if (!kit || !kit->window() || !kit->window()->isVisible())
            return std::nullopt;
        return kit->pager()->index();
    }

    UserDefaults defaults{QString()};
    FakeLoginItem loginItem;
    AppSettings settings{defaults, loginItem};
    Trust accessibility;
};

} // namespace

TEST_F(OnboardingLaunchTest, TheLaunchOpensTheWindowAtTheRightPage)
{
    // A pin only chooses the page once something else opens the window, and it is clamped to pages
    // 0 to 3: "9" gives 3 and "-1" gives 0. A pin that is no whole number, such as "2.5", is
    // ignored and leaves page 0.
    const struct
    {
        const char *name;
        bool completed;
        bool trusted;
        const char *forced;
        const char *pinned;
        std::optional<int> page;
    } cases[] = {
        {"first launch, trusted", false, true, nullptr, nullptr, 0},
        {"first launch, not trusted", false, false, nullptr, nullptr, 0},
        {"completed, not trusted", true, false, nullptr, nullptr, 1},
        {"completed, trusted", true, true, nullptr, nullptr, std::nullopt},
        {"forced", true, true, "1", nullptr, 0},
        {"forced by a word", true, true, "true", nullptr, std::nullopt},
        {"forced with spaces", true, true, " 1", nullptr, std::nullopt},
        {"forced and pinned", true, true, "1", "1", 1},
        {"forced, pinned past the end", true, true, "1", "9", 3},
        {"forced, pinned below zero", true, false, "1", "-1", 0},
        {"forced, malformed pin", true, true, "1", "2.5", 0},
        {"pinned alone opens nothing", true, true, nullptr, "2", std::nullopt},
        {"pinned wins over the permission page", true, false, nullptr, "3", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EnvVar forced("ORVANE_ONBOARDING", c.forced);
        EnvVar pinned("ORVANE_ONBOARDING_PAGE", c.pinned);
        settings.setOnboardingCompleted(c.completed);
        accessibility.trusted = c.trusted;
        // Built after the variables and settings are in place and destroyed at the end of each
        // round, so no window carries over into the next case.
        AppDelegate delegate;
        runOnboardingStep(delegate);
        EXPECT_EQ(openedPage(delegate), c.page);
    }
}

TEST_F(OnboardingLaunchTest, TheGuideItemOpensTheOnboardingFromTheStart)
{
    settings.setOnboardingCompleted(true);
    AppDelegate delegate;
    runOnboardingStep(delegate);
    ASSERT_EQ(openedPage(delegate), std::nullopt);
    // The second pair of parentheses runs the callback that the first call returns.
    delegate.onShowOnboardingCallback()();
    EXPECT_EQ(openedPage(delegate), 0);
}
