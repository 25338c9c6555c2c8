#pragma once

#include <QString>

// The program's own log, "tester.log" in the application data folder, with one older generation.
// Callable from any thread. The file stays open between lines and is written unbuffered, so a reader of the
// files sees every line logged so far. A line that cannot be written is lost; the first of a streak of such
// losses is told on stderr.
namespace DebugLog {

inline constexpr qint64 rotationBytes = 2'097'152;
inline constexpr qsizetype tailCharacters = 409'600;

void log(const QString &message);

// Lines that quote the user's typed text: written only while tester mode has switched quoting on (off at
// launch). The log sits below the settings store, so tester mode tells it rather than the log reading it.
bool mayQuoteUserText();
void setQuotesUserText(bool on);
void logUserText(const QString &message);

// The last 409,600 user-perceived characters of both generations, older first; empty when there is no log.
QString tail();

// The folder the log lives in.
QString directory();

} // namespace DebugLog
