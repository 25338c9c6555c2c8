#include "Support/SharedInstance.h"

#include <gtest/gtest.h>

namespace {

struct Service
{
    virtual ~Service() = default;
    virtual int id() const { return 0; }
};

struct Installed final : Service
{
    int id() const override { return 1; }
};

struct Made final : Service
{
    int id() const override { return 2; }
};

struct Other
{
};

} // namespace

// The default is made only while nothing is installed (an application-lifetime default must not be made behind a
// test's stand-in), an installed instance wins until nullptr is installed, and each type keeps its own.
TEST(SharedInstance, TheInstalledInstanceWinsAndTheDefaultIsMadeOnlyWithoutIt)
{
    Installed installed;
    SharedInstance<Service>::install(&installed);
    int made = 0;
    const auto fallback = [&made]() -> Service & {
        ++made;
        static Made instance;
        return instance;
    };
    EXPECT_EQ(SharedInstance<Service>::orElse(fallback).id(), 1);
    EXPECT_EQ(SharedInstance<Service>::orDefault<Made>().id(), 1);
    EXPECT_EQ(made, 0);

    Other other;
    SharedInstance<Other>::install(&other);
    SharedInstance<Service>::install(nullptr);
    EXPECT_EQ(SharedInstance<Service>::orElse(fallback).id(), 2);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(&SharedInstance<Service>::orDefault<Made>(), &SharedInstance<Service>::orDefault<Made>());
    EXPECT_EQ(&SharedInstance<Other>::orDefault<Other>(), &other);
    SharedInstance<Other>::install(nullptr);
}
