#include "CloudStandin.h"
#include "Core/Cloud/CloudHttp.h"
#include "VirtualClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

bool runUntil(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace

// The caller draws once the body is out, so "sent" comes with the body, before any answer, and exactly once
// however the request ends.
TEST(CloudHttpTest, SentIsToldOnceWhenTheBodyIsOutOrTheRequestEnded)
{
    VirtualClock clock;
    CloudStandin standin;
    ASSERT_NE(standin.start(), 0);
    const QString path = QStringLiteral("/api/convert");
    standin.route("POST", path, [](const QHttpServerRequest &) { return CloudStandin::Reply::json({}); });
    // A port nobody listens on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    enum class End { heldAnswer, refused, timedOut };
    for (const End end : {End::heldAnswer, End::refused, End::timedOut}) {
        SCOPED_TRACE(int(end));
        standin.clearFaults();
        if (end == End::heldAnswer)
            standin.injectFault(path, CloudStandin::Fault::heldBack());
        if (end == End::timedOut)
            standin.injectFault(path, CloudStandin::Fault::hangUp());
        QNetworkAccessManager manager;
        CloudHttp::Request request;
        request.method = "POST";
        request.url = end == End::refused ? QUrl(QStringLiteral("http://127.0.0.1:%1/api/convert").arg(closedPort))
                                          : standin.baseUrl().resolved(QUrl(path));
        request.jsonBody = QByteArray(R"({"text":"helo"})");
        request.timeoutMs = 1000;
        int sent = 0;
        request.onSent = [&sent] { ++sent; };

        bool done = false;
        CloudHttp::Answer answer;
        // Named, so that the closure the coroutine refers to outlives it.
        const auto body = [&]() -> QCoro::Task<void> {
            answer = co_await CloudHttp::send(manager, request);
            done = true;
        };
        QCoro::Task<void> task = body();
        if (end == End::heldAnswer) {
            ASSERT_TRUE(runUntil([&] { return sent > 0; }));
            EXPECT_FALSE(done) << "told before the answer came";
            EXPECT_EQ(standin.releaseHeld(), 1);
        }
        if (end == End::timedOut) {
            ASSERT_TRUE(runUntil([&] { return !standin.requestsTo(path).isEmpty(); }));
            clock.advance(1000);
        }
        ASSERT_TRUE(runUntil([&] { return done; }));
        EXPECT_EQ(sent, 1);
        EXPECT_EQ(answer.success(), end == End::heldAnswer);
    }
}

// A manager destroyed with a request out (its owner going) ends the request there and then: the caller is back
// before the destruction returns, with a cancelled answer, and its coroutine is gone.
TEST(CloudHttpTest, DestroyingTheManagerEndsARequestInFlightAsCancelled)
{
    CloudStandin standin;
    ASSERT_NE(standin.start(), 0);
    const QString path = QStringLiteral("/api/me");
    standin.injectFault(path, CloudStandin::Fault::heldBack());
    auto manager = std::make_unique<QNetworkAccessManager>();
    CloudHttp::Request request;
    request.url = standin.baseUrl().resolved(QUrl(path));

    bool done = false;
    CloudHttp::Answer answer;
    const auto body = [&]() -> QCoro::Task<void> {
        answer = co_await CloudHttp::send(*manager, request);
        done = true;
    };
    QCoro::Task<void> task = body();
    ASSERT_TRUE(runUntil([&] { return !standin.requestsTo(path).isEmpty(); }));
    manager.reset();
    EXPECT_TRUE(done);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(answer.kind, CloudHttp::Answer::Kind::cancelled);
    EXPECT_FALSE(answer.success());
    EXPECT_EQ(standin.releaseHeld(), 1);
    QCoreApplication::processEvents();
}
