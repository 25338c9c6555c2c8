/*
 * Plays the extension's side of the bridge protocol over a real socket. Incoming text is parsed,
 * recorded in requests and, when answer is set, turned into a reply under the same id. The waiting
 * methods rest on waitUntil(), which keeps the event loop turning, so a server in the same thread
 * can respond meanwhile.
 */
#include "BridgeTestClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QUrl>

// Checks the condition before the time, so one that already holds succeeds even with a timeout of
// 0.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

BridgeTestClient::BridgeTestClient(quint16 port, const QString &origin) : m_socket(origin), m_port(port)
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
        requests.append(request);
        if (!answer)
            return;
        if (std::optional<QJsonObject> reply = answer(request)) {
            // A reply that brings its own id keeps it, so a test can answer under a different id.
            if (!reply->contains(QStringLiteral("id")))
                reply->insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
            send(*reply);
        }
    });
}

bool BridgeTestClient::connectNow(int timeoutMs)
{
    bool ended = false;
    const auto done = [&ended] { ended = true; };
    QMetaObject::Connection a = connect(&m_socket, &QWebSocket::connected, this, done);
    QMetaObject::Connection b = connect(&m_socket, &QWebSocket::disconnected, this, done);
    m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_port)));
    waitUntil([&ended] { return ended; }, timeoutMs);
    // The lambda refers to the local variable ended, so both connections must go before this
    // returns; a later disconnect would write to a dead variable.
    disconnect(a);
    disconnect(b);
    return isConnected();
}

bool BridgeTestClient::waitForDisconnect(int timeoutMs)
{
    return waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

void BridgeTestClient::hello(const QStringList &bundles)
{
    send({{QStringLiteral("type"), QStringLiteral("hello")}, {QStringLiteral("bundles"), QJsonArray::fromStringList(bundles)}});
}

void BridgeTestClient::send(const QJsonObject &message)
{
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}
