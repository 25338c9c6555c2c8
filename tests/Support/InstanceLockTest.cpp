#include "Support/InstanceLock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(InstanceLockTest, OneHolderAtATimeAndFreedWithIt)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/app.velloq.agent/instance");
    {
        const InstanceLock first(socket);
        EXPECT_EQ(first.state(), InstanceLock::State::Held);
        const InstanceLock second(socket);
        EXPECT_EQ(second.state(), InstanceLock::State::HeldByAnother);
    }
    const InstanceLock again(socket);
    EXPECT_EQ(again.state(), InstanceLock::State::Held);
    // A folder that cannot be made claims nothing, and says so rather than "someone else has it".
    const InstanceLock nowhere(QStringLiteral("/proc/velloq-no-such/instance"));
    EXPECT_EQ(nowhere.state(), InstanceLock::State::Unavailable);
}
