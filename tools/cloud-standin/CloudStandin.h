#pragma once

#include "UpdateFeed.h"
#include "UsageLedger.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ConvertEndpoint;
class QHttpServerRequest;

// A loopback stand-in of the cloud service: browser sign-in with a proof key, the account, versioned sync
// documents with conflicts, a conversion address with a small real corrector, and sinks for usage events,
// crash reports and tester logs. State lives in
// memory. Tests drive it in-process through the methods below or, in another process, through the
// inspection addresses under "/_standin/".
//
// Adding an address is one handler and one route() call: see the constructor.
class CloudStandin : public QAbstractHttpServer
{
    Q_OBJECT
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;

        static Reply json(const QJsonObject &object, int status = 200);
        static Reply error(int status, const QString &code);
    };
    using Handler = std::function<Reply(const QHttpServerRequest &)>;

    // A scripted misbehaviour for one address, used before the route is consulted.
    struct Fault
    {
        int status = 200;
        QByteArray body;
        bool hang = false;      // never answer
        QByteArray location;    // Location header (redirects)
        int remaining = 1;      // how many requests it applies to; -1: all
        QByteArray method;      // only requests with this method; empty: any
        int delayMs = 0;        // answer this much later
        bool passThrough = false; // answer as the address normally does (with delayMs: a slow answer)
        bool held = false;        // with passThrough: the answer waits for releaseHeld()

        static Fault statusCode(int status, QByteArray body = {});
        static Fault rawBody(QByteArray body, int status = 200);
        static Fault hangUp();
        static Fault redirect(QByteArray location, int status = 302);
        static Fault slow(int delayMs);
        // Acts at once (a push is stored) but answers only when the test calls releaseHeld().
        static Fault heldBack();
        Fault &after(int ms)
        {
            delayMs = ms;
            return *this;
        }
        Fault &always()
        {
            remaining = -1;
            return *this;
        }
        Fault &times(int n)
        {
            remaining = n;
            return *this;
        }
        Fault &onMethod(QByteArray m)
        {
            method = std::move(m);
            return *this;
        }
    };

    struct Recorded
    {
        QByteArray method;
        QString path;
        QString query;
        QByteArray authorization;
        QByteArray contentType;
        QByteArray body;
    };

    struct Document
    {
        qint64 version = 0;
        QString blob;
        QString deviceId;
    };

    explicit CloudStandin(QObject *parent = nullptr);
    ~CloudStandin() override;

    // Listens on 127.0.0.1; 0 picks a free port. Returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    quint16 port() const { return m_port; }
    QUrl baseUrl() const;

    void route(const QByteArray &method, const QString &path, Handler handler);

    void injectFault(const QString &path, Fault fault);
    void clearFaults();
    // Sends the answers that heldBack() faults kept back, oldest first. Returns how many.
    int releaseHeld();

    // Accounts. The sign-in page signs in this account; its callback goes to this scheme.
    void setSignInAccount(const QString &email, const QString &tier);
    void setCallbackScheme(const QString &scheme) { m_scheme = scheme; }
    // A token for an account, created when new (tests that skip the browser step).
    QString issueToken(const QString &email, const QString &tier = QStringLiteral("free"));
    void revokeToken(const QString &token);
    bool tokenValid(const QString &token) const { return m_tokens.contains(token); }

    std::optional<Document> document(const QString &email, const QString &name) const;
    void setDocument(const QString &email, const QString &name, const Document &document);

    QList<QJsonObject> improveBatches() const { return m_improve; }
    QJsonArray improveEvents() const;
    QList<QJsonObject> crashReports() const { return m_crashes; }
    QList<QJsonObject> testLogs() const { return m_testLogs; }

    // What "api/usage/convert" answers, and the releases the update feed ("/updates/feed.xml") lists.
    UsageLedger &usage() { return m_usage; }
    UpdateFeed &updateFeed() { return m_updates; }

    QList<Recorded> requests() const { return m_requests; }
    QList<Recorded> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // Everything above as one JSON object (GET /_standin/state).
    QJsonObject inspect() const;

signals:
    void requestReceived(const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct PendingCode
    {
        QString challenge;
        QString email;
        QString tier;
    };
    struct Account
    {
        QString tier;
        QStringList devices;
    };

    static void send(QHttpServerResponder &&responder, const Reply &reply);
    void installUsageRoutes();
    std::optional<QString> bearerAccount(const QHttpServerRequest &request) const;

    Reply signInPage(const QHttpServerRequest &request);
    Reply exchangeToken(const QHttpServerRequest &request);
    Reply me(const QHttpServerRequest &request);
    Reply logout(const QHttpServerRequest &request);
    Reply pullDocument(const QHttpServerRequest &request, const QString &name);
    Reply pushDocument(const QHttpServerRequest &request, const QString &name);
    Reply takeImprove(const QHttpServerRequest &request);
    Reply takeCrash(const QHttpServerRequest &request);
    Reply takeTestLog(const QHttpServerRequest &request);
    Reply inspectState(const QHttpServerRequest &request);
    Reply inspectIssueToken(const QHttpServerRequest &request);
    Reply inspectFault(const QHttpServerRequest &request);
    Reply convert(const QHttpServerRequest &request);
    void sendLater(QHttpServerResponder &&responder, const Reply &reply, int delayMs);

    quint16 m_port = 0;
    QHash<QString, Handler> m_routes; // "METHOD /path"
    QHash<QString, std::deque<Fault>> m_faults;
    std::deque<QHttpServerResponder> m_hung;
    std::deque<std::pair<QHttpServerResponder, Reply>> m_held;
    std::unique_ptr<ConvertEndpoint> m_convert; // made on first use: dictionaries load slowly

    QString m_scheme = QStringLiteral("velloq");
    QString m_signInEmail = QStringLiteral("tester@example.com");
    QString m_signInTier = QStringLiteral("free");
    QHash<QString, PendingCode> m_codes;
    QHash<QString, QString> m_tokens; // token -> e-mail
    QMap<QString, Account> m_accounts;
    QMap<QString, QMap<QString, Document>> m_documents; // e-mail -> name -> document

    QList<QJsonObject> m_improve;
    QList<QJsonObject> m_crashes;
    QList<QJsonObject> m_testLogs;
    QList<Recorded> m_requests;
    UsageLedger m_usage;
    UpdateFeed m_updates;
};
