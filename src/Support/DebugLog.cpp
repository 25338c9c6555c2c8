#include "DebugLog.h"

#include "Support/AppPaths.h"
#include "Support/Clock.h"
#include "Support/Graphemes.h"
#include "Support/IsoTime.h"

#include <QFile>
#include <QMutex>

#include <atomic>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QMutex &logLock()
{
    static QMutex lock;
    return lock;
}

// Whether the last line failed to reach the file; guarded by the log lock.
bool &writeFailing()
{
    static bool failing = false;
    return failing;
}

// The log is where failures are told, so its own goes to stderr: once per streak, and never the line itself.
void noteWriteOutcome(const QByteArray &path, int error)
{
    if (error == 0) {
        writeFailing() = false;
        return;
    }
    if (writeFailing())
        return;
    writeFailing() = true;
    const QByteArray note =
        "Velloq: cannot write the log " + path + ": " + qt_error_string(error).toLocal8Bit() + " — lines are lost\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, note.constData(), size_t(note.size()));
}

std::atomic<bool> &quotesUserText()
{
    static std::atomic<bool> on = false;
    return on;
}

QString readGeneration(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A torn or foreign byte sequence becomes a replacement character instead of hiding the whole file.
    return QString::fromUtf8(file.readAll());
}
} // namespace

namespace DebugLog {

QString directory()
{
    return AppPaths::dataDir();
}

namespace {
int openForAppend(const QByteArray &path)
{
    // Non-blocking so that something other than a regular file in its place cannot hang the caller.
    return ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
}

// The log stays open between lines; guarded by the log lock. Trivially destructible, so a line logged by
// another static's destructor at exit still finds it.
struct OpenLog
{
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

OpenLog &openLog()
{
    static OpenLog log;
    return log;
}

// Opens the log at `path` and takes note of which file that is; its size goes to `size`.
bool reopen(OpenLog &log, const QByteArray &path, off_t &size, bool &regular)
{
    log.close();
    log.fd = openForAppend(path);
    if (log.fd < 0)
        return false;
    struct stat info = {};
    if (::fstat(log.fd, &info) != 0) {
        const int error = errno;
        log.close();
        errno = error;
        return false;
    }
    log.device = info.st_dev;
    log.inode = info.st_ino;
    size = info.st_size;
    regular = S_ISREG(info.st_mode);
    return true;
}
} // namespace

void log(const QString &message)
{
    const QByteArray line =
        (IsoTime::format(Clock::shared().now()) + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8();

    QMutexLocker lock(&logLock());
    OpenLog &file = openLog();
    // The folder is made only when it is missing: every subsystem logs, often on the main thread.
    QString dir = AppPaths::dataDirPath();
    QByteArray current = QFile::encodeName(dir + QStringLiteral("/tester.log"));
    off_t size = 0;
    bool regular = false;
    // The open file serves while the path still names it: a moved home, a removed log or folder, or a rotation
    // by a second instance all make the next line go to the file the path names now.
    struct stat atPath = {};
    if (file.fd >= 0 && ::stat(current.constData(), &atPath) == 0 && atPath.st_dev == file.device &&
        atPath.st_ino == file.inode) {
        size = atPath.st_size;
        regular = S_ISREG(atPath.st_mode);
    } else if (!reopen(file, current, size, regular)) {
        // Append-and-create in one call: a file that exists but cannot be opened is left alone, never truncated.
        int error = errno;
        if (error == ENOENT) {
            dir = AppPaths::dataDir();
            current = QFile::encodeName(dir + QStringLiteral("/tester.log"));
            error = reopen(file, current, size, regular) ? 0 : errno;
        }
        if (error != 0) {
            noteWriteOutcome(current, error);
            return;
        }
    }
    if (regular && size > rotationBytes) {
        file.close();
        QFile::remove(dir + QStringLiteral("/tester.log.1"));
        QFile::rename(dir + QStringLiteral("/tester.log"), dir + QStringLiteral("/tester.log.1"));
        if (!reopen(file, current, size, regular)) {
            noteWriteOutcome(current, errno);
            return;
        }
    }
    qsizetype written = 0;
    int error = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(file.fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    // A file that refused a line is opened afresh for the next one.
    if (error != 0)
        file.close();
    noteWriteOutcome(current, error);
}

bool mayQuoteUserText()
{
    return quotesUserText().load(std::memory_order_relaxed);
}

void setQuotesUserText(bool on)
{
    quotesUserText().store(on, std::memory_order_relaxed);
}

void logUserText(const QString &message)
{
    if (mayQuoteUserText())
        log(message);
}

QString tail()
{
    QMutexLocker lock(&logLock());
    const QString dir = directory();
    const QString all = readGeneration(dir + QStringLiteral("/tester.log.1")) +
                        readGeneration(dir + QStringLiteral("/tester.log"));
    // Cheap cut first: a cluster holds at least one code unit, so the tail never needs more than this.
    if (all.size() <= tailCharacters)
        return all;
    return Graphemes::suffix(all, tailCharacters);
}

} // namespace DebugLog
