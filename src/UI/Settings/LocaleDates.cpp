#include "LocaleDates.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace LocaleDates {

QString medium(const QDate &date, const QString &languageCode)
{
    const QByteArray tag = QString(languageCode).replace(u'-', u'_').toLatin1();
    const icu::Locale locale = icu::Locale::createCanonical(tag.constData());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!format)
        return QLocale(QString::fromLatin1(tag)).toString(date, QLocale::ShortFormat);
    // The date stands for itself: formatted at its noon in UTC, so no zone moves it to another day.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    const UDate moment = double(QDateTime(date, QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    icu::UnicodeString text;
    format->format(moment, text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace LocaleDates
