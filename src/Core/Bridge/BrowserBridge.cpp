#include "Core/Bridge/BrowserBridge.h"

#include "Core/Bridge/BridgeReply.h"
#include "Support/DebugLog.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace {

// Extension pages carry an origin of their own; web pages never do. A missing origin is refused too, so that
// a page cannot hide behind a client that leaves the header out.
bool isExtensionOrigin(const QString &origin)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(chrome-extension|moz-extension|safari-web-extension)://[A-Za-z0-9-]+/?$"));
    return pattern.match(origin).hasMatch();
}

// Sockets are released from inside their own signals, so they go later; nothing reaches the bridge meanwhile.
struct SocketDeleter
{
    void operator()(QWebSocket *socket) const
    {
        socket->disconnect();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
        socket->deleteLater();
    }
};

} // namespace

namespace {

// A browser as extensions name it and as the window system names its windows here.
struct KnownBrowser
{
    QLatin1String prefix;
    std::initializer_list<QLatin1String> windowClasses;
};

const KnownBrowser knownBrowsers[] = {
    {QLatin1String("org.mozilla.firefox"), {QLatin1String("firefox"), QLatin1String("Firefox")}},
    {QLatin1String("org.chromium"), {QLatin1String("Chromium"), QLatin1String("chromium")}},
    {QLatin1String("com.google.Chrome"), {QLatin1String("Google-chrome"), QLatin1String("google-chrome")}},
    {QLatin1String("com.brave.Browser"), {QLatin1String("Brave-browser"), QLatin1String("brave-browser")}},
    {QLatin1String("com.microsoft.edgemac"), {QLatin1String("Microsoft-edge"), QLatin1String("microsoft-edge")}},
    {QLatin1String("com.vivaldi"), {QLatin1String("Vivaldi"), QLatin1String("vivaldi")}},
    {QLatin1String("com.operasoftware"), {QLatin1String("Opera"), QLatin1String("opera")}},
};

QStringList builtInPrefixes()
{
    QStringList prefixes;
    for (const KnownBrowser &browser : knownBrowsers) {
        for (const QLatin1String &windowClass : browser.windowClasses)
            prefixes.append(windowClass);
    }
    for (const KnownBrowser &browser : knownBrowsers)
        prefixes.append(browser.prefix);
    return prefixes;
}

// What a prefix from a hello matches here: itself, and the window classes of the browser it names (a channel
// such as "com.google.Chrome.beta", or a wider prefix such as "com.google", names that browser too).
QStringList matchPrefixes(const QString &prefix)
{
    QStringList matches{prefix};
    for (const KnownBrowser &browser : knownBrowsers) {
        if (!prefix.startsWith(browser.prefix) && !QString(browser.prefix).startsWith(prefix))
            continue;
        for (const QLatin1String &windowClass : browser.windowClasses)
            matches.append(windowClass);
    }
    return matches;
}

bool anyPrefixOf(const QStringList &prefixes, const QString &bundleID)
{
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&bundleID](const QString &prefix) { return bundleID.startsWith(prefix); });
}

} // namespace

const QStringList BrowserBridge::browserBundlePrefixes = builtInPrefixes();

bool BrowserBridge::prefixServes(const QString &prefix, const QString &bundleID)
{
    return anyPrefixOf(matchPrefixes(prefix), bundleID);
}

struct BrowserBridge::Client
{
    quint64 serial = 0;
    std::unique_ptr<QWebSocket, SocketDeleter> socket;
    QStringList bundlePrefixes; // empty: a generic client
    QStringList matches;        // what bundlePrefixes match here (see matchPrefixes)
    std::unique_ptr<Clock::Pending> helloDeadline;
};

struct BrowserBridge::Reply
{
    bool done = false;
    std::optional<QJsonObject> object;
    std::coroutine_handle<> waiter;
};

struct BrowserBridge::ReplyAwaiter
{
    std::shared_ptr<Reply> reply;
    bool await_ready() const noexcept { return reply->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { reply->waiter = handle; }
    std::optional<QJsonObject> await_resume() { return std::move(reply->object); }
};

BrowserBridge::BrowserBridge(quint16 port, QObject *parent) : QObject(parent), m_port(port) {}

// Queries still waiting are abandoned, not resumed: their continuations would run on a bridge that is gone.
BrowserBridge::~BrowserBridge() = default;

void BrowserBridge::start()
{
    // A listener that could not be made is not tried again.
    if (m_started)
        return;
    m_started = true;
    startListening();
}

bool BrowserBridge::isListening() const
{
    return m_server && m_server->isListening();
}

void BrowserBridge::startListening()
{
    auto server = std::make_unique<QWebSocketServer>(QStringLiteral("Velloq"), QWebSocketServer::NonSecureMode);
    server->setMaxPendingConnections(maxClients);
    connect(server.get(), &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *authenticator) {
                if (isExtensionOrigin(authenticator->origin()))
                    return;
                authenticator->setAllowed(false);
                if (authenticator->origin().isEmpty())
                    logRefusal(Refusal::noOrigin, QStringLiteral("a connection without an origin"));
                else
                    logRefusal(Refusal::origin, QStringLiteral("a connection from %1")
                                                    .arg(BridgeReply::forLog(authenticator->origin(), 100)));
            });
    connect(server.get(), &QWebSocketServer::newConnection, this, [this] {
        while (m_server && m_server->hasPendingConnections())
            adopt(m_server->nextPendingConnection());
    });
    connect(server.get(), &QWebSocketServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        if (m_restart)
            return;
        DebugLog::log(QStringLiteral("bridge: listener failed — retrying in 30s"));
        m_restart = Clock::shared().callAfter(30'000, this, [this] {
            m_server.reset();
            m_restart.reset();
            startListening();
        });
    });
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), m_port)) {
        DebugLog::log(QStringLiteral("bridge: listener failed (port %1 in use?)").arg(m_port));
        return;
    }
    m_port = server->serverPort();
    m_server = std::move(server);
    DebugLog::log(QStringLiteral("bridge: listening on 127.0.0.1:%1").arg(m_port));
}

void BrowserBridge::logRefusal(Refusal kind, const QString &what)
{
    // Anyone on the machine can knock; one line a minute says so without letting them fill the log.
    const qint64 now = Clock::shared().monotonicMs();
    const auto last = m_lastRefusalLogMs.find(int(kind));
    if (last != m_lastRefusalLogMs.end() && now - last->second < refusalLogIntervalMs)
        return;
    m_lastRefusalLogMs[int(kind)] = now;
    DebugLog::log(QStringLiteral("bridge: refused %1").arg(what));
}

void BrowserBridge::adopt(QWebSocket *socket)
{
    if (!socket)
        return;
    socket->setParent(nullptr); // owned by its client from now on, also across a listener restart
    std::unique_ptr<QWebSocket, SocketDeleter> held(socket);
    if (m_clients.size() >= size_t(maxClients)) {
        logRefusal(Refusal::full, QStringLiteral("a client: %1 connected").arg(maxClients));
        return;
    }
    socket->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));

    const quint64 serial = m_nextSerial++;
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, serial](const QString &message) { receive(serial, message.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, serial](const QByteArray &message) { receive(serial, message); });
    connect(socket, &QWebSocket::disconnected, this, [this, serial] { drop(serial); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, serial](QAbstractSocket::SocketError) { drop(serial); });

    auto client = std::make_unique<Client>();
    client->serial = serial;
    client->socket = std::move(held);
    client->helloDeadline = Clock::shared().callAfter(helloDeadlineMs, this, [this, serial] {
        logRefusal(Refusal::silent, QStringLiteral("a client that said no hello in %1s").arg(helloDeadlineMs / 1000));
        // Dropped from the event loop: the client owns the timer that is calling.
        QMetaObject::invokeMethod(this, [this, serial] { drop(serial); }, Qt::QueuedConnection);
    });
    m_clients.push_back(std::move(client));
    rebuildServedSnapshot();
    DebugLog::log(QStringLiteral("bridge: client connected (%1 total)").arg(m_clients.size()));
}

void BrowserBridge::drop(quint64 serial)
{
    const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                 [serial](const std::unique_ptr<Client> &client) { return client->serial == serial; });
    if (it == m_clients.end())
        return;
    std::unique_ptr<Client> gone = std::move(*it);
    m_clients.erase(it);
    rebuildServedSnapshot();
    DebugLog::log(QStringLiteral("bridge: client disconnected (%1 left)").arg(m_clients.size()));
    // Its pending requests end by their time-outs.
}

BrowserBridge::Client *BrowserBridge::clientBySerial(quint64 serial)
{
    for (const auto &client : m_clients) {
        if (client->serial == serial)
            return client.get();
    }
    return nullptr;
}

void BrowserBridge::receive(quint64 serial, const QByteArray &payload)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject message = document.object();

    if (message.value(QLatin1String("type")) == QLatin1String("hello")) {
        Client *client = clientBySerial(serial);
        if (!client)
            return;
        const std::optional<QStringList> prefixes = BridgeReply::helloPrefixes(message.value(QLatin1String("bundles")));
        if (!prefixes) {
            // Not a hello: the client stays as it was and still has to say one.
            logRefusal(Refusal::badHello, QStringLiteral("a hello naming a browser with control characters"));
            return;
        }
        client->bundlePrefixes = *prefixes;
        client->matches.clear();
        for (const QString &prefix : *prefixes)
            client->matches += matchPrefixes(prefix);
        client->helloDeadline.reset();
        rebuildServedSnapshot();
        DebugLog::log(QStringLiteral("bridge: hello — serves %1")
                          .arg(client->bundlePrefixes.isEmpty()
                                   ? QStringLiteral("browsers")
                                   : BridgeReply::forLog(client->bundlePrefixes.join(QLatin1Char(',')), 500)));
        emit helloReceived();
        return;
    }

    const std::optional<qint64> id = BridgeReply::requestId(message.value(QLatin1String("id")));
    if (!id)
        return;
    const auto it = m_pending.find(*id);
    // Only the client that was asked may answer.
    if (it == m_pending.end() || it->second.client != serial)
        return;
    finish(*id, message);
}

void BrowserBridge::finish(qint64 id, std::optional<QJsonObject> reply)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending pending = std::move(it->second);
    m_pending.erase(it);
    pending.reply->done = true;
    pending.reply->object = std::move(reply);
    // The caller goes on from the event loop, not from inside a socket's signal or a timer's callback.
    if (const std::coroutine_handle<> waiter = std::exchange(pending.reply->waiter, nullptr))
        QMetaObject::invokeMethod(this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

BrowserBridge::Client *BrowserBridge::clientFor(const QString &bundleID)
{
    for (const auto &client : m_clients) {
        if (anyPrefixOf(client->matches, bundleID))
            return client.get();
    }
    if (!anyPrefixOf(browserBundlePrefixes, bundleID))
        return nullptr;
    for (const auto &client : m_clients) {
        if (client->bundlePrefixes.isEmpty())
            return client.get();
    }
    return nullptr;
}

void BrowserBridge::rebuildServedSnapshot()
{
    QStringList served;
    QStringList named;
    for (const auto &client : m_clients) {
        if (client->bundlePrefixes.isEmpty()) {
            served += browserBundlePrefixes;
        } else {
            served += client->matches;
            named.append(client->bundlePrefixes.first());
        }
    }
    QMutexLocker lock(&m_servedLock);
    m_servedPrefixes = std::move(served);
    m_namedPrefixes = std::move(named);
}

bool BrowserBridge::mightServe(const QString &bundleID) const
{
    QMutexLocker lock(&m_servedLock);
    return anyPrefixOf(m_servedPrefixes, bundleID);
}

QStringList BrowserBridge::servedPrefixes() const
{
    QMutexLocker lock(&m_servedLock);
    return m_servedPrefixes;
}

QStringList BrowserBridge::namedPrefixes() const
{
    QMutexLocker lock(&m_servedLock);
    return m_namedPrefixes;
}

QCoro::Task<std::optional<QJsonObject>> BrowserBridge::request(QJsonObject payload, const QString &bundleID,
                                                               double timeoutSeconds)
{
    Client *client = clientFor(bundleID);
    if (!client) {
        DebugLog::log(QStringLiteral("bridge: no client for %1").arg(BridgeReply::forLog(bundleID)));
        co_return std::nullopt;
    }
    if (m_pending.size() >= size_t(maxPending)) {
        DebugLog::log(QStringLiteral("bridge: %1 requests pending — not sending another").arg(maxPending));
        co_return std::nullopt;
    }
    const qint64 id = m_nextID++;
    payload.insert(QStringLiteral("id"), id);
    const QString text = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));

    auto reply = std::make_shared<Reply>();
    const qint64 ms = qint64(timeoutSeconds * 1000);
    Pending pending;
    pending.client = client->serial;
    pending.reply = reply;
    pending.timeout = Clock::shared().callAfter(ms, this, [this, id, ms] {
        if (!m_pending.contains(id))
            return;
        DebugLog::log(QStringLiteral("bridge: request %1 timed out (%2ms)").arg(id).arg(ms));
        finish(id, std::nullopt);
    });
    m_pending.emplace(id, std::move(pending));
    client->socket->sendTextMessage(text);

    // A named awaiter: GCC 12 mishandles temporaries inside co_await expressions.
    ReplyAwaiter awaiter{std::move(reply)};
    std::optional<QJsonObject> answer = co_await awaiter;
    co_return answer;
}
