/*
 * Answers the application's cloud requests from memory on the local machine, keeping accounts,
 * tokens, documents and uploads where a test can read them. handleRequest records a request, looks
 * for a scripted fault on its path, and otherwise runs the handler stored under its method and
 * path. Handlers only return a Reply, so a fault can delay or hold an answer whose effects have
 * already happened. Sign-in has a fixed order: the page hands out a code tied to a challenge, the
 * exchange turns it into a token, and bearerAccount resolves that token on later calls.
 */
#include "CloudStandin.h"

#include "ConvertEndpoint.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

namespace {

// Fills the buffer in 32-bit words, so bytes must be a multiple of 4. The 24 bytes used for codes
// and tokens become 32 characters that need no escaping in a URL.
QString randomText(int bytes)
{
    QByteArray raw(bytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    default:
        return QStringLiteral("OTHER");
    }
}

// None for an empty body, for broken JSON and for valid JSON that is not an object, such as an
// array, so handlers need one check before they look up fields.
std::optional<QJsonObject> jsonBody(const QHttpServerRequest &request)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

CloudStandin::Reply CloudStandin::Reply::json(const QJsonObject &object, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

CloudStandin::Reply CloudStandin::Reply::error(int status, const QString &code)
{
    return json(QJsonObject{{QStringLiteral("error"), code}}, status);
}

CloudStandin::Fault CloudStandin::Fault::statusCode(int status, QByteArray body)
{
    Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

CloudStandin::Fault CloudStandin::Fault::rawBody(QByteArray body, int status)
{
    Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

CloudStandin::Fault CloudStandin::Fault::hangUp()
{
    Fault fault;
    fault.hang = true;
    return fault;
}

CloudStandin::Fault CloudStandin::Fault::redirect(QByteArray location, int status)
{
    Fault fault;
    fault.status = status;
    fault.location = std::move(location);
    return fault;
}

// Sets passThrough, so the real handler still runs and its answer is sent after the delay, unlike
// the faults above, which replace the answer.
CloudStandin::Fault CloudStandin::Fault::slow(int delayMs)
{
    Fault fault;
    fault.delayMs = delayMs;
    fault.passThrough = true;
    return fault;
}

// The real handler runs at once, but its answer waits in m_held until releaseHeld, so a test can
// act between the two.
CloudStandin::Fault CloudStandin::Fault::heldBack()
{
    Fault fault;
    fault.passThrough = true;
    fault.held = true;
    return fault;
}

CloudStandin::CloudStandin(QObject *parent) : QAbstractHttpServer(parent)
{
    route("POST", QStringLiteral("/api/convert"), [this](const auto &r) { return convert(r); });
    route("GET", QStringLiteral("/app/connect"), [this](const auto &r) { return signInPage(r); });
    route("POST", QStringLiteral("/api/app/token"), [this](const auto &r) { return exchangeToken(r); });
    route("GET", QStringLiteral("/api/me"), [this](const auto &r) { return me(r); });
    route("POST", QStringLiteral("/api/app/logout"), [this](const auto &r) { return logout(r); });
    for (const QString &name : {QStringLiteral("velloq"), QStringLiteral("shared")}) {
        // Both documents share the same two handlers. The name is captured by value because the
        // loop variable is gone by the time a request arrives.
        const QString path = QStringLiteral("/api/sync/") + name;
        route("GET", path, [this, name](const auto &r) { return pullDocument(r, name); });
        route("PUT", path, [this, name](const auto &r) { return pushDocument(r, name); });
    }
    route("POST", QStringLiteral("/api/improve"), [this](const auto &r) { return takeImprove(r); });
    route("POST", QStringLiteral("/api/crash"), [this](const auto &r) { return takeCrash(r); });
    route("POST", QStringLiteral("/api/testlog"), [this](const auto &r) { return takeTestLog(r); });
    route("GET", QStringLiteral("/_standin/state"), [this](const auto &r) { return inspectState(r); });
    route("POST", QStringLiteral("/_standin/token"), [this](const auto &r) { return inspectIssueToken(r); });
    route("POST", QStringLiteral("/_standin/fault"), [this](const auto &r) { return inspectFault(r); });
    installUsageRoutes();
}

CloudStandin::~CloudStandin() = default;

// Listens on the loopback address only. Port 0 lets the system choose a free one, and the result
// is 0 when listening fails. baseUrl builds on the stored port, so call this first.
quint16 CloudStandin::start(quint16 port)
{
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port;
}

QUrl CloudStandin::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

// The key is the method, one space and the path, as in "GET /api/me". handleRequest builds the
// same key to find the handler and cuts it at the space to tell a wrong method from an unknown
// path.
void CloudStandin::route(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(handler));
}

// Faults on one path queue up: the first whose method fits is used until its count runs out, then
// the next one takes over.
void CloudStandin::injectFault(const QString &path, Fault fault)
{
    m_faults[path].push_back(std::move(fault));
}

// Drops only the faults still waiting for a request. Answers already held or delayed are not
// touched, and held ones still need releaseHeld.
void CloudStandin::clearFaults()
{
    m_faults.clear();
}

// Sends the held answers oldest first and returns how many there were. Their content was fixed
// when the requests came in, so changes made since then do not show in them.
int CloudStandin::releaseHeld()
{
    int released = 0;
    for (; !m_held.empty(); ++released) {
        auto [responder, reply] = std::move(m_held.front());
        m_held.pop_front();
        send(std::move(responder), reply);
    }
    return released;
}

// Applies to sign-in pages opened from now on; a code already handed out keeps the account it was
// made with.
void CloudStandin::setSignInAccount(const QString &email, const QString &tier)
{
    m_signInEmail = email;
    m_signInTier = tier;
}

QString CloudStandin::issueToken(const QString &email, const QString &tier)
{
    // The tier counts only when the account is new. An account first made with tier A stays at A,
    // even if a later call for the same email passes B. Each call adds a token and leaves the
    // earlier ones valid.
    if (!m_accounts.contains(email))
        m_accounts.insert(email, Account{tier, {}});
    const QString token = randomText(24);
    m_tokens.insert(token, email);
    return token;
}

void CloudStandin::revokeToken(const QString &token)
{
    m_tokens.remove(token);
}

// Returns a copy, or none when the account has no documents or none by this name. Lookups go
// through const access, so asking never creates an entry.
std::optional<CloudStandin::Document> CloudStandin::document(const QString &email, const QString &name) const
{
    const auto byName = m_documents.constFind(email);
    if (byName == m_documents.cend() || !byName->contains(name))
        return std::nullopt;
    return byName->value(name);
}

// Stores the document whatever version it carries; the version check is made in pushDocument,
// before it calls this. A test can therefore set any starting version.
void CloudStandin::setDocument(const QString &email, const QString &name, const Document &document)
{
    m_documents[email][name] = document;
}

// Flattens the stored batches into one list, in order of arrival: batches of 2 and 3 events give
// 5.
QJsonArray CloudStandin::improveEvents() const
{
    QJsonArray all;
    for (const QJsonObject &batch : m_improve)
        for (const QJsonValue &event : batch.value(QStringLiteral("events")).toArray())
            all.append(event);
    return all;
}

// Compares the path alone, without the query, and includes all methods. Requests that met a fault
// are found too, as they are recorded before faults are looked up.
QList<CloudStandin::Recorded> CloudStandin::requestsTo(const QString &path) const
{
    QList<Recorded> found;
    for (const Recorded &r : m_requests)
        if (r.path == path)
            found.append(r);
    return found;
}

bool CloudStandin::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    const QString method = methodName(request.method());
    // The inspection addresses stay out of the record, so a test that polls the state does not
    // change the request list it is checking.
    if (!path.startsWith(QStringLiteral("/_standin/"))) {
        m_requests.append(Recorded{method.toLatin1(), path, request.url().query(), request.value("Authorization"),
                                   request.value("Content-Type"), request.body()});
    }
    QHttpServerResponder responder = makeResponder(request, socket);

    // A path may have no queue, or a queue with nothing for this method, and both cases fall
    // through to the usual answer. The empty iterator is never compared, because each condition
    // below tests faults first.
    auto faults = m_faults.find(path);
    auto match = faults == m_faults.end() ? std::deque<Fault>::iterator{}
                                          : std::find_if(faults->begin(), faults->end(), [&](const Fault &f) {
                                                return f.method.isEmpty() || f.method == method.toLatin1();
                                            });
    if (faults != m_faults.end() && match != faults->end() && match->passThrough) {
        // Copied out first, because the erase below ends the life of what match points to.
        const int delay = match->delayMs;
        const bool held = match->held;
        // Only a positive count runs down: 2 serves two requests and is then erased, while -1 is
        // never lowered and lasts until clearFaults.
        if (match->remaining > 0 && --match->remaining == 0)
            faults->erase(match);
        const auto handler = m_routes.constFind(method + QLatin1Char(' ') + path);
        // The handler runs now, so a slow or held push has already stored its document while the
        // client is still waiting for the answer.
        const Reply reply = handler != m_routes.cend() ? (*handler)(request)
                                                       : Reply::error(404, QStringLiteral("not_found"));
        emit requestReceived(path);
        // The responder must be kept along with the reply, as it is the only way back to the
        // waiting client. It is moved because it cannot be copied.
        if (held)
            m_held.emplace_back(std::move(responder), reply);
        else
            sendLater(std::move(responder), reply, delay);
        return true;
    }
    if (faults != m_faults.end() && match != faults->end()) {
        // A copy, since the queue entry may be erased on the next line while the reply still needs
        // its status, body and delay. The count is lowered in the entry itself, not in the copy.
        Fault fault = *match;
        if (fault.remaining > 0 && --match->remaining == 0)
            faults->erase(match);
        emit requestReceived(path);
        if (fault.hang) {
            // Keeping the responder without writing to it leaves the client with no answer, so its
            // own timeout has to end the wait.
            m_hung.push_back(std::move(responder));
            return true;
        }
        Reply reply;
        reply.status = fault.status;
        reply.body = fault.body;
        if (!fault.location.isEmpty())
            reply.headers.append({"Location", fault.location});
        sendLater(std::move(responder), reply, fault.delayMs);
        return true;
    }

    const auto handler = m_routes.constFind(method + QLatin1Char(' ') + path);
    Reply reply;
    if (handler != m_routes.cend()) {
        reply = (*handler)(request);
    } else {
        // Tells a wrong method from an unknown address: GET on /api/convert finds the path under
        // POST and gives 405, while a path in no route gives 404.
        bool known = false;
        for (auto it = m_routes.cbegin(); it != m_routes.cend(); ++it)
            known = known || it.key().section(QLatin1Char(' '), 1) == path;
        reply = Reply::error(known ? 405 : 404, known ? QStringLiteral("method_not_allowed")
                                                      : QStringLiteral("not_found"));
    }
    send(std::move(responder), reply);
    emit requestReceived(path);
    return true;
}

void CloudStandin::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    send(makeResponder(request, socket), Reply::error(404, QStringLiteral("not_found")));
}

void CloudStandin::send(QHttpServerResponder &&responder, const Reply &reply)
{
    // Taken over into a local, so the responder is finished with when this returns and cannot
    // answer twice. The status line, the headers and the body must be written in this order.
    QHttpServerResponder out = std::move(responder);
    out.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    if (!reply.body.isEmpty())
        out.writeHeader("Content-Type", reply.contentType);
    for (const auto &header : reply.headers)
        out.writeHeader(header.first, header.second);
    // Written for an empty body too, so the client knows the answer is complete without waiting
    // for the connection to close.
    out.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    out.writeBody(reply.body);
}

void CloudStandin::sendLater(QHttpServerResponder &&responder, const Reply &reply, int delayMs)
{
    if (delayMs <= 0) {
        send(std::move(responder), reply);
        return;
    }
    // The responder can only be moved, so a shared pointer carries it into the timer's callback.
    // With this as the timer's context, the callback is dropped if the server is destroyed first.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QTimer::singleShot(delayMs, this, [held, reply] { send(std::move(*held), reply); });
}

// Gives the email behind the request's token, or none when the header is missing, has another
// scheme or carries a token that is unknown or revoked. The match on "Bearer " is exact, case
// included, and its 7 characters are cut off before the lookup.
std::optional<QString> CloudStandin::bearerAccount(const QHttpServerRequest &request) const
{
    const QByteArray header = request.value("Authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    const auto it = m_tokens.constFind(QString::fromUtf8(header.mid(7)));
    if (it == m_tokens.cend())
        return std::nullopt;
    return *it;
}

// The browser's page: signs in the configured account and sends the browser back to the application.
CloudStandin::Reply CloudStandin::signInPage(const QHttpServerRequest &request)
{
    const QUrlQuery query = request.query();
    const QString challenge = query.queryItemValue(QStringLiteral("challenge"));
    const QString state = query.queryItemValue(QStringLiteral("state"));
    // A SHA-256 digest has 32 bytes, which is 43 characters in base64url without padding, so a
    // challenge of any other length could not match in exchangeToken.
    if (query.queryItemValue(QStringLiteral("app")) != QStringLiteral("velloq") || challenge.size() != 43 ||
        state.isEmpty())
        return Reply::error(400, QStringLiteral("invalid_request"));
    const QString code = randomText(24);
    // Keeps the challenge with the account as configured at this moment; exchangeToken reads both
    // back by the code.
    m_codes.insert(code, PendingCode{challenge, m_signInEmail, m_signInTier});

    QUrl callback;
    callback.setScheme(m_scheme);
    callback.setHost(QStringLiteral("auth"));
    QUrlQuery back;
    back.addQueryItem(QStringLiteral("code"), code);
    // The state goes back unchanged, so the application can match the answer to the sign-in it
    // began.
    back.addQueryItem(QStringLiteral("state"), state);
    callback.setQuery(back);
    const QByteArray target = callback.toEncoded();

    Reply reply;
    reply.status = 302;
    reply.contentType = "text/html; charset=utf-8";
    reply.headers.append({"Location", target});
    // The page repeats the redirect's target as a link, for a browser that does not follow it by
    // itself. Email and link are escaped, since an & in the query would otherwise be read as
    // markup.
    reply.body = "<!doctype html><title>Signed in</title><p>Signed in as " + m_signInEmail.toHtmlEscaped().toUtf8() +
                 ". <a href=\"" + QString::fromUtf8(target).toHtmlEscaped().toUtf8() +
                 "\">Return to the application</a>.</p>";
    return reply;
}

// Trades a code for a token. The client proves that it began the sign-in by sending the verifier
// whose digest was given to the page as the challenge. An unknown code, a used code and a failed
// proof all answer invalid_grant.
CloudStandin::Reply CloudStandin::exchangeToken(const QHttpServerRequest &request)
{
    const auto body = jsonBody(request);
    if (!body)
        return Reply::error(400, QStringLiteral("invalid_request"));
    const QString code = body->value(QStringLiteral("code")).toString();
    const QString verifier = body->value(QStringLiteral("verifier")).toString();
    const QString deviceId = body->value(QStringLiteral("deviceId")).toString();
    const auto pending = m_codes.constFind(code);
    if (code.isEmpty() || pending == m_codes.cend())
        return Reply::error(400, QStringLiteral("invalid_grant"));
    // Copied before the removal, which makes pending invalid.
    const PendingCode grant = *pending;
    m_codes.remove(code); // one use, also when the proof fails
    // Only S256: the challenge must be the digest of the verifier.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (verifier.size() < 43 || expected != grant.challenge)
        return Reply::error(400, QStringLiteral("invalid_grant"));

    const QString token = issueToken(grant.email, grant.tier);
    // A device is listed once per account, however often it signs in; a request without a deviceId
    // still gets its token.
    if (!deviceId.isEmpty() && !m_accounts[grant.email].devices.contains(deviceId))
        m_accounts[grant.email].devices.append(deviceId);
    // The tier comes from the account and not from the grant, because issueToken leaves the tier
    // of an existing account as it was.
    return Reply::json({{QStringLiteral("token"), token},
                        {QStringLiteral("email"), grant.email},
                        {QStringLiteral("tier"), m_accounts.value(grant.email).tier}});
}

CloudStandin::Reply CloudStandin::me(const QHttpServerRequest &request)
{
    const auto email = bearerAccount(request);
    if (!email)
        return Reply::error(401, QStringLiteral("unauthorized"));
    return Reply::json({{QStringLiteral("email"), *email}, {QStringLiteral("tier"), m_accounts.value(*email).tier}});
}

CloudStandin::Reply CloudStandin::logout(const QHttpServerRequest &request)
{
    if (!bearerAccount(request))
        return Reply::error(401, QStringLiteral("unauthorized"));
    // Ends only the token that was sent; the account, its documents and its other tokens remain.
    // The prefix was checked by bearerAccount above, so cutting 7 characters leaves the token.
    revokeToken(QString::fromUtf8(request.value("Authorization").mid(7)));
    return Reply::json({});
}

CloudStandin::Reply CloudStandin::pullDocument(const QHttpServerRequest &request, const QString &name)
{
    const auto email = bearerAccount(request);
    if (!email)
        return Reply::error(401, QStringLiteral("unauthorized"));
    const auto doc = document(*email, name);
    // A document never stored is not an error: version 0 without a blob tells the client which
    // baseVersion its first push must carry.
    if (!doc)
        return Reply::json({{QStringLiteral("version"), 0}});
    return Reply::json({{QStringLiteral("version"), doc->version}, {QStringLiteral("blob"), doc->blob}});
}

// The document moves on only from the version the client last saw; anything else is a conflict.
CloudStandin::Reply CloudStandin::pushDocument(const QHttpServerRequest &request, const QString &name)
{
    const auto email = bearerAccount(request);
    if (!email)
        return Reply::error(401, QStringLiteral("unauthorized"));
    const auto body = jsonBody(request);
    if (!body || !body->value(QStringLiteral("blob")).isString() ||
        !body->value(QStringLiteral("baseVersion")).isDouble() || !body->value(QStringLiteral("deviceId")).isString())
        return Reply::error(400, QStringLiteral("invalid_request"));
    // Version 0 stands for no document, so the first push sends baseVersion 0 and gets 1. A second
    // client that also pushes from 0 then gets 409 with version 1, and the stored blob stays as it
    // was.
    const qint64 current = document(*email, name).value_or(Document{}).version;
    // A number that is not whole, such as 1.5, becomes -1 and so ends as a conflict against any
    // version counted up from 0.
    const qint64 base = body->value(QStringLiteral("baseVersion")).toInteger(-1);
    if (base != current)
        return Reply::json({{QStringLiteral("error"), QStringLiteral("conflict")}, {QStringLiteral("version"), current}},
                           409);
    Document next{current + 1, body->value(QStringLiteral("blob")).toString(),
                  body->value(QStringLiteral("deviceId")).toString()};
    setDocument(*email, name, next);
    return Reply::json({{QStringLiteral("version"), next.version}});
}

CloudStandin::Reply CloudStandin::takeImprove(const QHttpServerRequest &request)
{
    const auto body = jsonBody(request);
    if (!body || !body->value(QStringLiteral("events")).isArray())
        return Reply::error(400, QStringLiteral("invalid_request"));
    // A token is optional here, but one that is sent must be valid.
    if (!request.value("Authorization").isEmpty() && !bearerAccount(request))
        return Reply::error(401, QStringLiteral("unauthorized"));
    // The body is kept whole, with any fields beside the events; improveEvents picks the events
    // out later.
    m_improve.append(*body);
    return Reply::json({{QStringLiteral("accepted"), body->value(QStringLiteral("events")).toArray().size()}});
}

CloudStandin::Reply CloudStandin::takeCrash(const QHttpServerRequest &request)
{
    const auto body = jsonBody(request);
    if (!body)
        return Reply::error(400, QStringLiteral("invalid_request"));
    m_crashes.append(*body);
    return Reply::json({});
}

CloudStandin::Reply CloudStandin::takeTestLog(const QHttpServerRequest &request)
{
    const auto body = jsonBody(request);
    if (!body)
        return Reply::error(400, QStringLiteral("invalid_request"));
    m_testLogs.append(*body);
    return Reply::json({});
}

CloudStandin::Reply CloudStandin::convert(const QHttpServerRequest &request)
{
    const auto email = bearerAccount(request);
    if (!email)
        return Reply::error(401, QStringLiteral("unauthorized"));
    // Made at the first conversion and kept, so later requests from every account go to the same
    // endpoint object.
    if (!m_convert)
        m_convert = std::make_unique<ConvertEndpoint>();
    return m_convert->answer(request.body(), m_accounts.value(*email).tier);
}

// Builds a snapshot of the state as JSON, for a test in this process or, through inspectState, in
// another one.
QJsonObject CloudStandin::inspect() const
{
    QJsonObject accounts;
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it) {
        QJsonObject docs;
        for (auto d = m_documents.value(it.key()).cbegin(); d != m_documents.value(it.key()).cend(); ++d)
            docs.insert(d.key(), QJsonObject{{QStringLiteral("version"), d->version},
                                             {QStringLiteral("blob"), d->blob},
                                             {QStringLiteral("deviceId"), d->deviceId}});
        accounts.insert(it.key(), QJsonObject{{QStringLiteral("tier"), it->tier},
                                              {QStringLiteral("devices"), QJsonArray::fromStringList(it->devices)},
                                              {QStringLiteral("documents"), docs}});
    }
    QJsonArray requests;
    for (const Recorded &r : m_requests)
        requests.append(QJsonObject{{QStringLiteral("method"), QString::fromLatin1(r.method)},
                                    {QStringLiteral("path"), r.path},
                                    {QStringLiteral("authorized"), !r.authorization.isEmpty()}});
    auto list = [](const QList<QJsonObject> &objects) {
        QJsonArray array;
        for (const QJsonObject &o : objects)
            array.append(o);
        return array;
    };
    return {{QStringLiteral("accounts"), accounts},
            {QStringLiteral("improve"), list(m_improve)},
            {QStringLiteral("crashes"), list(m_crashes)},
            {QStringLiteral("testlogs"), list(m_testLogs)},
            {QStringLiteral("requests"), requests}};
}

CloudStandin::Reply CloudStandin::inspectState(const QHttpServerRequest &)
{
    return Reply::json(inspect());
}

// Scripts a fault from another process: {"path", "status", "body", "delayMs", "hang", "times"}; without a
// status (and not hanging) the address answers as usual, delayMs later. {"clear": true} drops them all.
CloudStandin::Reply CloudStandin::inspectFault(const QHttpServerRequest &request)
{
    const auto body = jsonBody(request);
    if (!body)
        return Reply::error(400, QStringLiteral("invalid_request"));
    // Checked before the path, so a clear request needs no other field.
    if (body->value(QStringLiteral("clear")).toBool()) {
        clearFaults();
        return Reply::json({});
    }
    const QString path = body->value(QStringLiteral("path")).toString();
    // The inspection addresses are refused, so a fault set here cannot block the calls that read
    // the state or clear the faults.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QStringLiteral("/_standin/")))
        return Reply::error(400, QStringLiteral("invalid_request"));
    Fault fault;
    fault.hang = body->value(QStringLiteral("hang")).toBool();
    // With "delayMs" 500 and no status, the real handler answers half a second late. With "status"
    // 503 as well, the handler is skipped and the 503 comes after the same delay. A hang overrides
    // both.
    fault.passThrough = !fault.hang && !body->contains(QStringLiteral("status"));
    fault.status = body->value(QStringLiteral("status")).toInt(200);
    fault.body = body->value(QStringLiteral("body")).toString().toUtf8();
    fault.delayMs = qBound(0, body->value(QStringLiteral("delayMs")).toInt(0), 120000);
    fault.remaining = body->value(QStringLiteral("times")).toInt(1);
    // A count of 0 would never run down in handleRequest and so would act like -1; it is refused,
    // leaving -1 as the one way to ask for a lasting fault.
    if (fault.remaining == 0 || fault.remaining < -1)
        return Reply::error(400, QStringLiteral("invalid_request"));
    injectFault(path, fault);
    return Reply::json({});
}

CloudStandin::Reply CloudStandin::inspectIssueToken(const QHttpServerRequest &request)
{
    const auto body = jsonBody(request);
    // A missing or broken body gives an empty email, so the check below covers both cases.
    const QString email = body ? body->value(QStringLiteral("email")).toString() : QString();
    if (email.isEmpty())
        return Reply::error(400, QStringLiteral("invalid_request"));
    return Reply::json({{QStringLiteral("token"), issueToken(email)}});
}
