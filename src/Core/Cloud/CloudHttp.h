#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include <QCoroTask>

class QNetworkAccessManager;

// One request to the cloud service and its raw outcome. Certificates are verified, redirects are never
// followed (a 3xx comes back as a status, so a bearer token never leaves its origin), and an answer larger
// than maxAnswerBytes is cut off as a transport failure. Each Part maps the outcome to its own errors.
namespace CloudHttp {

inline constexpr qint64 maxAnswerBytes = 8 * 1024 * 1024;

struct Request
{
    QByteArray method = "GET";
    QUrl url;
    std::optional<QString> token;       // "Authorization: Bearer <token>"
    std::optional<QByteArray> jsonBody; // sent with "Content-Type: application/json"
    qint64 timeoutMs = 60'000;
    // Called once on the calling thread when the body has gone out (the HTTP thread takes it from the calling
    // thread, so that thread must be free for it to go), or when the request ended without it; never when it
    // was cancelled.
    std::function<void()> onSent;
};

struct Answer
{
    enum class Kind
    {
        http,      // an HTTP response with a status
        notHttp,   // a response without an HTTP status
        transport, // no response: connection, TLS, time-out, oversized answer
        cancelled, // the manager was destroyed first: its owner is going, so the caller returns touching nothing
    };
    Kind kind = Kind::transport;
    int status = 0;
    QByteArray body;
    QString error; // for transport failures; never holds the token

    bool success() const { return kind == Kind::http && status >= 200 && status <= 299; }
};

// Runs the request on the manager (which must live on the calling thread). On the main thread the time-out
// also runs on the shared clock, so tests move it with virtual time. Destroying the manager aborts the request
// and resumes the caller at once, from inside that destruction, with a cancelled answer.
QCoro::Task<Answer> send(QNetworkAccessManager &manager, Request request);

// The body as a JSON object; an empty object when it is empty, not JSON, or JSON of another kind.
QJsonObject objectOf(const QByteArray &body);

// A JSON number that is a whole number within 64 bits; nothing otherwise.
std::optional<qint64> wholeNumber(const QJsonValue &value);

} // namespace CloudHttp
