/*
 * Converts between QDateTime and ISO 8601 text, in UTC both ways. Years 0 to 9999 are written into
 * a fixed template; an invalid date or another year goes through Qt's formatter.
 */
#include "IsoTime.h"

#include <QTimeZone>

namespace IsoTime {

QString format(const QDateTime &time)
{
    const QDateTime utc = time.timeSpec() == Qt::UTC ? time : time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    if (!date.isValid() || date.year() < 0 || date.year() > 9999)
        return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
    // Every log line is stamped: digits by hand instead of the pattern formatter, same text.
    char text[] = "0000-00-00T00:00:00Z";
    // Fills from the last digit back and pads with zeros: value 7 with two digits writes '7', then
    // '0', giving "07".
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, date.year(), 4);
    put(5, date.month(), 2);
    put(8, date.day(), 2);
    put(11, clock.hour(), 2);
    put(14, clock.minute(), 2);
    put(17, clock.second(), 2);
    return QString::fromLatin1(text, sizeof text - 1);
}

QDateTime parse(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    // Text without an offset is read as local time, then converted.
    return t.isValid() ? t.toUTC() : QDateTime();
}

} // namespace IsoTime
