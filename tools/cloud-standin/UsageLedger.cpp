#include "UsageLedger.h"

namespace {
constexpr qint64 costPerConversionMicros = 2'000;

QJsonObject window(qint64 requests, qint64 requestsLimit, qint64 costLimit, const QDateTime &reset)
{
    return {{QStringLiteral("requests"), requests},
            {QStringLiteral("requestsLimit"), requestsLimit},
            {QStringLiteral("costMicros"), requests * costPerConversionMicros},
            {QStringLiteral("costLimitMicros"), costLimit},
            {QStringLiteral("resetAt"), double(reset.toSecsSinceEpoch())}};
}
} // namespace

QJsonObject UsageLedger::answerFor(const QString &email, const QString &tier, qint64 conversions,
                                   const QDateTime &now) const
{
    const auto set = m_set.constFind(email);
    if (set != m_set.cend())
        return *set;
    const bool paid = tier != QStringLiteral("free");
    const QDate today = now.toUTC().date();
    const QDateTime tomorrow(today.addDays(1), QTime(0, 0), Qt::UTC);
    const QDateTime nextMonth(QDate(today.year(), today.month(), 1).addMonths(1), QTime(0, 0), Qt::UTC);
    return {{QStringLiteral("tier"), tier},
            {QStringLiteral("daily"), window(conversions, paid ? 1'000 : 50, paid ? 5'000'000 : 200'000, tomorrow)},
            {QStringLiteral("monthly"),
             window(conversions, paid ? 20'000 : 1'000, paid ? 100'000'000 : 4'000'000, nextMonth)}};
}
