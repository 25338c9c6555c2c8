#include "CloudStandin.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>

// The usage figures and the update feed, with their inspection addresses.
void CloudStandin::installUsageRoutes()
{
    route("GET", QStringLiteral("/api/usage/convert"), [this](const QHttpServerRequest &request) {
        const auto email = bearerAccount(request);
        if (!email)
            return Reply::error(401, QStringLiteral("unauthorized"));
        qint64 conversions = 0;
        for (const Recorded &r : std::as_const(m_requests)) {
            const QString token = QString::fromUtf8(r.authorization.mid(7));
            if (r.path == QStringLiteral("/api/convert") && m_tokens.value(token) == *email)
                ++conversions;
        }
        return Reply::json(m_usage.answerFor(*email, m_accounts.value(*email).tier, conversions));
    });
    route("GET", QStringLiteral("/updates/feed.xml"), [this](const QHttpServerRequest &) {
        Reply reply;
        reply.body = m_updates.xml();
        reply.contentType = "application/rss+xml";
        return reply;
    });
    // {"email", "answer"}: answers exactly "answer" (any JSON object) for that account.
    route("POST", QStringLiteral("/_standin/usage"), [this](const QHttpServerRequest &request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
        const QString email = body.value(QStringLiteral("email")).toString();
        if (email.isEmpty() || !body.value(QStringLiteral("answer")).isObject())
            return Reply::error(400, QStringLiteral("invalid_request"));
        m_usage.set(email, body.value(QStringLiteral("answer")).toObject());
        return Reply::json({});
    });
    // {"releases": [{"version", "page"}, ...]}
    route("POST", QStringLiteral("/_standin/updates"), [this](const QHttpServerRequest &request) {
        QList<UpdateFeed::Release> releases;
        const QJsonArray list = QJsonDocument::fromJson(request.body()).object().value(QStringLiteral("releases")).toArray();
        for (const QJsonValue &item : list)
            releases.append({item[QStringLiteral("version")].toString(), item[QStringLiteral("page")].toString()});
        m_updates.setReleases(std::move(releases));
        return Reply::json({});
    });
}
