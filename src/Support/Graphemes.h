#pragma once

#include <QList>
#include <QString>

// User-perceived characters (extended grapheme clusters) over UTF-16 text, through ICU.
namespace Graphemes {

// Number of clusters in text.
qsizetype count(QStringView text);

// The first n clusters of text (all of it when it has fewer).
QString prefix(QStringView text, qsizetype n);

// The last n clusters of text (all of it when it has fewer).
QString suffix(QStringView text, qsizetype n);

// UTF-16 offsets of every cluster boundary, 0 and text.size() included.
QList<qsizetype> boundaries(QStringView text);

} // namespace Graphemes
