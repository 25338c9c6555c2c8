/*
 * Passes one-line messages between processes of the same user over a local socket. The receiving
 * side is event-driven: listen() sets up m_server, accept() checks each peer, and serve() reads a
 * line, answers it and emits a signal. The sending side uses blocking POSIX sockets in static
 * methods that need no event loop: send() checks the line, connects through connectTo(), writes it
 * and waits for the answer. lineRefusal() and serve() share maxMessageBytes, so a line that passes
 * the first fits the limit of the second.
 */
#include "SingleInstance.h"

#include "BuildConfig.h"
#include "Support/DebugLog.h"
#include "Support/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray openVerb = QByteArrayLiteral("open ");
const QByteArray quitVerb = QByteArrayLiteral("quit");
const QByteArray answer = QByteArrayLiteral("ok\n");

// The kernel records the peer's credentials when the connection is made, so they do not depend on
// anything the peer sends. A failed query counts as another user.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

QString SingleInstance::defaultSocketPath()
{
    return AppPaths::runtimeDir() + QLatin1Char('/') + QString::fromUtf8(BuildConfig::bundleIdentifier) +
           QStringLiteral("/instance");
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

// mkdir() makes only the last folder of the path; one that exists is accepted and then checked.
// lstat() does not follow a symbolic link, so a link there fails S_ISDIR. A folder of ours with
// wider rights is narrowed: 0755 & 077 is 055, not zero, so chmod() sets 0700.
bool SingleInstance::prepareFolder(const QString &socketPath)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).path());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info = {};
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 077) != 0 && ::chmod(folder.constData(), 0700) != 0)
        return false;
    return true;
}

SingleInstance::ListenResult SingleInstance::listen()
{
    // m_server is set only on success, so a call after that changes nothing, while a failed one
    // can be tried again.
    if (m_server)
        return ListenResult::Listening;
    if (!prepareFolder(m_path)) {
        DebugLog::log(QStringLiteral("instance: socket folder of %1 is not private — not listening").arg(m_path));
        return ListenResult::Unavailable;
    }
    // A live instance answers; a socket left by a crash does not and is replaced. The bind below fails
    // rather than replace a socket, so of two instances starting at once only one listens.
    if (isRunning(m_path, 500))
        return ListenResult::AlreadyRunning;
    QLocalServer::removeServer(m_path);
    auto server = std::make_unique<QLocalServer>();
    if (!server->listen(m_path)) {
        if (server->serverError() == QAbstractSocket::AddressInUseError && isRunning(m_path, 500))
            return ListenResult::AlreadyRunning;
        DebugLog::log(QStringLiteral("instance: cannot listen on %1 — %2").arg(m_path, server->errorString()));
        return ListenResult::Unavailable;
    }
    ::chmod(QFile::encodeName(m_path).constData(), 0600);
    connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    m_server = std::move(server);
    return ListenResult::Listening;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            DebugLog::log(QStringLiteral("instance: connection from another user — refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
        // A peer that never finishes its line is dropped.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        // The line may have arrived before readyRead was connected, and no further signal would
        // announce it.
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxMessageBytes)
            socket->abort();
        return;
    }
    QByteArray line = socket->readLine(maxMessageBytes + 1);
    if (!line.endsWith('\n')) {
        // Longer than any message: nothing of it is taken.
        socket->abort();
        return;
    }
    line.chop(1);
    // Answered before the signals, whose slots may end the process. The answer confirms only that
    // a line arrived: an unknown verb gets it too, and emits nothing.
    socket->write(answer);
    socket->flush();
    socket->disconnectFromServer();

    if (line.startsWith(openVerb)) {
        DebugLog::log(QStringLiteral("instance: URL handed over by a second instance"));
        emit urlReceived(QString::fromUtf8(line.mid(openVerb.size())));
    } else if (line == quitVerb) {
        DebugLog::log(QStringLiteral("instance: quit requested"));
        emit quitRequested();
    }
}

int SingleInstance::connectTo(const QString &socketPath, int timeoutMs)
{
    // Only a folder that is ours and closed to others can hold our agent's socket.
    struct stat info = {};
    const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).path());
    // Unlike prepareFolder(), this neither creates the folder nor narrows its rights; it refuses.
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return -1;
    const QByteArray path = QFile::encodeName(socketPath);
    struct sockaddr_un address = {};
    // A path that fills sun_path is refused, which leaves at least one of the zeroed bytes as the
    // terminator.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // 1500 ms becomes 1 s and 500000 µs. On Linux the send limit also bounds connect().
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SingleInstance::isRunning(const QString &socketPath, int timeoutMs)
{
    // A completed connect is enough: the kernel queues it for the listener, and no line is sent.
    const int fd = connectTo(socketPath, timeoutMs);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString SingleInstance::lineRefusal(const QByteArray &line)
{
    if (line.contains('\n'))
        return QStringLiteral("contains a line break");
    // The newline added by send() counts: 65535 bytes plus that one make 65536, the most allowed.
    if (line.size() >= maxMessageBytes)
        return QStringLiteral("is longer than %1 KiB").arg(maxMessageBytes / 1024);
    return {};
}

QString SingleInstance::urlRefusal(const QString &url)
{
    // Checked with the verb in front, so the URL itself may take at most 65530 bytes of UTF-8.
    return lineRefusal(openVerb + url.toUtf8());
}

bool SingleInstance::send(const QString &socketPath, const QByteArray &line, int timeoutMs)
{
    if (!lineRefusal(line).isEmpty())
        return false;
    const int fd = connectTo(socketPath, timeoutMs);
    if (fd < 0)
        return false;
    const QByteArray message = line + '\n';
    qsizetype written = 0;
    while (written < message.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which by
        // default would end the process. After a partial write the loop goes on from written.
        const ssize_t n = ::send(fd, message.constData() + written, size_t(message.size() - written), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    QByteArray reply;
    // Skipped when the line was not fully sent. Reading ends at a newline, at 64 bytes, or when
    // the peer closes or the time limit passes.
    while (written == message.size() && !reply.contains('\n') && reply.size() < 64) {
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reply.append(buffer, n);
    }
    ::close(fd);
    return reply.startsWith(answer);
}

bool SingleInstance::sendUrl(const QString &socketPath, const QString &url, int timeoutMs)
{
    return send(socketPath, openVerb + url.toUtf8(), timeoutMs);
}

bool SingleInstance::sendQuit(const QString &socketPath, int timeoutMs)
{
    return send(socketPath, quitVerb, timeoutMs);
}
