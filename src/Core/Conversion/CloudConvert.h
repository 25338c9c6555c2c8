#pragma once

#include "Core/Cloud/CloudEnvironment.h"
#include "Core/Text/Rules/TextRun.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <QCoroTask>

// The conversion service's client: one POST to "api/convert" with the run, its context, the settings and the
// user's terms; up to three candidates back, or why there are none. Never throws; nothing is retried.
// Lives on the main thread (its network manager does).
class CloudConvert
{
public:
    static constexpr qint64 accurateTimeoutMs = 15'000;
    static constexpr qint64 defaultTimeoutMs = 12'000;
    static constexpr int maxCandidates = 3;
    static constexpr int maxContextCharacters = 400;
    static constexpr int maxTerms = 100;
    static constexpr int maxExcluded = 8;
    static constexpr int maxLoggedErrorCharacters = 200;
    // A correction may grow its run, but never by this much: longer candidates are not corrections.
    static constexpr int maxCandidateGrowthFactor = 4;
    static constexpr int maxCandidateGrowthUnits = 64;

    struct Request
    {
        QString run;
        TextRun::Mode mode = TextRun::Mode::Latin;
        std::optional<QString> context;
        std::optional<QString> contextAfter;
        QString targetLanguage = QStringLiteral("auto");
        QString uiLanguage = QStringLiteral("en");
        QString quality = QStringLiteral("fast");
        QString speed = QStringLiteral("default");
        bool share = true;
        std::optional<QString> targetApp;
        std::optional<QString> scope;
        std::optional<QString> underline;
        std::optional<QString> ime;
        std::optional<QString> sourceKind;
        bool composing = false;
        QStringList exclude;
        // Called once when the request has gone out or has ended; not called when none is sent.
        std::function<void()> sent;
    };

    struct Result
    {
        enum class Kind { candidates, notSignedIn, quota, failed };
        Kind kind = Kind::failed;
        QStringList candidates; // 1 to 3, trimmed, never empty, each fit to stand in place of the run

        static Result of(Kind kind) { return {kind, {}}; }
        friend bool operator==(const Result &, const Result &) = default;
    };

    // terms: the user's terms at the time of the call; onUnauthorized: started (not awaited) after a 401.
    CloudConvert(CloudEnvironment environment, std::function<QStringList()> terms,
                 std::function<void()> onUnauthorized);

    QCoro::Task<Result> convert(Request request);

    // The JSON body of a request; nothing when the run is blank.
    std::optional<QByteArray> body(const Request &request) const;
    static qint64 timeoutMs(const QString &quality);
    // Error text from the service as it may go into the log: control characters as spaces, cut short.
    static QString loggableError(const QString &error);
    // Why a candidate may not be written in place of the run (it would do more than edit it: a line break
    // runs a command in a terminal, a NUL ends a write early, an override reorders what is shown); none when
    // it may. A tab passes only when the run holds one.
    static std::optional<QString> refusal(const QString &candidate, const QString &run);

private:
    CloudEnvironment m_environment;
    std::function<QStringList()> m_terms;
    std::function<void()> m_onUnauthorized;
    QNetworkAccessManager m_network;
};
