/*
 * Keeps one local document in step with a copy on the service, using a version number and the last
 * exchanged blob. A pull applies a newer remote copy, or pushes local text that differs from that
 * blob; a push sends the version it is based on, and a 409 answer leads to a forced pull.
 * Subclasses supply the snapshot, apply blobs and decide which versions count. The stored version,
 * blob and account belong together, and an answer is used only while the token it was requested
 * with is still the stored one. While pushes are held, push returns without sending.
 */
#include "VersionedDocument.h"

#include "CloudConfig.h"
#include "CloudHttp.h"
#include "CloudKeychain.h"
#include "Support/UserDefaults.h"

#include <QJsonDocument>

// The lambda calls a virtual method, which works because the timer is not started here: by the
// time it fires, the subclass is fully built.
VersionedDocument::VersionedDocument(CloudEnvironment environment, CloudAccount &account, QString documentPath,
                                     Keys keys, QObject *parent)
    : QObject(parent), m_environment(environment), m_account(account), m_path(std::move(documentPath)),
      m_keys(std::move(keys)), m_debounce(this, [this] { debounceFired(); })
{
}

qint64 VersionedDocument::baseVersion() const
{
    // Zero stands for "nothing exchanged yet", so any positive remote version counts as newer.
    return m_environment.defaults->integerValue(m_keys.baseVersion).value_or(0);
}

std::optional<QString> VersionedDocument::lastBlob() const
{
    return m_environment.defaults->stringValue(m_keys.lastBlob);
}

bool VersionedDocument::sameText(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

std::optional<QString> VersionedDocument::token() const
{
    return m_environment.keychain->get(QStringLiteral("cloudToken"));
}

void VersionedDocument::restartDebounce()
{
    m_debounce.start(debounceMs);
}

void VersionedDocument::setStatus(Status status)
{
    m_status = status;
    emit statusChanged(status);
}

void VersionedDocument::followAccount()
{
    // The signal reports later changes only, so the current state is handled by hand right after
    // connecting.
    connect(&m_account, &CloudAccount::stateChanged, this, &VersionedDocument::accountStateChanged);
    accountStateChanged(m_account.state());
}

void VersionedDocument::accountStateChanged(const CloudAccount::State &state)
{
    if (!state.signedIn)
        return;
    UserDefaults &defaults = *m_environment.defaults;
    const std::optional<QString> owner = defaults.stringValue(m_keys.account);
    // Version and blob describe the previous account's document. If 7 stayed stored and the new
    // account's document were at version 3, the pull would take the local copy as up to date and
    // push it over that document. With no owner recorded yet, both values are kept.
    if (owner && *owner != state.email) {
        defaults.remove(m_keys.baseVersion);
        defaults.remove(m_keys.lastBlob);
    }
    if (!owner || *owner != state.email)
        defaults.setString(m_keys.account, state.email);
    pull(false);
}

void VersionedDocument::pull(bool force)
{
    pullNow(force); // runs on by itself
}

void VersionedDocument::startPush(const QString &blob)
{
    push(blob); // runs on by itself
}

// Arguments are taken by value: a coroutine's reference parameters could dangle once it has
// suspended and its caller has returned. The same holds for the blob given to push.
QCoro::Task<VersionedDocument::Answer> VersionedDocument::request(QByteArray method, std::optional<QJsonObject> body,
                                                                  QString token)
{
    CloudHttp::Request request;
    request.method = method;
    request.url = CloudConfig::url(m_environment.baseUrl, QStringLiteral("api/") + m_path);
    request.token = token;
    request.timeoutMs = requestTimeoutMs;
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    const CloudHttp::Answer raw = co_await CloudHttp::send(m_network, request);

    Answer answer;
    if (raw.kind == CloudHttp::Answer::Kind::cancelled) {
        answer.failure = Failure::cancelled;
        co_return answer;
    }
    if (raw.kind == CloudHttp::Answer::Kind::transport) {
        answer.failure = Failure::transport;
        co_return answer;
    }
    // An answer kind other than http gets status 0, which matches none of the ranges below and so
    // ends as Failure::http.
    answer.status = raw.kind == CloudHttp::Answer::Kind::http ? raw.status : 0;
    if (answer.status >= 200 && answer.status <= 299)
        answer.object = CloudHttp::objectOf(raw.body);
    else if (answer.status == 409)
        answer.failure = Failure::conflict;
    else if (answer.status == 401)
        answer.failure = Failure::unauthorized;
    else
        answer.failure = Failure::http;
    co_return answer;
}

QCoro::Task<void> VersionedDocument::push(QString blob, bool afterConflict)
{
    // The token is kept for the whole request so that answerIsStale can compare it with the one
    // stored when the answer arrives.
    const std::optional<QString> bearer = token();
    if (!bearer || m_held)
        co_return;
    setStatus(Status::syncing);
    QJsonObject body;
    body.insert(QLatin1String("blob"), blob);
    body.insert(QLatin1String("baseVersion"), baseVersion());
    body.insert(QLatin1String("deviceId"), m_environment.keychain->deviceId());
    const QByteArray method = "PUT";
    const Answer answer = co_await request(method, body, *bearer);
    // Cancelled: this is being destroyed (a subclass's part is gone already), so nothing of it may be touched.
    if (answer.failure == Failure::cancelled || answerIsStale(*bearer))
        co_return;
    switch (answer.failure) {
    case Failure::none: {
        // An answer without a usable version number leaves the stored version as it was.
        const qint64 version =
            CloudHttp::wholeNumber(answer.object.value(QLatin1String("version"))).value_or(baseVersion());
        // Commits the text that was sent, not a new snapshot: an edit made during the request then
        // still differs from the last blob and is pushed later.
        commit(blob, version);
        setStatus(Status::idle);
        didPush(version);
        break;
    }
    case Failure::conflict:
        // The service's document wins. Once per chain: a service that keeps refusing gets no endless loop.
        if (afterConflict) {
            setStatus(Status::error);
            pushFailed();
            break;
        }
        // Forcing applies the remote copy whatever its version. If the service then reports no
        // document, the chain pushes once more with afterConflict set, and a second 409 ends in
        // the error branch above.
        co_await pullNowChained(true, true);
        break;
    default:
        setStatus(Status::error);
        pushFailed();
        break;
    }
}

QCoro::Task<void> VersionedDocument::pullNow(bool force)
{
    co_await pullNowChained(force, false);
}

QCoro::Task<void> VersionedDocument::pullNowChained(bool force, bool afterConflict)
{
    const std::optional<QString> bearer = token();
    // switchedOn is checked here but not in push, so a subclass's switch stops pulls, and with
    // them the pushes that a pull leads to.
    if (!switchedOn() || !bearer)
        co_return;
    setStatus(Status::syncing);
    const QByteArray method = "GET";
    const Answer answer = co_await request(method, std::nullopt, *bearer);
    if (answer.failure == Failure::cancelled || answerIsStale(*bearer))
        co_return;
    switch (answer.failure) {
    case Failure::none: {
        const qint64 remoteVersion =
            CloudHttp::wholeNumber(answer.object.value(QLatin1String("version"))).value_or(0);
        const QJsonValue blobValue = answer.object.value(QLatin1String("blob"));
        if (versionCounts(remoteVersion) && blobValue.isString()) {
            // With base 4 and remote 5 the remote copy is applied; with 5 and 5 the local text is
            // examined below. Held pushes also force the copy in, even at equal versions, since
            // the local content cannot be relied on then.
            if (force || m_held || baseVersion() < remoteVersion) {
                applyRemote(blobValue.toString(), remoteVersion);
                break;
            }
            const QString local = snapshotBlob();
            const std::optional<QString> last = lastBlob();
            // Text equal to the last exchanged blob means nothing was edited here. A missing last
            // blob counts as a change and leads to a push.
            if (last && sameText(*last, local)) {
                setStatus(Status::idle);
                break;
            }
            co_await push(local, afterConflict);
            break;
        }
        // No document yet: nothing of the service's can be lost by pushing.
        m_held = false;
        if (pushWhenNoDocument())
            co_await push(snapshotBlob(), afterConflict);
        else
            setStatus(Status::idle);
        break;
    }
    // A refused token ends quietly as idle, without calling pullFailed; the other failures are
    // reported as errors.
    case Failure::unauthorized:
        setStatus(Status::idle);
        break;
    default:
        setStatus(Status::error);
        pullFailed();
        break;
    }
}

bool VersionedDocument::answerIsStale(const QString &askedWith)
{
    // The answer is about the account the request was made for; after a sign-out or another sign-in it
    // would be applied to, and its version stored for, the account now signed in.
    const std::optional<QString> now = token();
    // An empty optional never equals a token, so a sign-out counts as stale as well. After a
    // switch to another token the status is left as it is.
    if (now == askedWith)
        return false;
    if (!now)
        setStatus(Status::idle); // nothing is syncing any more
    return true;
}

void VersionedDocument::applyRemote(const QString &blob, qint64 version)
{
    // applyBlob runs the subclass's ordinary setters, which would otherwise schedule a push of the
    // content just received. It runs synchronously, so the flag cannot cover an unrelated later
    // edit.
    m_isApplyingRemote = true;
    const bool applied = applyBlob(blob, version);
    m_isApplyingRemote = false;
    // The hold ends only when the content was really taken over; a blob that cannot be decoded
    // leaves pushes blocked if they were.
    if (applied)
        m_held = false;
    commit(blob, version);
    setStatus(Status::idle);
}

void VersionedDocument::commit(const QString &blob, qint64 version)
{
    // Both values are written together because a pull uses the version to judge the remote side
    // and the blob to judge the local one.
    m_environment.defaults->setInteger(m_keys.baseVersion, version);
    m_environment.defaults->setString(m_keys.lastBlob, blob);
}
