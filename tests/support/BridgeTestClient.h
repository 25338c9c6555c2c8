#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QWebSocket>
#include <functional>
#include <optional>

// A browser extension as the bridge sees it (tests): a WebSocket client with an origin of its choice that
// records the requests it gets and answers them through `answer`, at once or when told.
class BridgeTestClient : public QObject
{
public:
    static constexpr const char *extensionOrigin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";

    explicit BridgeTestClient(quint16 port, const QString &origin = QString::fromLatin1(extensionOrigin));

    // Waits for the upgrade; false when the server refused or dropped the connection.
    bool connectNow(int timeoutMs = 3000);
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Waits until the server has closed the connection.
    bool waitForDisconnect(int timeoutMs = 3000);

    void hello(const QStringList &bundles);
    void send(const QJsonObject &message);
    void sendText(const QString &text) { m_socket.sendTextMessage(text); }
    void sendBinary(const QByteArray &bytes) { m_socket.sendBinaryMessage(bytes); }
    void flush() { m_socket.flush(); }

    // Called for every request; a value is sent back with the request's id added.
    std::function<std::optional<QJsonObject>(const QJsonObject &request)> answer;
    QList<QJsonObject> requests;

    QWebSocket &socket() { return m_socket; }

private:
    QWebSocket m_socket;
    quint16 m_port;
};

// Runs the event loop until the predicate holds or the time is up (tests).
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 3000);
