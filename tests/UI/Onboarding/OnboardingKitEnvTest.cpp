/*
 * Sets environment variables for the length of a scope and checks what the two readers in
 * OnboardingKitEnv make of them: a flag that is on for the exact text "1", and an optional page
 * number. Both readers try their own variable first and then the further names passed in, in
 * order. Tables hold accepted and rejected spellings, and each row gets its own EnvVar, so no
 * value carries over to the next row.
 */
#include "UI/Onboarding/OnboardingKitEnv.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Sets (or, with nullptr, removes) an environment variable for the scope.
class EnvVar
{
public:
    EnvVar(const char *name, const char *value)
        : m_name(name)
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    // Removes the variable instead of putting an earlier value back, so two scopes of the same
    // name must not be nested.
    ~EnvVar() { qunsetenv(m_name); }

private:
    // Kept as a pointer, not a copy: the name must outlive the scope, as the string literals here
    // do.
    const char *m_name;
};

} // namespace

TEST(OnboardingKitEnv, OnlyExactlyOneForcesTheOnboarding)
{
    const struct
    {
        const char *value;
        bool forced;
    } cases[] = {
        {"1", true}, {nullptr, false}, {"", false}, {"true", false}, {"yes", false},
        {" 1", false}, {"1 ", false}, {"01", false}, {"2", false}, {"+1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EnvVar var("ORVANE_ONBOARDING", c.value);
        EXPECT_EQ(OnboardingKitEnv::forced({}), c.forced);
    }
}

TEST(OnboardingKitEnv, FurtherNamesAreTriedInOrderAfterTheOwnName)
{
    EnvVar own("ORVANE_ONBOARDING", "true");
    EnvVar older("OLD_ONBOARDING", "1");
    EXPECT_TRUE(OnboardingKitEnv::forced({QStringLiteral("OLD_ONBOARDING")}));
    // Without the further name just the own variable counts, and its "true" is not "1".
    EXPECT_FALSE(OnboardingKitEnv::forced({}));

    EnvVar page("ORVANE_ONBOARDING_PAGE", "x");
    EnvVar olderPage("OLD_ONBOARDING_PAGE", "2");
    EnvVar oldestPage("OLDEST_ONBOARDING_PAGE", "3");
    // A malformed value passes to the next name; the first that reads wins.
    EXPECT_EQ(OnboardingKitEnv::pinnedPage({QStringLiteral("OLD_ONBOARDING_PAGE"), QStringLiteral("OLDEST_ONBOARDING_PAGE")}),
              std::optional<qint64>(2));
    EXPECT_EQ(OnboardingKitEnv::pinnedPage({}), std::nullopt);
}

TEST(OnboardingKitEnv, ThePinnedPageIsAWholeSignedDecimalThatFits64Bits)
{
    const struct
    {
        // One past either end of the 64-bit range gives no page; the value neither wraps nor stops
        // at the limit.
        const char *value;
        std::optional<qint64> page;
    } cases[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"2", 2},
        {"+3", 3},
        {"-1", -1},
        {"0099", 99},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"1.5", std::nullopt},
        {" 2", std::nullopt},
        {"2 ", std::nullopt},
        {"two", std::nullopt},
        {"2a", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"--1", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EnvVar var("ORVANE_ONBOARDING_PAGE", c.value);
        EXPECT_EQ(OnboardingKitEnv::pinnedPage({}), c.page);
    }
}
