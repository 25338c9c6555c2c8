#pragma once

#include <QJsonValue>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

// Pure helpers that read the browser extensions' replies and make peer text safe to log.
namespace BridgeReply {

inline constexpr int maxLines = 6;

// No-break spaces and NULs become plain spaces; the UTF-16 length is unchanged.
QString normalised(QString text);

// A rectangle object {"x","y","w","h"} with four numbers, normalised to a non-negative size.
std::optional<QRectF> rectangle(const QJsonValue &value);

// Rectangles grouped into visual lines (a rectangle joins the first line it overlaps by more than half the
// smaller height), sorted top to bottom, stable for equal tops. Not cut to maxLines.
QList<QRectF> groupLines(const QList<QRectF> &rects);

// An integral number in [0, 2^64) that converts exactly; anything else is no revision.
std::optional<quint64> revision(const QJsonValue &value);

// A request id: an integral number of at least 1.
std::optional<qint64> requestId(const QJsonValue &value);

// The UTF-16 index of the first difference, or the shorter length when one is a prefix of the other.
qsizetype firstDifference(const QString &a, const QString &b);

// The shortest decimal form that reads back to the value, with at least one digit after the point.
QString formatScale(double scale);

// Peer text for a log line: control and format characters (line breaks, escapes, bidi overrides) become
// U+FFFD, and the text is cut to maxChars with an ellipsis.
QString forLog(const QString &text, qsizetype maxChars = 200);

// A hello's browser prefixes: strings only (any other element voids the list), each with at least two
// non-empty leading dotted labels ("com.vivaldi"); empty strings and shorter prefixes are dropped. None (the
// hello is refused) when a prefix holds a control or format character, which no browser's name has.
std::optional<QStringList> helloPrefixes(const QJsonValue &bundles);

} // namespace BridgeReply
