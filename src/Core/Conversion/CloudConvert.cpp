#include "Core/Conversion/CloudConvert.h"

#include "BuildConfig.h"
#include "Core/Cloud/CloudConfig.h"
#include "Core/Cloud/CloudHttp.h"
#include "Core/Cloud/CloudKeychain.h"
#include "Support/DebugLog.h"
#include "Support/Clock.h"
#include "Support/Graphemes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <coroutine>

namespace {

QString orQuestionMark(const char *text)
{
    const QString value = QString::fromUtf8(text);
    return value.isEmpty() ? QStringLiteral("?") : value;
}

// Read once: the name comes from a file, and every conversion sends it.
const QString &osName()
{
    static const QString name = QSysInfo::prettyProductName();
    return name;
}

qint64 intOr(const QJsonObject &object, const QString &key, qint64 fallback)
{
    return CloudHttp::wholeNumber(object.value(key)).value_or(fallback);
}

QString textOr(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QStringLiteral("?");
}

// The answer's status and, where the service reports them, its own timings.
void logAnswer(int status, qint64 ms, const QJsonObject &object)
{
    const QJsonValue timing = object.value(QStringLiteral("timing"));
    const std::optional<qint64> server =
        timing.isObject() ? CloudHttp::wholeNumber(timing.toObject().value(QStringLiteral("server"))) : std::nullopt;
    if (!server) {
        DebugLog::log(QStringLiteral("cloud: POST /api/convert → %1 in %2ms").arg(status).arg(ms));
        return;
    }
    const QJsonObject t = timing.toObject();
    DebugLog::log(QStringLiteral("cloud: POST /api/convert → %1 in %2ms (network=%3 guard=%4 upstream=%5 "
                                 "think=%6 effort=%7 tier=%8)")
                      .arg(status)
                      .arg(ms)
                      .arg(ms - *server)
                      .arg(intOr(t, QStringLiteral("guard"), -1))
                      .arg(intOr(t, QStringLiteral("upstream"), -1))
                      .arg(intOr(t, QStringLiteral("think"), -1))
                      .arg(textOr(t, QStringLiteral("effort")), textOr(t, QStringLiteral("tier"))));
}

// The entries the answer offers: its candidates when every one is a text, else its single text.
QStringList offered(const QJsonObject &object)
{
    QStringList raw;
    const QJsonValue candidates = object.value(QStringLiteral("candidates"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    if (candidates.isArray()) {
        const QJsonArray array = candidates.toArray();
        bool allStrings = true;
        for (const QJsonValue &entry : array)
            allStrings = allStrings && entry.isString();
        if (allStrings) {
            for (const QJsonValue &entry : array)
                raw.append(entry.toString());
        } else if (text.isString()) {
            raw.append(text.toString());
        }
    } else if (text.isString()) {
        raw.append(text.toString());
    }
    return raw;
}

// The offered entries trimmed, without the empty and the refused ones, at most maxCandidates of them.
QStringList acceptedCandidates(const QStringList &raw, const QString &run)
{
    QStringList accepted;
    for (const QString &entry : raw) {
        const QString trimmed = TextRun::trimWhitespaceAndLineBreaks(entry);
        if (trimmed.isEmpty())
            continue;
        if (const std::optional<QString> why = CloudConvert::refusal(trimmed, run)) {
            DebugLog::log(QStringLiteral("cloud: candidate dropped (%1, %2 units)").arg(*why).arg(trimmed.size()));
            continue;
        }
        accepted.append(trimmed);
        if (accepted.size() == CloudConvert::maxCandidates)
            break;
    }
    return accepted;
}

} // namespace

CloudConvert::CloudConvert(CloudEnvironment environment, std::function<QStringList()> terms,
                           std::function<void()> onUnauthorized)
    : m_environment(std::move(environment)), m_terms(std::move(terms)), m_onUnauthorized(std::move(onUnauthorized))
{
}

qint64 CloudConvert::timeoutMs(const QString &quality)
{
    return quality == QLatin1String("accurate") ? accurateTimeoutMs : defaultTimeoutMs;
}

QString CloudConvert::loggableError(const QString &error)
{
    QString cut = error.left(maxLoggedErrorCharacters);
    for (QChar &c : cut) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return cut;
}

std::optional<QString> CloudConvert::refusal(const QString &candidate, const QString &run)
{
    if (candidate.size() > maxCandidateGrowthFactor * run.size() + maxCandidateGrowthUnits)
        return QStringLiteral("too long");
    const bool runHasTab = run.contains(QLatin1Char('\t'));
    for (qsizetype i = 0; i < candidate.size(); ++i) {
        const QChar c = candidate.at(i);
        if (c.isHighSurrogate() && i + 1 < candidate.size() && candidate.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return QStringLiteral("a lone surrogate");
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029)
            return QStringLiteral("a line break");
        if (u == 0)
            return QStringLiteral("a NUL");
        if (u == u'\t' && runHasTab)
            continue;
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("a control character");
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return QStringLiteral("a bidirectional control");
    }
    return std::nullopt;
}

std::optional<QByteArray> CloudConvert::body(const Request &request) const
{
    const QString text = TextRun::trimWhitespaceAndLineBreaks(request.run);
    if (text.isEmpty())
        return std::nullopt;

    QJsonObject body{
        {QStringLiteral("text"), text},
        {QStringLiteral("mode"), TextRun::modeName(request.mode)},
        {QStringLiteral("target"), request.targetLanguage},
        {QStringLiteral("uiLang"), request.uiLanguage},
        {QStringLiteral("quality"), request.quality},
        {QStringLiteral("speed"), request.speed},
        {QStringLiteral("share"), request.share},
    };
    if (request.share) {
        QJsonObject client{
            {QStringLiteral("appVersion"),
             QStringLiteral("%1 (%2)").arg(orQuestionMark(BuildConfig::version), orQuestionMark(BuildConfig::buildNumber))},
            {QStringLiteral("os"), osName()},
            {QStringLiteral("composing"), request.composing},
        };
        const std::pair<const char *, const std::optional<QString> *> optional[] = {
            {"app", &request.targetApp}, {"scope", &request.scope},       {"underline", &request.underline},
            {"ime", &request.ime},       {"source", &request.sourceKind},
        };
        for (const auto &[key, value] : optional) {
            if (*value)
                client.insert(QLatin1String(key), **value);
        }
        body.insert(QStringLiteral("client"), client);
    }
    if (request.context && !request.context->isEmpty())
        body.insert(QStringLiteral("context"), Graphemes::suffix(*request.context, maxContextCharacters));
    if (request.contextAfter && !request.contextAfter->isEmpty())
        body.insert(QStringLiteral("contextAfter"), Graphemes::prefix(*request.contextAfter, maxContextCharacters));

    QJsonArray terms;
    for (const QString &term : m_terms ? m_terms() : QStringList()) {
        const QString trimmed = TextRun::trimSpacesAndTabs(term);
        if (trimmed.isEmpty())
            continue;
        terms.append(trimmed);
        if (terms.size() == maxTerms)
            break;
    }
    if (!terms.isEmpty())
        body.insert(QStringLiteral("terms"), terms);
    if (!request.exclude.isEmpty())
        body.insert(QStringLiteral("exclude"), QJsonArray::fromStringList(request.exclude.mid(
                                                   std::max<qsizetype>(0, request.exclude.size() - maxExcluded))));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<CloudConvert::Result> CloudConvert::convert(Request request)
{
    std::optional<QByteArray> json = body(request);
    if (!json)
        co_return Result::of(Result::Kind::failed);
    const std::optional<QString> token = m_environment.keychain->get(QStringLiteral("cloudToken"));
    if (!token) {
        DebugLog::log(QStringLiteral("cloud: no token (signed out)"));
        co_return Result::of(Result::Kind::notSignedIn);
    }

    CloudHttp::Request http;
    http.method = "POST";
    http.url = CloudConfig::url(m_environment.baseUrl, QStringLiteral("api/convert"));
    http.token = token;
    http.jsonBody = std::move(*json);
    http.timeoutMs = timeoutMs(request.quality);
    http.onSent = std::move(request.sent);

    const qint64 started = Clock::shared().monotonicMs();
    const CloudHttp::Answer answer = co_await CloudHttp::send(m_network, std::move(http));
    // The controller that owns this is being destroyed, and its steps after a conversion touch it: they are
    // left suspended rather than resumed into it.
    if (answer.kind == CloudHttp::Answer::Kind::cancelled)
        co_await std::suspend_always{};
    const qint64 ms = Clock::shared().monotonicMs() - started;

    if (answer.kind != CloudHttp::Answer::Kind::http) {
        DebugLog::log(QStringLiteral("cloud: request failed after %1ms (limit %2s)")
                          .arg(ms)
                          .arg(timeoutMs(request.quality) / 1000));
        co_return Result::of(Result::Kind::failed);
    }

    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    const bool hasObject = document.isObject();
    const QJsonObject object = document.object();
    logAnswer(answer.status, ms, object);

    const QJsonValue error = object.value(QStringLiteral("error"));
    if (answer.status == 401) {
        if (m_onUnauthorized)
            m_onUnauthorized();
        co_return Result::of(Result::Kind::notSignedIn);
    }
    if (answer.status == 429 && hasObject && error.isString() && error.toString() == QLatin1String("quota_exceeded"))
        co_return Result::of(Result::Kind::quota);
    if (!answer.success()) {
        DebugLog::log(QStringLiteral("cloud: error=%1")
                          .arg(hasObject && error.isString() ? loggableError(error.toString()) : QStringLiteral("?")));
        co_return Result::of(Result::Kind::failed);
    }

    Result result{Result::Kind::candidates,
                  acceptedCandidates(offered(object), TextRun::trimWhitespaceAndLineBreaks(request.run))};
    if (result.candidates.isEmpty())
        co_return Result::of(Result::Kind::failed);
    co_return result;
}
