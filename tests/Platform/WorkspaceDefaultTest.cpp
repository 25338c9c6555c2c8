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

namespace {

// Once the screens are known, a worker reads them without the GUI thread: here the GUI thread is blocked
// waiting for the worker and answers nothing.
TEST(WorkspaceDefault, AWorkerReadsKnownScreensWhileTheGuiThreadIsBusy)
{
    const QList<QRectF> onMain = Workspace::shared().screenFrames();
    ASSERT_FALSE(onMain.isEmpty());
    QFuture<QList<QRectF>> fromWorker = QtConcurrent::run([] { return Workspace::shared().screenFrames(); });
    fromWorker.waitForFinished();
    EXPECT_EQ(fromWorker.result(), onMain);
}

} // namespace
