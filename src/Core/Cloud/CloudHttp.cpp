/*
 * Sends one request as a coroutine and sorts the outcome into an Answer, with two small JSON
 * readers for the body. send() starts the reply, hooks its progress signals, then suspends on
 * ReplyEnd until the reply finishes or is destroyed. The hooks only set shared flags and abort;
 * the code after the wait reads those flags before it looks at the reply. A destroyed reply takes
 * a separate exit that touches neither reply nor manager.
 */
#include "CloudHttp.h"

#include "Support/Clock.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <cmath>
#include <coroutine>
#include <memory>

namespace CloudHttp {

namespace {

// Resumes once the reply has finished, from the event loop as QCoro would; or at once when the reply is
// destroyed unfinished (its manager went). QCoro's resumption is queued to the reply and would be dropped
// with it, leaving the request suspended for good.
class ReplyEnd
{
public:
    explicit ReplyEnd(QNetworkReply *reply) : m_reply(reply), m_state(std::make_unique<State>()) {}

    bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // The lambdas capture the heap state, not the awaiter, whose address may change. Whichever
        // signal comes first disconnects the other, so the coroutine is resumed once; resuming a
        // handle twice would be undefined.
        State *state = m_state.get();
        state->finished = QObject::connect(
            m_reply, &QNetworkReply::finished, &state->context,
            [state, awaiting] {
                QObject::disconnect(state->destroyed);
                awaiting.resume();
            },
            Qt::QueuedConnection);
        state->destroyed = QObject::connect(m_reply, &QObject::destroyed, &state->context, [state, awaiting] {
            QObject::disconnect(state->finished);
            state->gone = true;
            awaiting.resume();
        });
    }
    // False when the reply was destroyed before it finished.
    bool await_resume() const noexcept { return !m_state->gone; }

private:
    struct State
    {
        QObject context; // outlives the reply when the manager goes first
        QMetaObject::Connection finished;
        QMetaObject::Connection destroyed;
        bool gone = false;
    };
    QNetworkReply *m_reply;
    std::unique_ptr<State> m_state; // where the connections point, however the awaiter is moved
};

} // namespace

QCoro::Task<Answer> send(QNetworkAccessManager &manager, Request request)
{
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    // This limit restarts whenever bytes move, so a slow trickle could outlast it; the deadline
    // further down bounds the whole request.
    req.setTransferTimeout(int(request.timeoutMs));
    if (request.token)
        req.setRawHeader("Authorization", "Bearer " + request.token->toUtf8());
    if (request.jsonBody)
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    // The deleter defers deletion to the event loop, because the coroutine may be running inside
    // one of the reply's own signals when it ends.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        manager.sendCustomRequest(req, request.method, request.jsonBody.value_or(QByteArray())),
        [](QNetworkReply *r) { r->deleteLater(); });

    struct Flags
    {
        bool tooLarge = false;
        bool timedOut = false;
    };
    auto flags = std::make_shared<Flags>();
    QNetworkReply *raw = reply.get();
    // The total is -1 when the service gives no length, so the bytes received are checked too; a
    // declared oversize is stopped before it is downloaded.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, flags](qint64 received, qint64 total) {
        if (received > maxAnswerBytes || total > maxAnswerBytes) {
            flags->tooLarge = true;
            raw->abort();
        }
    });
    auto onSent = std::make_shared<std::function<void()>>(std::move(request.onSent));
    // The callback is emptied before it is called, so the later tellSent() after the wait does
    // nothing if the upload signal already ran it.
    const auto tellSent = [onSent] {
        if (*onSent)
            std::exchange(*onSent, {})();
    };
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [tellSent](qint64 sent, qint64 total) {
        if (total >= 0 && sent >= total)
            tellSent();
    });
    std::unique_ptr<Clock::Pending> deadline;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        deadline = Clock::shared().callAfter(request.timeoutMs, raw, [raw, flags] {
            flags->timedOut = true;
            raw->abort();
        });
    }

    const bool ended = co_await ReplyEnd(raw);
    deadline.reset();
    Answer answer;
    if (!ended) {
        // Ownership must be given up before returning, or the deleter would call deleteLater() on
        // a reply that is already being destroyed.
        reply.release(); // deleted with its manager
        answer.kind = Answer::Kind::cancelled;
        answer.error = QStringLiteral("cancelled");
        co_return answer;
    }
    tellSent();

    // Tested before the status: an aborted reply may already have received its headers, and a
    // cut-off body would then pass as a normal HTTP answer.
    if (flags->tooLarge || flags->timedOut) {
        answer.kind = Answer::Kind::transport;
        answer.error = flags->tooLarge ? QStringLiteral("answer too large") : QStringLiteral("timed out");
        co_return answer;
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status comes before the error because Qt also reports an error for a 404 or 500, and
    // callers need the number.
    if (status.isValid()) {
        answer.kind = Answer::Kind::http;
        answer.status = status.toInt();
        answer.body = raw->readAll();
        if (answer.body.size() > maxAnswerBytes) {
            // A fresh Answer is of kind transport with status 0, which drops the status and body
            // stored just above.
            answer = Answer{};
            answer.error = QStringLiteral("answer too large");
        }
    } else if (raw->error() != QNetworkReply::NoError) {
        answer.kind = Answer::Kind::transport;
        answer.error = raw->errorString();
    } else {
        answer.kind = Answer::Kind::notHttp;
    }
    co_return answer;
}

QJsonObject objectOf(const QByteArray &body)
{
    if (body.isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Up to 2^53 a double holds each integer exactly; beyond that neighbours merge. 5.0 passes,
    // 5.5 and 1e300 give nothing, and the conversion below cannot overflow.
    if (!std::isfinite(d) || d != std::floor(d) || d < -9.007199254740992e15 || d > 9.007199254740992e15)
        return std::nullopt;
    return qint64(d);
}

} // namespace CloudHttp
