#include "Support/IsoTime.h"

#include <QTimeZone>
#include <gtest/gtest.h>

TEST(IsoTimeTest, FormatsTheUtcSecondWhateverTheZoneOfTheInput)
{
    const struct
    {
        QDateTime time;
        const char *text;
    } cases[] = {
        {QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30, 999), Qt::UTC), "2025-03-01T08:15:30Z"},
        {QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), "0001-01-01T00:00:00Z"},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC), "9999-12-31T23:59:59Z"},
        // Another zone is turned to UTC first, across the day and the year.
        {QDateTime(QDate(2026, 1, 1), QTime(1, 30), QTimeZone(3600 * 2)), "2025-12-31T23:30:00Z"},
        {QDateTime(QDate(2026, 12, 31), QTime(20, 0, 5), QTimeZone(-3600 * 5)), "2027-01-01T01:00:05Z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsoTime::format(c.time).toStdString(), c.text);
    // Years the four digits cannot hold keep the pattern formatter's text.
    const QDateTime far(QDate(12345, 6, 7), QTime(8, 9, 10), Qt::UTC);
    EXPECT_EQ(IsoTime::format(far), far.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z'));
}
