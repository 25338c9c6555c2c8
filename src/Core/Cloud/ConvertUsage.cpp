/*
 * Fetches the usage figures with the stored token and turns them into ratios and percentages.
 * fetch() reads the token, sends one request, and passes the body to fromJson(), which accepts it
 * only when both windows parse through windowOf(). Each way out before that sets a failure, so
 * usage is filled only on success.
 */
#include "ConvertUsage.h"

#include "CloudAccount.h"
#include "CloudConfig.h"
#include "CloudHttp.h"
#include "CloudKeychain.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <cmath>

namespace {

double ratio(qint64 part, qint64 limit)
{
    // Covers a limit of zero and a negative one, so the division is never by zero. 30 of 120 gives
    // 0.25; a negative part is raised to 0 below.
    if (limit < 1)
        return 0;
    return std::max(0.0, double(part) / double(limit));
}

// Truncates toward zero after clamping: a service answer of 2^62 requests must not reach an undefined
// double-to-integer conversion.
qint64 percent(double fraction)
{
    constexpr double cap = 1e12;
    // Truncation keeps 100 for a limit that is really reached: 0.999 becomes 99.9 and then 99.
    // Past the limit the figure goes on, so 1.5 gives 150.
    return qint64(std::trunc(std::clamp(fraction * 100.0, 0.0, cap)));
}

std::optional<ConvertUsage::Window> windowOf(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto requests = CloudHttp::wholeNumber(object.value(QStringLiteral("requests")));
    const auto requestsLimit = CloudHttp::wholeNumber(object.value(QStringLiteral("requestsLimit")));
    const auto cost = CloudHttp::wholeNumber(object.value(QStringLiteral("costMicros")));
    const auto costLimit = CloudHttp::wholeNumber(object.value(QStringLiteral("costLimitMicros")));
    const QJsonValue resetAt = object.value(QStringLiteral("resetAt"));
    // A missing key reads as an undefined value, which is not a number, so it rejects the window
    // just as a wrong type does. resetAt may have a fraction; the other four may not.
    if (!requests || !requestsLimit || !cost || !costLimit || !resetAt.isDouble())
        return std::nullopt;
    return ConvertUsage::Window{*requests, *requestsLimit, *cost, *costLimit, resetAt.toDouble()};
}

} // namespace

double ConvertUsage::Window::requestRatio() const
{
    return ratio(requests, requestsLimit);
}

double ConvertUsage::Window::costRatio() const
{
    return ratio(costMicros, costLimitMicros);
}

qint64 ConvertUsage::Window::percentUsed() const
{
    // Follows the higher ratio: requests at 1 of 4 and cost at 3 of 4 give 75.
    return percent(fraction());
}

qint64 ConvertUsage::Window::costPercent() const
{
    return percent(costRatio());
}

std::optional<ConvertUsage> ConvertUsage::fromJson(const QJsonObject &object)
{
    const QJsonValue tier = object.value(QStringLiteral("tier"));
    const auto daily = windowOf(object.value(QStringLiteral("daily")));
    const auto monthly = windowOf(object.value(QStringLiteral("monthly")));
    if (!tier.isString() || !daily || !monthly)
        return std::nullopt;
    return ConvertUsage{tier.toString(), *daily, *monthly};
}

QCoro::Task<ConvertUsage::Fetched> ConvertUsage::fetch()
{
    CloudAccount::shared();
    co_return co_await fetch(CloudEnvironment::standard());
}

QCoro::Task<ConvertUsage::Fetched> ConvertUsage::fetch(CloudEnvironment environment)
{
    Fetched fetched;
    const std::optional<QString> token = environment.keychain->get(QStringLiteral("cloudToken"));
    if (!token) {
        fetched.failure = Failure::authenticationRequired;
        co_return fetched;
    }

    QNetworkAccessManager network;
    CloudHttp::Request request;
    request.url = CloudConfig::url(environment.baseUrl, QStringLiteral("api/usage/convert"));
    request.token = *token;
    request.timeoutMs = timeoutMs;
    const CloudHttp::Answer answer = co_await CloudHttp::send(network, request);

    if (answer.kind == CloudHttp::Answer::Kind::transport) {
        fetched.failure = Failure::transport;
        fetched.detail = answer.error;
        co_return fetched;
    }
    // Answers without an HTTP status and cancelled ones land here too, with an empty detail; an
    // HTTP status such as 401 is given as its number.
    if (!answer.success()) {
        fetched.failure = Failure::badServerResponse;
        if (answer.kind == CloudHttp::Answer::Kind::http)
            fetched.detail = QString::number(answer.status);
        co_return fetched;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        fetched.failure = Failure::unreadable;
        // Valid JSON of another kind, such as an array, has no parse error to report, so the
        // detail stays empty.
        fetched.detail = error.error != QJsonParseError::NoError ? error.errorString() : QString();
        co_return fetched;
    }
    fetched.usage = fromJson(document.object());
    // The JSON was an object, but a key was absent or had the wrong type.
    if (!fetched.usage)
        fetched.failure = Failure::unreadable;
    co_return fetched;
}
