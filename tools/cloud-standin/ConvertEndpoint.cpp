/*
 * Turns a JSON conversion request into a corrector request and wraps the returned candidates in a
 * JSON reply. The text is checked before the corrector sees it, so a refused body causes no
 * dictionary load. The corrector is kept between calls, so dictionaries loaded for one request
 * serve the next.
 */
#include "ConvertEndpoint.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

ConvertEndpoint::ConvertEndpoint(QString dictionaryFolder) : m_corrector(std::move(dictionaryFolder)) {}

CloudStandin::Reply ConvertEndpoint::answer(const QByteArray &body, const QString &tier)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // After a failed parse this is an empty object, so the lookups below find nothing instead of
    // failing. Text made only of spaces is refused too, but accepted text goes on untrimmed.
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() || !object.value(QStringLiteral("text")).isString() ||
        object.value(QStringLiteral("text")).toString().trimmed().isEmpty())
        return CloudStandin::Reply::error(400, QStringLiteral("invalid_request"));

    Corrector::Request request;
    request.text = object.value(QStringLiteral("text")).toString();
    request.target = object.value(QStringLiteral("target")).toString(QStringLiteral("auto"));
    request.uiLanguage = object.value(QStringLiteral("uiLang")).toString(QStringLiteral("en"));
    for (const QJsonValue &value : object.value(QStringLiteral("exclude")).toArray()) {
        if (value.isString())
            request.exclude.append(value.toString());
    }
    const QStringList candidates = m_corrector.candidates(request);
    const qint64 ms = elapsed.elapsed();
    // The quality setting changes only the reported effort; the correction is the same either way.
    // An empty candidate list is still a 200 reply.
    const bool accurate = object.value(QStringLiteral("quality")).toString() == QLatin1String("accurate");
    return CloudStandin::Reply::json(
        {{QStringLiteral("candidates"), QJsonArray::fromStringList(candidates)},
         {QStringLiteral("timing"), QJsonObject{{QStringLiteral("server"), ms},
                                                {QStringLiteral("guard"), 0},
                                                {QStringLiteral("upstream"), ms},
                                                {QStringLiteral("think"), 0},
                                                {QStringLiteral("effort"), accurate ? QStringLiteral("high")
                                                                                    : QStringLiteral("low")},
                                                {QStringLiteral("tier"), tier}}}});
}
