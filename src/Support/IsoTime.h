#pragma once

#include <QDateTime>
#include <QString>

// ISO 8601 internet date-time in UTC with whole seconds and "Z", e.g. 2025-03-01T08:15:30Z.
namespace IsoTime {
QString format(const QDateTime &time);
// Accepts the same form (fractional seconds and offsets too); an invalid QDateTime when it does not parse.
QDateTime parse(const QString &text);
} // namespace IsoTime
