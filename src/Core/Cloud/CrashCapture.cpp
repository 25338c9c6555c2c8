/*
 * Writes a small text record when a fatal signal arrives and reads such records back on a later
 * run. install() prepares the directory name, header and signal stack in globals, since the
 * handler must not allocate. onFatalSignal() writes a ".partial" file and renames it to ".record"
 * once complete; pending() lists only finished records, and removeInterrupted() clears partial
 * ones whose writer is gone. The line names written by the handler and header must match those
 * pending() looks up.
 */
#include "CrashCapture.h"

#include "Support/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr int maxFrames = 64;

// Everything the handler needs is prepared at install time: no allocation happens in it.
struct Prepared
{
    char directory[1024] = {};
    char header[512] = {};
    size_t headerLength = 0;
};
Prepared g_prepared;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_handling{false};
// A separate stack lets the handler run even when the fault is an overflow of the normal one.
alignas(16) char g_altStack[64 * 1024];

// Returns the new end so that calls can be chained. Text that does not fit is cut, and the result
// stays terminated as long as at is below capacity on entry.
size_t append(char *out, size_t at, size_t capacity, const char *text)
{
    while (*text && at + 1 < capacity)
        out[at++] = *text++;
    out[at] = '\0';
    return at;
}

// Digits come out lowest first and are copied back in reverse: -42 is stored as '2', '4' and
// written as "-42". Negating in unsigned arithmetic also handles the smallest value, which has no
// positive counterpart.
size_t appendNumber(char *out, size_t at, size_t capacity, long long value)
{
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 23);
    if (negative && at + 1 < capacity)
        out[at++] = '-';
    while (n > 0 && at + 1 < capacity)
        out[at++] = digits[--n];
    out[at] = '\0';
    return at;
}

void writeAll(int fd, const char *data, size_t size)
{
    // write() may take only part of the data, so the rest is offered again; an error ends the
    // attempt, as a handler can do nothing about it.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void onFatalSignal(int signal, siginfo_t *info, void *)
{
    // Only the first signal writes a record; a different fatal signal raised meanwhile skips to
    // raise() instead of reusing the block.
    if (!g_handling.exchange(true)) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // A directory of at most 1023 bytes plus "/crash-", two numbers and a dash fits here, and
        // the larger buffers below leave room for the suffix.
        char base[1200];
        size_t at = append(base, 0, sizeof base, g_prepared.directory);
        at = append(base, at, sizeof base, "/crash-");
        at = appendNumber(base, at, sizeof base, now.tv_sec);
        at = append(base, at, sizeof base, "-");
        at = appendNumber(base, at, sizeof base, ::getpid());
        char temporary[1300];
        char final[1300];
        // The inner call copies the base and returns its end, where the outer call puts the
        // suffix.
        append(final, append(final, 0, sizeof final, base), sizeof final, ".record");
        append(temporary, append(temporary, 0, sizeof temporary, base), sizeof temporary, ".partial");

        const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[160];
            size_t n = append(line, 0, sizeof line, "velloq-crash 1\nsignal ");
            n = appendNumber(line, n, sizeof line, signal);
            n = append(line, n, sizeof line, "\ncode ");
            n = appendNumber(line, n, sizeof line, info ? info->si_code : 0);
            n = append(line, n, sizeof line, "\ntime ");
            n = appendNumber(line, n, sizeof line, now.tv_sec);
            n = append(line, n, sizeof line, "\n");
            writeAll(fd, line, n);
            writeAll(fd, g_prepared.header, g_prepared.headerLength);
            writeAll(fd, "frames\n", 7);
            void *frames[maxFrames];
            const int count = ::backtrace(frames, maxFrames);
            ::backtrace_symbols_fd(frames, count, fd);
            ::fsync(fd);
            ::close(fd);
            ::rename(temporary, final);
        }
    }
    // The handler was reset on entry: the signal now ends the process as it would have.
    ::raise(signal);
}

// The files of a folder named "crash-*<suffix>". Matched by hand: name filters load a pattern engine, and
// this runs at every start.
QFileInfoList crashFiles(const QString &directory, QLatin1StringView suffix, QDir::SortFlags sort = QDir::NoSort)
{
    QFileInfoList files = QDir(directory).entryInfoList(QDir::Files, sort);
    files.removeIf([suffix](const QFileInfo &info) {
        const QString name = info.fileName();
        return !name.startsWith(QLatin1String("crash-")) || !name.endsWith(suffix);
    });
    return files;
}

QString field(const QList<QByteArray> &lines, const QByteArray &name)
{
    // The space after the name is part of the match. "time 1700000000" yields "1700000000" for
    // "time"; an absent name yields an empty string, which the number conversions in pending()
    // turn into 0.
    for (const QByteArray &line : lines)
        if (line.startsWith(name + ' '))
            return QString::fromUtf8(line.mid(name.size() + 1));
    return {};
}

} // namespace

namespace CrashCapture {

QString defaultDirectory()
{
    return AppPaths::dataDir() + QStringLiteral("/crashes");
}

bool install(const QString &directory)
{
    // A later call changes nothing, so the directory of the first call stays in use.
    if (g_installed.exchange(true))
        return false;
    QDir().mkpath(directory);
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray dir = QFile::encodeName(directory);
    // Copies at most 1023 bytes; the last byte is still zero from the global's initialisation, so
    // the name is always terminated.
    std::strncpy(g_prepared.directory, dir.constData(), sizeof g_prepared.directory - 1);
    // A line break in the product name would start a line of its own in the record, so it becomes
    // a space.
    const QByteArray header = "os " + QSysInfo::prettyProductName().toUtf8().replace('\n', ' ').left(200) + "\narch " +
                              QSysInfo::currentCpuArchitecture().toUtf8().left(60) + "\n";
    std::strncpy(g_prepared.header, header.constData(), sizeof g_prepared.header - 1);
    g_prepared.headerLength = std::strlen(g_prepared.header);

    // The first call loads the unwinder, so that the handler never has to.
    void *warm[2];
    ::backtrace(warm, 2);

    // An alternate stack belongs to one thread: this one serves the thread that calls install().
    stack_t alt{};
    alt.ss_sp = g_altStack;
    alt.ss_size = sizeof g_altStack;
    ::sigaltstack(&alt, nullptr);

    struct sigaction action{};
    action.sa_sigaction = onFatalSignal;
    // SA_RESETHAND restores the default action on entry, which the final raise() depends on;
    // without it that signal would enter the handler again. SA_ONSTACK selects the stack set
    // above.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatalSignals)
        ::sigaction(signal, &action, nullptr);
    return true;
}

QList<Record> pending(const QString &directory)
{
    QList<Record> records;
    // Sorting by time puts the newest first, so reversing it lists the oldest record first.
    const QFileInfoList files = crashFiles(directory, QLatin1StringView(".record"), QDir::Time | QDir::Reversed);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        Record record;
        record.path = info.filePath();
        record.oversized = info.size() > maxRecordBytes;
        // An oversized or unopenable file is still listed with its path, so that the caller can
        // pass it to discard().
        if (record.oversized || !file.open(QIODevice::ReadOnly)) {
            records.append(record);
            continue;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        const qsizetype framesAt = lines.indexOf("frames");
        // Fields are sought only before the marker, so a frame's text cannot be taken for one.
        // Without a marker the whole file is the head and there are no frames.
        const QList<QByteArray> head = framesAt < 0 ? lines : lines.mid(0, framesAt);
        record.signal = field(head, "signal").toInt();
        record.code = field(head, "code").toInt();
        record.time = field(head, "time").toLongLong();
        record.osVersion = field(head, "os");
        record.arch = field(head, "arch");
        if (framesAt >= 0)
            for (const QByteArray &frame : lines.mid(framesAt + 1))
                if (!frame.isEmpty())
                    record.frames.append(QString::fromUtf8(frame));
        records.append(record);
    }
    return records;
}

void discard(const Record &record)
{
    QFile::remove(record.path);
}

void removeInterrupted(const QString &directory)
{
    const QFileInfoList files = crashFiles(directory, QLatin1StringView(".partial"));
    for (const QFileInfo &info : files) {
        // crash-<time>-<pid>.partial; a name of another form cannot be told apart from nothing, so it goes.
        bool valid = false;
        // For "crash-1700000000-4321.partial" the base name splits at the dashes and part 2 is
        // 4321.
        const qint64 pid = info.completeBaseName().section(QLatin1Char('-'), 2, 2).toLongLong(&valid);
        // Process numbers are reused, so an old file is removed even if its number now belongs to
        // a running process.
        const bool fresh = info.lastModified().secsTo(QDateTime::currentDateTimeUtc()) < interruptedAfterSeconds;
        if (valid && fresh && pid > 0 && pid <= std::numeric_limits<pid_t>::max()) {
            if (pid_t(pid) == ::getpid())
                continue;
            // Signal 0 delivers nothing and only tests whether the process exists; EPERM means it
            // does but belongs to someone else. The test for a positive number above matters,
            // since kill() takes 0 and negative values as process groups.
            if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
                continue; // the writer lives: it may be in the middle of this record
        }
        QFile::remove(info.filePath());
    }
}

} // namespace CrashCapture
