#include "Platform/Workspace.h"

#include "TaskRunner.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

namespace {

QCoro::Task<QList<QRectF>> framesFromAWorker()
{
    co_return co_await QtConcurrent::run([] { return Workspace::shared().screenFrames(); });
}

TEST(WorkspaceDefault, ScreensCanBeReadFromAWorkerThread)
{
    const QList<QRectF> onMain = Workspace::shared().screenFrames();
    ASSERT_FALSE(onMain.isEmpty());
    EXPECT_EQ(runTask(framesFromAWorker()), onMain);
    EXPECT_FALSE(Workspace::shared().frontmostApplication());
}

} // namespace
