#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Writes a record of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) into a folder, using
// only async-signal-safe calls, then lets the signal end the process as it would have. The next launch
// reads the records and the crash reporter delivers them.
namespace CrashCapture {

// A record larger than this is not read: the handler writes a few kilobytes.
inline constexpr qint64 maxRecordBytes = 1024 * 1024;

struct Record
{
    QString path;
    bool oversized = false; // then nothing else was read
    int signal = 0;
    int code = 0;
    qint64 time = 0; // seconds since 1970
    QString osVersion;
    QString arch;
    QStringList frames;
};

// The standard folder: "crashes" in the data folder.
QString defaultDirectory();

// Installs the handlers once per process (later calls change nothing and return false).
bool install(const QString &directory);

// The complete records in a folder, oldest first; half-written ones are never listed.
QList<Record> pending(const QString &directory);

void discard(const Record &record);

// Deletes the half-written records ("crash-<time>-<pid>.partial") that a process left when it was killed
// while writing one. A record whose writer is still alive (or is this process) is left alone while it is
// fresh: a handler is done within moments, so an older one names a process that merely reuses the number.
void removeInterrupted(const QString &directory);
inline constexpr qint64 interruptedAfterSeconds = 60;

} // namespace CrashCapture
