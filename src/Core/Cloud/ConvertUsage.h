#pragma once

#include "CloudEnvironment.h"

#include <QJsonObject>
#include <algorithm>
#include <QString>
#include <optional>

#include <QCoroTask>

// The signed-in user's use of the conversion service, as "api/usage/convert" answers it: the plan, and the
// day's and month's request counts and costs against their limits. Read from JSON, never stored.
struct ConvertUsage
{
    struct Window
    {
        qint64 requests = 0;
        qint64 requestsLimit = 0;
        qint64 costMicros = 0;
        qint64 costLimitMicros = 0;
        double resetAt = 0; // seconds since 1970 UTC

        bool operator==(const Window &other) const = default;

        // requests / limit, or 0 without a limit. Never negative.
        double requestRatio() const;
        double costRatio() const;
        // The stricter of the two; above 1 past a limit.
        double fraction() const { return std::max(requestRatio(), costRatio()); }
        // Truncated percentages, clamped so that absurd figures from the service stay representable.
        qint64 percentUsed() const;
        qint64 costPercent() const;
    };

    QString tier;
    Window daily;
    Window monthly;

    bool operator==(const ConvertUsage &other) const = default;

    enum class Failure
    {
        none,
        authenticationRequired, // no token stored; nothing was sent
        badServerResponse,      // not HTTP, or a status outside 200..299 (401 included)
        transport,              // connection, TLS, time-out
        unreadable,             // the body is not the expected JSON
    };

    struct Fetched;

    // Every key of both levels present with its JSON type, whole numbers in the integer fields.
    static std::optional<ConvertUsage> fromJson(const QJsonObject &object);

    // One authenticated GET with a 10 s time-out. A 401 neither refreshes nor signs out the account.
    // The network manager lives in the coroutine, so a caller that goes away leaves nothing dangling.
    static QCoro::Task<Fetched> fetch(CloudEnvironment environment);
    // The standard environment, with the shared account created first.
    static QCoro::Task<Fetched> fetch();

    static constexpr qint64 timeoutMs = 10'000;
};

struct ConvertUsage::Fetched
{
    std::optional<ConvertUsage> usage;
    Failure failure = Failure::none;
    QString detail; // what went wrong, for the error card; never holds the token
};
