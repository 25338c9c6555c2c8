#pragma once

#include <QDateTime>
#include <QString>

// The process's own log records (qDebug, qInfo, qWarning, qCritical and categorised logging), captured
// through Qt's message handler and kept in memory for tester mode's upload. Thread-safe.
namespace TesterLogCapture {

inline constexpr int keptEntries = 20'000;
inline constexpr int exportedLines = 4'000;

// Installs the handler once; earlier handlers still receive every message.
void install();
bool installed();

// Adds one record (what the handler does); for records that bypass Qt's logging.
void record(const QDateTime &time, const QString &category, const QString &message);

// One line per record from `since` on, oldest first, at most exportedLines, joined by line feeds:
// "2025-03-01T08:15:31Z [category] message". Without the handler: the export-failure text.
QString exportSince(const QDateTime &since);

} // namespace TesterLogCapture
