#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One running agent per user. The first instance listens on a local socket in a per-user folder of mode 0700;
// a later instance hands its sign-in callback URL (or a quit request) to it and exits. Only peers of the same
// user are served.
//
// The wire form is one line: "open <url>" or "quit"; the answer is "ok".
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // The socket of this user's agent: <runtime dir>/<bundle id>/instance.
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class ListenResult {
        Listening,
        // Another instance answers on the socket.
        AlreadyRunning,
        // The folder is not private to this user, or the socket cannot be made.
        Unavailable,
    };
    ListenResult listen();
    bool isListening() const;
    QString socketPath() const { return m_path; }

    // These talk to the instance listening at socketPath and block the calling thread for at most timeoutMs
    // each: for a starting second instance (before any application object exists), tools and tests.
    // Whether an instance accepts connections there.
    static bool isRunning(const QString &socketPath, int timeoutMs = 1000);
    // Hands over a URL, or asks the instance to quit; true once it has answered.
    static bool sendUrl(const QString &socketPath, const QString &url, int timeoutMs = 3000);
    static bool sendQuit(const QString &socketPath, int timeoutMs = 3000);
    // Why a URL cannot go over the wire ("contains a line break", ...); empty when it can.
    static QString urlRefusal(const QString &url);

    static constexpr qsizetype maxMessageBytes = 64 * 1024;

signals:
    void urlReceived(const QString &text);
    void quitRequested();

private:
    static bool send(const QString &socketPath, const QByteArray &line, int timeoutMs);
    static QString lineRefusal(const QByteArray &line);
    // A connected descriptor, or -1.
    static int connectTo(const QString &socketPath, int timeoutMs);
    // Creates the socket's folder when missing and checks that it is ours and closed to others.
    static bool prepareFolder(const QString &socketPath);
    void accept();
    void serve(QLocalSocket *socket);

    QString m_path;
    std::unique_ptr<QLocalServer> m_server;
};
