/*
 * Drives the single-instance channel over real Unix sockets in a temporary folder. One object
 * listens on the test thread, client calls or hand-made raw sockets talk to it, and signal spies
 * count what gets through. Client calls that need an answer go through offThread, because the
 * listening side can only reply while this thread's event loop turns. The later cases check folder
 * permissions and the peer's user, and need root for part or all of their work.
 */
#include "Support/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The client side blocks, so it runs on its own thread while this one serves the event loop.
template <typename F> auto offThread(F &&f)
{
    // The async policy forces a real thread. A deferred task would never report ready, and the
    // loop below would not end.
    auto future = std::async(std::launch::async, std::forward<F>(f));
    // Waiting in get() would block the event loop that has to answer the client, so this polls and
    // lets qWait process events in between.
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return future.get();
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    // QTemporaryDir makes only the root, so the agent folder is missing until listen() or a test
    // creates it.
    QString path() const { return root.path() + QStringLiteral("/agent/instance"); }
    QTemporaryDir root;
};

} // namespace

TEST_F(SingleInstanceTest, HandsUrlsAndQuitToTheRunningInstance)
{
    SingleInstance first(path());
    ASSERT_EQ(first.listen(), SingleInstance::ListenResult::Listening);
    // lstat does not follow links, so a symlink in the folder's place would be judged as itself.
    // The mask drops the file type bits and leaves the permissions.
    struct stat info = {};
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(path()).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    QSignalSpy urls(&first, &SingleInstance::urlReceived);
    QSignalSpy quits(&first, &SingleInstance::quitRequested);
    // The accented letter checks that text outside ASCII survives the trip, since the whole string
    // is compared below.
    const QString url = QStringLiteral("velloq://auth?code=abc&state=\u00e9");
    EXPECT_TRUE(offThread([&] { return SingleInstance::sendUrl(path(), url); }));
    EXPECT_TRUE(offThread([&] { return SingleInstance::isRunning(path()); }));
    EXPECT_TRUE(offThread([&] { return SingleInstance::sendQuit(path()); }));
    ASSERT_EQ(urls.count(), 1);
    EXPECT_EQ(urls.at(0).at(0).toString(), url);
    EXPECT_EQ(quits.count(), 1);

    // A second instance does not take over.
    SingleInstance second(path());
    // The first instance lives on this thread, so a listen() that waited here for its answer would
    // block the loop that has to give it.
    EXPECT_EQ(offThread([&] { return second.listen(); }), SingleInstance::ListenResult::AlreadyRunning);
}

TEST_F(SingleInstanceTest, NothingListening)
{
    EXPECT_FALSE(SingleInstance::isRunning(path()));
    EXPECT_FALSE(SingleInstance::sendUrl(path(), QStringLiteral("velloq://auth")));

    // A socket left behind by a crash is replaced.
    QDir().mkpath(QFileInfo(path()).path());
    QFile::setPermissions(QFileInfo(path()).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // bind() creates the socket file and close() does not remove it, which leaves a path that
        // exists with nobody behind it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path());
        // The path must be shorter than sun_path. The zeroed struct supplies the terminator that
        // this copy leaves out.
        std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(path()));
    SingleInstance instance(path());
    EXPECT_EQ(instance.listen(), SingleInstance::ListenResult::Listening);
    QSignalSpy urls(&instance, &SingleInstance::urlReceived);
    EXPECT_TRUE(offThread([&] { return SingleInstance::sendUrl(path(), QStringLiteral("velloq://auth")); }));
    EXPECT_EQ(urls.count(), 1);
}

TEST_F(SingleInstanceTest, OversizedAndUnknownMessagesDeliverNothing)
{
    SingleInstance instance(path());
    ASSERT_EQ(instance.listen(), SingleInstance::ListenResult::Listening);
    QSignalSpy urls(&instance, &SingleInstance::urlReceived);
    QSignalSpy quits(&instance, &SingleInstance::quitRequested);
    // The x characters alone fill the limit, so with the prefix the URL is too long however the
    // message is framed.
    const QString huge = QStringLiteral("velloq://auth?code=") + QString(SingleInstance::maxMessageBytes, 'x');
    EXPECT_FALSE(offThread([&] { return SingleInstance::sendUrl(path(), huge); }));
    // Sent as it is, the line break would end the URL and make "quit" a message of its own.
    EXPECT_FALSE(SingleInstance::sendUrl(path(), QStringLiteral("velloq://a\nquit")));

    // A raw peer whose line runs past the limit is cut off, and no truncated URL comes through.
    const bool answered = offThread([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path());
        std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
        // A failed connection counts as answered, so it fails the test instead of passing for a
        // refusal.
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return true;
        const QByteArray junk =
            "open velloq://auth?code=" + QByteArray(SingleInstance::maxMessageBytes * 2, 'x') + "\n";
        ::send(fd, junk.constData(), size_t(junk.size()), MSG_NOSIGNAL);
        char reply[8] = {};
        // Zero means the peer closed the connection and a negative value an error such as a reset,
        // so only a positive count is a reply.
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        ::close(fd);
        return n > 0;
    });
    EXPECT_FALSE(answered);
    EXPECT_EQ(urls.count(), 0);
    EXPECT_EQ(quits.count(), 0);
}

TEST_F(SingleInstanceTest, AFolderOpenToOthersIsMadePrivateAndAForeignOneIsRefused)
{
    const QString folder = QFileInfo(path()).path();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    // A client never talks to a socket in a folder that others can write to.
    EXPECT_FALSE(SingleInstance::isRunning(path()));
    {
        // The scope ends this instance before the folder changes hands below.
        SingleInstance instance(path());
        EXPECT_EQ(instance.listen(), SingleInstance::ListenResult::Listening);
        struct stat info = {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }

    // The checks above have already run at this point, so only the part about a foreign owner is
    // skipped.
    if (::getuid() != 0)
        GTEST_SKIP() << "handing the folder to another user needs root";
    // The folder was left at mode 0700, so its ownership is what now separates this listen() from
    // the one that succeeded.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    SingleInstance instance(path());
    EXPECT_EQ(instance.listen(), SingleInstance::ListenResult::Unavailable);
    EXPECT_FALSE(SingleInstance::isRunning(path()));
}

TEST_F(SingleInstanceTest, PeersOfAnotherUserAreRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    SingleInstance instance(path());
    ASSERT_EQ(instance.listen(), SingleInstance::ListenResult::Listening);
    QSignalSpy urls(&instance, &SingleInstance::urlReceived);
    // Let the other user reach the socket itself, so that only the peer check stands in the way.
    ::chmod(QFile::encodeName(root.path()).constData(), 0711);
    ::chmod(QFile::encodeName(QFileInfo(path()).path()).constData(), 0711);
    ::chmod(QFile::encodeName(path()).constData(), 0777);

    // Encoded before the fork, so the child only has to copy bytes and make system calls.
    const QByteArray p = QFile::encodeName(path());
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because after setuid() the process would no longer have the right
        // to change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
        // The child leaves through _exit, so it never returns into the test runner or runs its
        // exit handlers. Its codes are 0 for answered, 1 for no reply, 2 for no connection and 3
        // for a failed change of user.
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        const char line[] = "open velloq://auth?code=evil&state=x\n";
        ::send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
        char reply[8] = {};
        ::_exit(::recv(fd, reply, sizeof reply, 0) > 0 ? 0 : 1);
    }
    int status = 0;
    const int exited = offThread([&] {
        ::waitpid(child, &status, 0);
        // A child killed by a signal gives -1, which cannot be mistaken for the expected 1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    // Gives a late signal time to arrive before the count is taken as zero.
    QTest::qWait(20);
    EXPECT_EQ(exited, 1) << "2: could not connect, 0: was answered";
    EXPECT_EQ(urls.count(), 0);
}
