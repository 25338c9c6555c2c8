#pragma once

#include "Core/Text/FocusedText/FocusedText.h"
#include "Support/Clock.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QCoroTask>

class QWebSocket;
class QWebSocketServer;

// The loopback WebSocket server that companion browser extensions connect to. An extension announces the
// browsers it serves (bundle-identifier prefixes) and answers questions about the focused field of the page
// in front: whether it has the keyboard, the text before the caret and where a run of it is drawn.
// Owned by the application delegate; lives on the thread that created it (the main thread), where start(),
// the queries and every socket callback run, none of them blocking. mightServe() may be called from any thread.
class BrowserBridge : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 43219;
    // Bounds on what peers can make the agent hold.
    static constexpr qint64 maxMessageBytes = 1 << 20;
    static constexpr int maxClients = 32;
    static constexpr int maxPending = 64;
    // A connection that has not said hello by then is dropped, so that silent ones cannot fill the places.
    static constexpr qint64 helloDeadlineMs = 5'000;
    static constexpr qint64 refusalLogIntervalMs = 60'000;

    // The text before the caret of the page's focused field. While an input method composes, text is empty.
    struct PrecedingSource
    {
        QString text;
        bool composing = false;
        std::optional<quint64> revision; // changes whenever the field's content changes
        friend bool operator==(const PrecedingSource &, const PrecedingSource &) = default;
    };

    // The browsers served by an extension that names none, as this desktop names them (window classes) and
    // as extensions name them (reverse-domain prefixes).
    static const QStringList browserBundlePrefixes;
    // Whether a prefix an extension announced covers the application: by plain starts-with, or, when it names
    // a known browser by its reverse-domain prefix, by that browser's window classes.
    static bool prefixServes(const QString &prefix, const QString &bundleID);

    // port: tests listen elsewhere so that several can run at once; 0 takes a free port once listening.
    explicit BrowserBridge(quint16 port = defaultPort, QObject *parent = nullptr);
    ~BrowserBridge() override;

    // Starts listening on 127.0.0.1; a port held by another program gives one log line and no bridge.
    void start();
    bool isListening() const;
    quint16 port() const { return m_port; }
    int clientCount() const { return int(m_clients.size()); }

    // True when some connected extension serves a browser whose bundle identifier starts this one.
    bool mightServe(const QString &bundleID) const;
    // Every prefix some client serves, and the first prefix of each client that named its browsers.
    QStringList servedPrefixes() const;
    QStringList namedPrefixes() const;

    // The prefix of the first named extension whose page has an editable element with the keyboard focus.
    QCoro::Task<std::optional<QString>> keyboardOwner();
    QCoro::Task<std::optional<PrecedingSource>> precedingSource(const QString &bundleID);
    // The last utf16Count units before the caret, no-break spaces and NULs as plain spaces.
    QCoro::Task<std::optional<QString>> precedingText(qsizetype utf16Count, const QString &bundleID);
    // Screen spans of the run that ends trailingUTF16 units before the caret; empty on any failure.
    QCoro::Task<QList<FocusedText::UnderlineSpan>> underlineSpans(const QString &run, qsizetype trailingUTF16,
                                                                  const QString &bundleID);

    // Sends one request to the client chosen for the bundle identifier and returns its reply, or none on any
    // failure (no client, too many pending, no reply in time, a reply that is not a JSON object).
    QCoro::Task<std::optional<QJsonObject>> request(QJsonObject payload, const QString &bundleID,
                                                    double timeoutSeconds);

signals:
    // A client said hello (tests wait on it).
    void helloReceived();

private:
    struct Client;
    struct Reply;
    struct ReplyAwaiter;
    struct Pending
    {
        quint64 client = 0; // serial of the client asked; replies from any other are ignored
        std::shared_ptr<Reply> reply;
        std::unique_ptr<Clock::Pending> timeout;
    };

    void startListening();
    void adopt(QWebSocket *socket);
    void drop(quint64 serial);
    void receive(quint64 serial, const QByteArray &payload);
    Client *clientFor(const QString &bundleID);
    Client *clientBySerial(quint64 serial);
    void rebuildServedSnapshot();
    void finish(qint64 id, std::optional<QJsonObject> reply);
    // Each kind of refusal gets its own line a minute, so that one flood cannot hide another.
    enum class Refusal { origin, noOrigin, full, silent, badHello };
    void logRefusal(Refusal kind, const QString &what);

    quint16 m_port;
    bool m_started = false;
    std::unique_ptr<QWebSocketServer> m_server;
    std::unique_ptr<Clock::Pending> m_restart;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::unordered_map<qint64, Pending> m_pending;
    qint64 m_nextID = 1;
    quint64 m_nextSerial = 1;
    std::unordered_map<int, qint64> m_lastRefusalLogMs;

    mutable QMutex m_servedLock;
    QStringList m_servedPrefixes;
    QStringList m_namedPrefixes;
};
